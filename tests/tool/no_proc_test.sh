#!/bin/bash
# The reference tool where /proc is missing (a chroot, a minimal sandbox): in a mount namespace
# of its own with an empty file system over /proc, the tool's tests and the harness's seven
# cases must pass all the same, and with /dev emptied too a closed standard input still reads
# as closed.
#
#   no_proc_test.sh TOOL_TESTS HOOK_CHAIN VESK
#
# Exits 77 (skipped) where no mount namespace can be made.
set -u
tool_tests=$1 hook_chain=$2 vesk=$3

if ! unshare --mount --propagation private true 2>/dev/null; then
  echo "skipped: no mount namespace can be made here (unshare --mount needs CAP_SYS_ADMIN)"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

unshare --mount --propagation private bash -s "$tool_tests" "$hook_chain" "$vesk" "$scratch" <<'INNER'
set -u
tool_tests=$1 hook_chain=$2 vesk=$3 scratch=$4
fail() { echo "FAIL: $*"; exit 1; }

mount -t tmpfs -o size=64k none /proc || fail "cannot mount over /proc"
[ ! -e /proc/self/fd ] || fail "/proc/self/fd is still there"

"$tool_tests" --gtest_brief=1 > "$scratch/tool_tests.out" 2>&1 ||
  { tail -n 40 "$scratch/tool_tests.out"; fail "the tool's tests failed without /proc"; }
grep -q "PASSED" "$scratch/tool_tests.out" || { cat "$scratch/tool_tests.out"; fail "no test ran"; }

"$hook_chain" > "$scratch/cases.out" 2>&1
status=$?
[ "$status" -eq 0 ] || { cat "$scratch/cases.out"; fail "hook_chain exited $status without /proc"; }
grep -q "7 passed; 0 failed" "$scratch/cases.out" || { cat "$scratch/cases.out"; fail "not all seven cases passed"; }

# Without /dev/null the closed descriptors are held by a pipe instead.
home=$scratch/home
mkdir -p "$home/.ryx/veskery/agent"
mount -t tmpfs -o size=64k none /dev || fail "cannot mount over /dev"
[ ! -e /dev/null ] || fail "/dev/null is still there"
RYX_HOME=$home/.ryx "$vesk" deliver agent sender <&- >&- 2> "$scratch/deliver.err"
status=$?
[ "$status" -eq 1 ] || fail "deliver with standard input closed exited $status"
grep -q "cannot read standard input: it is closed" "$scratch/deliver.err" ||
  { cat "$scratch/deliver.err"; fail "deliver did not say that standard input is closed"; }
[ ! -e "$home/.ryx/veskery/agent/spool.db" ] || fail "a spool was made for a message never read"
echo "ok: the tool's tests, the seven cases and a closed standard input, all without /proc"
INNER
