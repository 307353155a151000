#!/usr/bin/env bash
# The mutation campaign (not part of CI; about half a minute per mutant on two quiet cores):
#   scripts/mutate.sh            every mutant of tests/mutants/mutants.tsv
#   scripts/mutate.sh ID...      only those
#   scripts/mutate.sh --list     one mutant a line: id and file
#   scripts/mutate.sh --check    which mutants no longer apply (no build)
# MUTATE_DIR (default $TMPDIR/hook_chain_mutate) holds the scratch copy and
# its build, kept between runs; MUTATE_JOBS (2) and MUTATE_TEST_TIMEOUT
# (120 s, for tests without a limit of their own) tune the runs;
# MUTATE_CTEST_ARGS narrows the suite (e.g. "-L tool") while working on one
# area, and a survivor then still needs a whole run.
set -euo pipefail
exec python3 "$(dirname "$0")/mutate.py" "$@"
