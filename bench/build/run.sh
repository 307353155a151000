#!/usr/bin/env bash
# Compile cost: CPU time (user + system) of a clean Release build of the
# hook_chain target (the reference vesk included), for this tree and for an
# earlier commit, built one after the other the same way (-j2, no compiler
# cache) so that the ratio holds on a shared machine. Not part of the tests.
#
# usage: bench/build/run.sh [base commit, default 5382b46 (before the build work)]
set -euo pipefail
cd "$(dirname "$0")/../.."

base=${1:-5382b46}
# The build set is all it needs (git comes with the clone; CPU time is bash's).
scripts/install-deps.sh build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git archive "$base" | tar -x -C "$work" --one-top-level=base
mkdir -p "$work/this"
git ls-files -z | tar -c --null -T - | tar -x -C "$work/this"

# Prints "user system" seconds of one clean build of `source`.
build_cpu() {
  local source=$1 build=$2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHOOK_CHAIN_TESTS=OFF \
        -DCMAKE_CXX_COMPILER_LAUNCHER= >/dev/null
  local TIMEFORMAT="%U %S"
  { time CCACHE_DISABLE=1 cmake --build "$build" --target hook_chain -j 2 >"$build.log" 2>&1; } 2>"$build.time" ||
    { tail -20 "$build.log"; exit 1; }
  cat "$build.time"
}

read -r base_user base_sys < <(build_cpu "$work/base" "$work/base-build")
read -r this_user this_sys < <(build_cpu "$work/this" "$work/this-build")
awk -v bu="$base_user" -v bs="$base_sys" -v tu="$this_user" -v ts="$this_sys" -v base="$base" 'BEGIN {
  b = bu + bs; t = tu + ts
  printf "| build (clean Release, hook_chain with vesk, -j2, no ccache) | CPU s (user + sys) |\n"
  printf "|---|---:|\n"
  printf "| %s | %.1f (%.1f + %.1f) |\n", base, b, bu, bs
  printf "| this tree | %.1f (%.1f + %.1f) |\n", t, tu, ts
  printf "\nthis tree / %s: %.3f (target <= 0.5: %s)\n", base, t / b, (t / b <= 0.5) ? "met" : "NOT met"
}'
