#!/usr/bin/env bash
# Ctrl+C to a running harness under Wine. Wine hands a SIGINT of a Windows
# program's process to its console control handlers as CTRL_C_EVENT, as
# Windows does for Ctrl+C in a console. With every worker's tool asleep, the
# harness must end the tools, remove its sandboxes and end with
# STATUS_CONTROL_C_EXIT (0xC000013A, of which a POSIX exit status keeps the
# low byte, 58), before any case reports.
# Nothing else may use the prefix's temporary directory meanwhile (CTest runs
# this test on its own): everything new in it afterwards is a leftover.
# Usage: wine_interrupt.sh <hook_chain_sleep_tool.exe> <sleep_tool.exe>
set -uo pipefail

harness=$1
tool=$2
root="$(cd "$(dirname "$0")/../.." && pwd)"
run() { "$root/scripts/wine-run.sh" "$@"; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

temp=$(run winepath -u "$(run cmd /c echo %TEMP% | tr -d '\r')" | tr -d '\r')
[ -d "$temp" ] || { echo "FAIL: no Windows temporary directory ($temp)"; exit 1; }
# The tool's processes carry its Windows path as their command line, so
# ours are told apart from any other program on the machine.
tool_windows=$(run winepath -w "$tool" | tr -d '\r')
[ -n "$tool_windows" ] || { echo "FAIL: no Windows path for $tool"; exit 1; }

tools_running() {
  local count=0 cmdline argv0
  for cmdline in /proc/[0-9]*/cmdline; do
    argv0=
    { IFS= read -r -d '' argv0 <"$cmdline"; } 2>/dev/null
    [ "$argv0" = "$tool_windows" ] && count=$((count + 1))
  done
  echo "$count"
}
# The sandboxes of this run name the sleeping tool in their settings.
sandboxes() { grep -l 'sleep_tool' "$temp"/.tmp*/.claude/settings.json 2>/dev/null | wc -l; }
entries() { ls -A "$temp" | sort; }
# Running, as opposed to ended and not yet waited for.
alive() { case "$(ps -o stat= -p "$pid")" in "" | Z*) return 1 ;; esac; }

[ "$(tools_running)" -eq 0 ] || { echo "FAIL: a sleeping tool is already running"; exit 1; }
before=$(entries)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# Job control: a background job of a script would otherwise start with
# SIGINT ignored.
set -m
# Started directly (no subshell in between): wine-run.sh and Wine's loader
# replace themselves, so this process id becomes the harness's own.
"$root/scripts/wine-run.sh" "$harness" --test-threads 2 >"$out" 2>&1 &
pid=$!
set +m

# Wait (with a generous bound, not a measure of speed) until both workers'
# tools have started and sleep; the interrupt then comes in the middle of
# two cases.
for _ in $(seq 1 1200); do
  [ "$(tools_running)" -ge 2 ] && break
  alive || break
  sleep 0.1
done
[ "$(tools_running)" -eq 2 ] || fail "not two tools asleep: $(tools_running) ($(cat "$out"))"
[ "$(sandboxes)" -eq 2 ] || fail "not two sandboxes while the tools sleep: $(sandboxes)"
case "$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")" in
  *hook_chain_sleep_tool.exe*) ;;
  *) fail "process $pid is not the harness" ;;
esac

kill -INT "$pid"
# A harness that ignores the event is ended, so that the test fails rather
# than hangs (a generous bound).
for _ in $(seq 1 1200); do
  alive || break
  sleep 0.1
done
alive && { fail "the harness still runs after the interrupt"; kill -KILL "$pid"; }
wait "$pid"
status=$?
[ "$status" -eq 58 ] || fail "exit status $status, not 58 (STATUS_CONTROL_C_EXIT): $(cat "$out")"
grep -qE '^running [0-9]+ tests$' "$out" || fail "the run did not start: $(cat "$out")"
grep -q '^test ' "$out" && fail "a case reported after the interrupt: $(cat "$out")"
# The tools were waited for before the harness ended; their Unix processes
# only have to finish going (a bound, not a measure of speed).
for _ in $(seq 1 300); do
  [ "$(tools_running)" -eq 0 ] && break
  sleep 0.1
done
[ "$(tools_running)" -eq 0 ] || fail "$(tools_running) tool process(es) still running"
left=$(comm -13 <(echo "$before") <(entries))
[ -z "$left" ] || fail "left in the temporary directory: $left"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "Ctrl+C under Wine: tools ended, sandboxes removed, status 58"
