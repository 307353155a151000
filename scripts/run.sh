#!/usr/bin/env bash
# Builds the harness and the reference vesk, then runs the seven cases.
# Extra arguments go to hook_chain (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target hook_chain
exec build/default/hook_chain "$@"
