#!/usr/bin/env bash
# Start-up benchmark: builds hook_chain and the reference vesk in Release, the
# floor program and a no-op process, then prints one table of ratios, each the
# median over interleaved pairs measured in this run (so a busy machine slows
# both sides of a pair alike). Not part of the test suite.
#
# usage: bench/startup/run.sh [rounds]     (default 31 pairs per row)
# VESK_EXE=/abs/path/to/vesk measures another tool, as with scripts/run.sh;
# BENCH_BUILD_DIR=<dir> builds (or reuses) the Release build there.
set -euo pipefail
cd "$(dirname "$0")/../.."

rounds=${1:-31}
build=${BENCH_BUILD_DIR:-build/bench}
here=bench/startup

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHOOK_CHAIN_TESTS=OFF \
      -DVESK_EXE="${VESK_EXE:-}" >/dev/null
cmake --build "$build" --target hook_chain -j "$(nproc)" >/dev/null
build=$(cd "$build" && pwd)
harness=$build/hook_chain
vesk=${VESK_EXE:-$build/tool/vesk}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc=${CC:-gcc}
"$cc" -O2 -o "$work/noop" "$here/noop.c"
"$cc" -O2 -o "$work/pairs" "$here/pairs.c"
"$cc" -O2 -o "$work/floor" "$here/floor.c" -lsqlite3

# A home with ten perches for the hook-check rows; the session is agent-0's.
home=$work/home
for i in $(seq 0 9); do
  perch=$home/.ryx/veskery/agent-$i
  mkdir -p "$perch/inbox"
  printf '{"vesk_id":"agent-%s","started":"12:00:00 PDT","mode":"list","pid":%s,"session_id":"session-%s","state":"listener"}' \
    "$i" "$$" "$i" > "$perch/info.json"
  : > "$perch/ready"
done
printf '{"session_id":"session-0"}' > "$work/payload"
cache=$home/.ryx/veskery/.session-cache

pairs() { "$work/pairs" "$rounds" "$@"; }
tool_env=(env HOME="$home" USERPROFILE="$home" RYX_HOME="$home/.ryx" VESK_SESSION_ID=session-0)

listing=$(pairs -- "$harness" --list -- "$work/noop")
# Warm: the session cache from the run before is there; cold: it is removed
# before every run, so each one looks the session up among the perches.
"${tool_env[@]}" "$vesk" hook-check < "$work/payload" >/dev/null
warm=$("${tool_env[@]}" "$work/pairs" "$rounds" --stdin "$work/payload" -- "$vesk" hook-check -- "$work/noop")
cold=$("${tool_env[@]}" "$work/pairs" "$rounds" --stdin "$work/payload" --unlink "$cache" \
       -- "$work/noop" -- "$vesk" hook-check)
one_worker=$(pairs -- "$harness" --test-threads=1 -- "$work/floor" "$vesk")
default_workers=$(pairs -- "$harness" -- "$work/floor" "$vesk")

field() { awk -v n="$2" '{print $n}' <<<"$1"; }
# "A vs B" rows read A/B; the cold row is measured as no-op/vesk and inverted.
inverse() { awk -v x="$1" 'BEGIN { if (x > 0) printf "%.3f", 1 / x; else print "-" }'; }
verdict() { awk -v x="$1" -v limit="$2" -v op="$3" 'BEGIN {
  ok = (op == "<=") ? x <= limit : x < limit; print ok ? "met" : "NOT met" }'; }
row() { printf '| %-44s | %8s | %8s | %-9s | %-7s |\n' "$@"; }

echo "cores: $(nproc), pairs per row: $rounds, default workers: HARNESS_TEST_THREADS=${HARNESS_TEST_THREADS:-unset}"
echo
row "comparison (medians of interleaved pairs)" "wall" "CPU" "target" "verdict"
row "--------------------------------------------" "--------" "--------" "---------" "-------"
row "hook_chain --list vs no-op" "$(field "$listing" 1)" "$(field "$listing" 2)" "<= 1.3" \
    "$(verdict "$(field "$listing" 1)" 1.3 "<=")"
row "vesk hook-check, warm, vs no-op" "$(field "$warm" 1)" "$(field "$warm" 2)" "<= 1.5" \
    "$(verdict "$(field "$warm" 1)" 1.5 "<=")"
cold_wall=$(inverse "$(field "$cold" 1)")
row "vesk hook-check, cold (10 perches), vs no-op" "$cold_wall" "$(inverse "$(field "$cold" 2)")" "-" "-"
row "full run, 1 worker, vs floor" "$(field "$one_worker" 1)" "$(field "$one_worker" 2)" "<= 1.1" \
    "$(verdict "$(field "$one_worker" 1)" 1.1 "<=")"
row "full run, default workers, vs floor" "$(field "$default_workers" 1)" "$(field "$default_workers" 2)" \
    "<= 0.8" "$(verdict "$(field "$default_workers" 1)" 0.8 "<=")"
echo
peak=$(field "$default_workers" 5)
echo "medians: no-op $(field "$listing" 4) ms, listing $(field "$listing" 3) ms," \
     "warm hook-check $(field "$warm" 3) ms, floor $(field "$one_worker" 4) ms," \
     "full run $(field "$one_worker" 3) ms (1 worker), $(field "$default_workers" 3) ms (default)"
echo "peak memory (max RSS): hook_chain --list $(field "$listing" 5) kB, full run $peak kB" \
     "(the harness or one of its tool children, whichever is larger), vesk hook-check $(field "$warm" 5) kB:" \
     "$(verdict "$peak" 10000 "<") (target < 10 MB)"
