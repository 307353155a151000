#!/usr/bin/env bash
# The startup benchmark's floor (bench/startup/floor.c) claims to make the
# same tool runs as the cases. Both run against a tool that records each run;
# the two records must hold the same runs, so the floor cannot drift from the
# cases unnoticed.
# Usage: floor_runs_test.sh <recording harness> <floor> <recording tool>
set -euo pipefail
harness=$1
floor=$2
tool=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/floor_runs.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir "$work/tmp"
RECORD_LOG="$work/cases.log" TMPDIR="$work/tmp" "$harness" --test-threads 1 >"$work/report" \
  || { cat "$work/report"; echo "FAIL: the cases did not pass against the recording tool"; exit 1; }
RECORD_LOG="$work/floor.log" TMPDIR="$work/tmp" "$floor" "$tool"

sort "$work/cases.log" >"$work/cases.sorted"
sort "$work/floor.log" >"$work/floor.sorted"
[ -s "$work/cases.sorted" ] || { echo "FAIL: the recording tool recorded nothing"; exit 1; }
if ! diff -u "$work/cases.sorted" "$work/floor.sorted"; then
  echo "FAIL: floor.c's tool runs differ from the cases' (- cases, + floor)"
  exit 1
fi
echo "$(wc -l <"$work/cases.sorted") tool runs alike"
