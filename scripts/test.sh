#!/usr/bin/env bash
# Builds and runs every test: the warnings-as-errors build, then the whole
# suite under AddressSanitizer+UndefinedBehaviorSanitizer, then the runner
# tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
for preset in ci asan tsan; do
  echo "=== ${preset} ==="
  cmake --preset "$preset" -DHOOK_CHAIN_JUNIT_SCHEMA="${HOOK_CHAIN_JUNIT_SCHEMA:-}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
