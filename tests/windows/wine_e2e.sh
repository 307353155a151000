#!/usr/bin/env bash
# The Windows harness program under Wine, as a user runs it: every case
# against the Windows reference tool, a JSON listing with backslash source
# paths, --color always without escape sequences, and a tool that does not
# exist, one that crashes and one that floods both outputs.
# Usage: wine_e2e.sh <hook_chain.exe> <hook_chain_missing_tool.exe>
#                    <hook_chain_crash_tool.exe> <hook_chain_loud_tool.exe>
set -uo pipefail

harness=$1
missing_tool=$2
crash_tool=$3
loud_tool=$4
root="$(cd "$(dirname "$0")/../.." && pwd)"
run() { "$root/scripts/wine-run.sh" "$@"; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The program names its cases itself (a terse listing is one "name: test"
# line per case), so a new case needs no change here.
mapfile -t cases < <(run "$harness" --list --format terse | sed -n 's/: test$//p')
count=${#cases[@]}
[ "$count" -gt 0 ] || { echo "FAIL: the terse listing names no case"; exit 1; }

# 1. Every case passes, line by line, and the summary is exact.
out=$(run "$harness"); status=$?
[ "$status" -eq 0 ] || fail "all cases: exit status $status"
for name in "${cases[@]}"; do
  grep -qxF "test $name ... ok" <<<"$out" || fail "all cases: no line 'test $name ... ok'"
done
grep -qE "^test result: ok\\. $count passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in [0-9]+\\.[0-9]{2}s\$" <<<"$out" \
  || fail "all cases: summary line"
case "$out" in *$'\r'*) fail "all cases: a carriage return in the report" ;; esac
echo "$out"

# 2. The JSON listing writes the Windows source path with doubled backslashes.
out=$(HARNESS_UNSTABLE=1 run "$harness" -X unstable-options --list --format json); status=$?
[ "$status" -eq 0 ] || fail "json listing: exit status $status"
for name in "${cases[@]}"; do
  grep -qF "\"name\": \"$name\", \"ignore\": false, \"ignore_message\": \"\", \"source_path\": \"cases\\\\$name.cpp\"" <<<"$out" \
    || fail "json listing: source_path of $name"
done

# 3. --color always on a Windows console (no TERM): the run completes and the
# colour goes through console attributes, never escape sequences.
out=$(env -u TERM -u TERMINFO -u TERMINFO_DIRS -u MSYSCON "$root/scripts/wine-run.sh" "$harness" --color always); status=$?
[ "$status" -eq 0 ] || fail "--color always: exit status $status"
grep -q "^test result: ok\\. $count passed" <<<"$out" || fail "--color always: no summary"
case "$out" in *$'\e'*) fail "--color always: an escape sequence in the output" ;; esac

# 4. A tool that does not exist: every case fails at its first tool start.
out=$(run "$missing_tool" --test-threads 1); status=$?
[ "$status" -eq 101 ] || fail "missing tool: exit status $status"
grep -qF "test result: FAILED. 0 passed; $count failed;" <<<"$out" || fail "missing tool: summary"
expected='failed to spawn hook-check: os error 3 (not found): CreateProcessW: '
grep -qF "$expected" <<<"$out" || fail "missing tool: no line starting '$expected'"
grep -qF 'Z:\nonexistent\vesk.exe' <<<"$out" || fail "missing tool: the native tool path is not named"
echo "$out" | grep -F 'failed to spawn' | head -3

# 5. A tool that crashes: the check of its exit status shows the exception
# code (an access violation, read as a signed 32-bit value).
out=$(run "$crash_tool" --exact hook_check_no_messages_returns_empty); status=$?
[ "$status" -eq 101 ] || fail "crashing tool: exit status $status"
expected=$'assertion `left == right` failed: hook-check should always exit 0\n  left: -1073741819\n right: 0'
case "$out" in *"$expected"*) ;; *) fail "crashing tool: no exit-status failure with the exception code" ;; esac
grep -qF "test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; $((count - 1)) filtered out;" <<<"$out" \
  || fail "crashing tool: summary"

# 6. A tool that floods both outputs: the whole of its standard output is in
# the failure message, none of its standard error.
out=$(run "$loud_tool" --exact hook_check_no_messages_returns_empty); status=$?
[ "$status" -eq 101 ] || fail "loud tool: exit status $status"
shown=$(grep -o 'hook-check with no messages should produce empty stdout, got: x*' <<<"$out" | head -1)
[ "${#shown}" -eq $((62 + 1048576)) ] || fail "loud tool: the message holds ${#shown} bytes, not the prefix and 1 MiB of output"
case "$out" in *yyyyyyyy*) fail "loud tool: standard error reached the report" ;; esac

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all Wine end-to-end checks passed"
