#!/usr/bin/env bash
# Benchmarks of the reference vesk, each speed given as a ratio to a no-op process measured in
# the same run (the machine is shared and noisy; absolute times are shown for context only).
#   1. contention: D deliverers x M messages with two hook-check loops (default 20 x 500):
#      throughput, latency percentiles, failed / lost / duplicated (all must be 0);
#   2. hook-check start-up with 10, 1,000 and 10,000 perches, warm (session cache present)
#      and cold (no cache: every perch's info.json is looked at).
# usage: bench/vesk/run.sh [DELIVERERS [MESSAGES_EACH]]
#   VESK_BASE_EXE=/abs/path/to/vesk also measures that tool (say, a build of the main branch) in
#   the same start-up runs and prints this tool's times as a ratio to it: on a busy machine the
#   ratio to a baseline measured beside it is the figure to compare.
set -euo pipefail
cd "$(dirname "$0")/../.."
bench/vesk/install-deps.sh

cmake --preset default -DVESK_EXE= >/dev/null
cmake --build --preset default --target vesk
vesk="$PWD/build/default/tool/vesk"
out="$PWD/build/bench-vesk"
mkdir -p "$out"
cc -O2 -o "$out/noop" bench/vesk/noop.c
g++ -O2 -std=c++23 -pthread -o "$out/contention" bench/vesk/contention.cpp

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vesk-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

echo "== contention"
"$out/contention" "$vesk" "${1:-20}" "${2:-500}"

# A tool home with N perches; the session's perch sorts last, so a cold lookup reads them all.
make_home() {
  local home=$1 count=$2 i
  mkdir -p "$home/veskery"
  # One mkdir for all perches: a process per perch would take minutes at 10,000.
  for ((i = 1; i < count; i++)); do printf '%s\0' "$home/veskery/agent-$i/inbox"; done | xargs -0 mkdir -p
  for ((i = 1; i < count; i++)); do
    printf '{"vesk_id":"agent-%d","started":"12:00:00 PDT","mode":"list","pid":1,"session_id":"session-%d","state":"listener"}' \
      "$i" "$i" > "$home/veskery/agent-$i/info.json"
    : > "$home/veskery/agent-$i/ready"
  done
  mkdir -p "$home/veskery/zz-target/inbox"
  printf '{"vesk_id":"zz-target","started":"12:00:00 PDT","mode":"list","pid":1,"session_id":"bench-session","state":"listener"}' \
    > "$home/veskery/zz-target/info.json"
}

echo "== hook-check start-up"
export VESK_SESSION_ID=bench-session
for count in 10 1000 10000; do
  export RYX_HOME="$scratch/home-$count"
  make_home "$RYX_HOME" "$count"
  "$vesk" hook-check </dev/null   # fills the session cache
  base=()
  if [ -n "${VESK_BASE_EXE:-}" ]; then
    base=(--prepare true --prepare "rm -f $RYX_HOME/veskery/.session-cache"
          -n base-warm "$VESK_BASE_EXE hook-check" -n base-cold "$VESK_BASE_EXE hook-check")
  fi
  # Each command's --prepare lines up with it: the cold runs (and the base's, when measured)
  # start without the session cache, the warm ones with the cache the cold run before left.
  hyperfine -N --style none --warmup 20 --runs "${VESK_BENCH_RUNS:-200}" \
    --prepare true --prepare true --prepare "rm -f $RYX_HOME/veskery/.session-cache" "${base[@]:0:4}" \
    --export-json "$out/startup-$count.json" \
    -n noop "$out/noop" -n warm "$vesk hook-check" -n cold "$vesk hook-check" "${base[@]:4}" >/dev/null
done

python3 - "$out" <<'PY'
import json, sys
out = sys.argv[1]
print("| perches | no-op | warm hook-check | warm / no-op | cold hook-check | cold / no-op | cold CPU per perch |")
print("|---:|---:|---:|---:|---:|---:|---:|")
for count in (10, 1000, 10000):
    results = {r["command"]: r for r in json.load(open(f"{out}/startup-{count}.json"))["results"]}
    noop, warm, cold = (results[name] for name in ("noop", "warm", "cold"))
    def ms(r): return r["median"] * 1000
    def cpu(r): return r["user"] + r["system"]
    per_perch_us = (cpu(cold) - cpu(warm)) / count * 1e6
    print(f"| {count:,} | {ms(noop):.2f} ms | {ms(warm):.2f} ms | {ms(warm)/ms(noop):.2f}x | "
          f"{ms(cold):.2f} ms | {ms(cold)/ms(noop):.2f}x | {per_perch_us:.2f} µs |")
base = [count for count in (10, 1000, 10000)
        if "base-warm" in {r["command"] for r in json.load(open(f"{out}/startup-{count}.json"))["results"]}]
if base:
    print()
    print("| perches | warm / base warm | cold / base cold | cold CPU per perch, base |")
    print("|---:|---:|---:|---:|")
    for count in base:
        results = {r["command"]: r for r in json.load(open(f"{out}/startup-{count}.json"))["results"]}
        warm, cold, bwarm, bcold = (results[n] for n in ("warm", "cold", "base-warm", "base-cold"))
        base_per_perch_us = (cpu(bcold) - cpu(bwarm)) / count * 1e6
        print(f"| {count:,} | {warm['median']/bwarm['median']:.2f}x | {cold['median']/bcold['median']:.2f}x | "
              f"{base_per_perch_us:.2f} µs |")
PY
