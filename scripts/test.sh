#!/usr/bin/env bash
# Builds and runs every test: the warnings-as-errors build, then the whole
# suite under AddressSanitizer+UndefinedBehaviorSanitizer, then the runner
# tests under ThreadSanitizer, then the whole suite on the generic POSIX path
# (portable), then the cross builds for macOS (arm64, x86-64; link-checked,
# not run) and static musl Linux (run here), then the Windows build
# (MinGW-w64) with its tests run under Wine. Each phase installs what it
# misses (scripts/install-deps.sh): the cross toolchain just before the cross
# phase, the Windows toolchain and Wine just before the Windows phase.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build test

jobs=$(nproc 2>/dev/null || echo 2)
for preset in ci asan tsan portable; do
  echo "=== ${preset} ==="
  cmake --preset "$preset" -DHOOK_CHAIN_JUNIT_SCHEMA="${HOOK_CHAIN_JUNIT_SCHEMA:-}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "=== cross: macos-arm64, macos-x86_64, musl ==="
scripts/install-deps.sh cross
scripts/fetch-sqlite.sh >&2
for preset in macos-arm64 macos-x86_64 musl; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
scripts/check-cross.sh macos-arm64 macos-x86_64 musl

echo "=== windows ==="
scripts/install-deps.sh windows
scripts/fetch-sqlite.sh >&2
# A fresh Wine prefix of our own, and Wine's temporary files (its server's
# socket) in a private place; both removed afterwards with everything Wine
# started in them.
wine_root=$(mktemp -d "${TMPDIR:-/tmp}/hook_chain_wine.XXXXXX")
export WINEPREFIX="$wine_root/prefix" TMPDIR="$wine_root/tmp"
mkdir -p "$TMPDIR"
trap 'scripts/wine-run.sh --stop; rm -rf "$wine_root"' EXIT
scripts/wine-run.sh --start
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"
