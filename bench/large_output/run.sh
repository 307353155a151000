#!/usr/bin/env bash
# The large-output benchmark: a tool writes 50 MiB to standard error and
# fails deliver, so the full-chain case reports all of it. Timed in one
# hyperfine run against two baselines on the same machine:
#   tool_into_cat  the same tool writing into cat (the target: within 3x)
#   tool_into_ram  the same tool read whole into memory and written out
#                  (the floor for any program that must show the output)
# Prints the ratios; exits 1 when the harness takes more than 3x tool_into_cat.
# Not part of the test suite. Installs what it needs (the build set, hyperfine
# and python3) when missing. PRESET picks the CMake preset to build with
# (default: default); RUNS the number of runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
bench/vesk/install-deps.sh
preset=${PRESET:-default}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target hook_chain_loud loud_vesk hold_all >&2

bin=build/$preset/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"

hyperfine --warmup 1 --runs "${RUNS:-5}" --ignore-failure --export-json "$work/times.json" \
  -n tool_into_cat "$bin/loud_vesk deliver a b 2>&1 >/dev/null | cat >/dev/null" \
  -n tool_into_ram "$bin/loud_vesk deliver a b 2>&1 >/dev/null | $bin/hold_all >/dev/null" \
  -n harness "TMPDIR=$work/tmp $bin/hook_chain_loud --exact full_hook_chain_deliver_check_idle >/dev/null 2>&1" >&2

python3 - "$work/times.json" <<'PY'
import json, sys
means = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
cat, ram, harness = means["tool_into_cat"], means["tool_into_ram"], means["harness"]
print(f"harness {harness:.3f}s  tool_into_cat {cat:.3f}s  tool_into_ram {ram:.3f}s")
print(f"ratio harness/tool_into_cat {harness / cat:.2f} (target <= 3)")
print(f"ratio harness/tool_into_ram {harness / ram:.2f}")
sys.exit(0 if harness <= 3 * cat else 1)
PY
