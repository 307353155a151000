#!/usr/bin/env bash
# A run's own threads never wait for the disk: every sandbox is thrown away,
# so a sync from the harness buys nothing and costs milliseconds on a real
# disk. The tool's syncs are its own business and are allowed. A whole
# one-worker run is traced with strace; each sync is put down to the process
# that made it, by the program that process last started.
# Usage: no_harness_sync_test.sh <harness> <tool the harness runs>
# Exit status 77 (skipped) when strace is missing or may not trace here.
set -euo pipefail
harness=$1
tool=$2

if ! command -v strace >/dev/null 2>&1; then
  echo "strace is not installed (scripts/install-deps.sh test installs it); skipped"
  exit 77
fi
if ! strace -f -qq -e trace=none -o /dev/null true 2>/dev/null; then
  echo "strace may not trace processes here (ptrace refused); skipped"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/no_harness_sync.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"

syncs=fsync,fdatasync,sync_file_range,syncfs,sync,msync
if ! TMPDIR="$work/tmp" strace -f -qq -e signal=none -e "trace=execve,$syncs" -o "$work/trace" \
     "$harness" --test-threads 1 >"$work/report" 2>&1; then
  cat "$work/report"
  echo "FAIL: the run did not pass under strace"
  exit 1
fi

# "PID execve("PROGRAM", ...": PID runs PROGRAM from then on; a thread or
# child that never started a program of its own is the harness's.
awk -v tool="$tool" -v syncs="$syncs" '
  BEGIN { n = split(syncs, names, ","); for (i = 1; i <= n; ++i) is_sync[names[i]] = 1 }
  {
    pid = $1
    call = $2
    sub(/\(.*/, "", call)
    if (call == "execve" && match($0, /execve\("[^"]*"/)) {
      program[pid] = substr($0, RSTART + 8, RLENGTH - 9)
      if (program[pid] == tool) ++tool_runs
      next
    }
    if (!(call in is_sync)) next
    started = (pid in program) ? program[pid] : "no program of its own"
    if (started == tool) { ++tool_syncs; next }
    ++harness_syncs
    print "FAIL: a sync from the harness (pid " pid ", running " started "): " $0
  }
  END {
    if (tool_runs == 0) { print "FAIL: the trace shows no tool run, so it proves nothing"; exit 1 }
    printf "%d tool runs traced; syncs: %d by the tool, %d by the harness\n", tool_runs, tool_syncs, harness_syncs
    exit harness_syncs > 0
  }' "$work/trace"
