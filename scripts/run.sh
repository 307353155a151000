#!/usr/bin/env bash
# Builds the harness and the reference vesk, then runs the cases.
# Set VESK_EXE to an absolute path to test another vesk executable instead.
# Extra arguments go to hook_chain (try --help).
# The set-up and the build speak on standard error (progress and every
# compiler message); standard output carries only the harness's report.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default -DVESK_EXE="${VESK_EXE:-}" >/dev/null
cmake --build --preset default --target hook_chain >&2
exec build/default/hook_chain "$@"
