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

# 4. A tool that does not exist: every case fails at its first tool start,
# with the system's reason and the tool's native path.
out=$(run "$missing_tool" --test-threads 1); status=$?
[ "$status" -eq 101 ] || fail "missing tool: exit status $status"
grep -qF "test result: FAILED. 0 passed; $count failed;" <<<"$out" || fail "missing tool: summary"
reason=': os error 3 (not found): CreateProcessW: '
shown=$(grep -cF "$reason" <<<"$out")
[ "$shown" -eq "$count" ] || fail "missing tool: $shown of $count failures end in '$reason'"
grep -qF 'Z:\nonexistent\vesk.exe' <<<"$out" || fail "missing tool: the native tool path is not named"
echo "$out" | grep -F "$reason" | head -3

# 5. A tool that crashes: each case's first check of an exit status shows the
# exception code (an access violation, read as a signed 32-bit value).
out=$(run "$crash_tool" --test-threads 1); status=$?
[ "$status" -eq 101 ] || fail "crashing tool: exit status $status"
shown=$(grep -cxF '  left: -1073741819' <<<"$out")
[ "$shown" -eq "$count" ] || fail "crashing tool: the exception code shown $shown times for $count cases"
grep -qF "test result: FAILED. 0 passed; $count failed;" <<<"$out" || fail "crashing tool: summary"

# 6. A tool that floods both outputs: where a failure message shows the tool's
# standard output, it shows the whole of it, and never its standard error.
out=$(run "$loud_tool" --test-threads 1); status=$?
[ "$status" -eq 101 ] || fail "loud tool: exit status $status"
mapfile -t shown < <(grep -o 'got: x*' <<<"$out")
[ "${#shown[@]}" -gt 0 ] || fail "loud tool: no failure message shows the tool's output"
for got in "${shown[@]}"; do
  [ "${#got}" -eq $((5 + 1048576)) ] || fail "loud tool: a message shows $((${#got} - 5)) bytes of output, not 1 MiB"
done
case "$out" in *yyyyyyyy*) fail "loud tool: standard error reached the report" ;; esac

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all Wine end-to-end checks passed"
