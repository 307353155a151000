#!/usr/bin/env bash
# Builds the harness and the reference vesk, then runs the cases.
# Set VESK_EXE to an absolute path to test another vesk executable instead.
# Extra arguments go to hook_chain (try --help).
# The set-up and the build speak on standard error: a line per step, Ninja's
# one-line status on a terminal, and every compiler message; standard output
# carries only the harness's report.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake --preset default -DVESK_EXE="${VESK_EXE:-}" >/dev/null
if [ -t 2 ]; then
  cmake --build --preset default --target hook_chain >&2
else
  # Without a terminal Ninja would print one line per compiled file.
  echo "building hook_chain (build/default)" >&2
  cmake --build --preset default --target hook_chain -- --quiet >&2
fi
exec build/default/hook_chain "$@"
