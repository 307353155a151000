#!/usr/bin/env bash
# scripts/install-deps.sh on a machine that misses every package, with
# stand-in dpkg-query, id, sudo and apt-get:
# - each set names its own packages: the build set (scripts/run.sh) none of
#   the test or Windows tools;
# - without root and without sudo it stops with one line naming the packages
#   and the command to run as root;
# - with sudo the non-interactive setting travels on sudo's command line, and
#   a successful install prints two lines while apt's chatter goes to the log;
# - a failing apt-get names the log and shows its last lines;
# - an unknown set is an error.
set -euo pipefail
script="$1"
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

build_packages="g++ cmake ninja-build pkg-config libsqlite3-dev nlohmann-json3-dev libfmt-dev"

printf '#!/bin/sh\nexit 1\n' >"$stubs/dpkg-query"                 # nothing is installed
printf '#!/bin/sh\necho "${STUB_UID:-1000}"\n' >"$stubs/id"
# apt-get talks a lot, and fails when STUB_APT_FAIL names its sub-command.
cat >"$stubs/apt-get" <<'EOF'
#!/bin/sh
echo "(Reading database ... 5%(Reading database ... 10%"
if [ "$1" = "${STUB_APT_FAIL:-}" ]; then echo "E: Unable to locate package g++"; exit 100; fi
echo "Setting up $*"
EOF
chmod +x "$stubs/dpkg-query" "$stubs/id" "$stubs/apt-get"
for tool in grep dirname mkdir tail sed env; do ln -s "$(command -v "$tool")" "$stubs/$tool"; done
run() { env -i PATH="$stubs" HOOK_CHAIN_INSTALL_LOG="$stubs/install.log" "$@" /bin/bash "$script" "${sets[@]}"; }

# Without root and without sudo.
sets=(build)
if out=$(run 2>&1); then fail "succeeded without root and sudo"; fi
[ "$out" = "error: missing Debian packages: $build_packages; run as root: apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $build_packages" ] ||
  fail "build set, unexpected message: $out"
sets=()
out=$(run 2>&1) && fail "all sets: succeeded without root and sudo"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "more than one line: $out"
for package in $build_packages libgtest-dev python3-junitparser g++-mingw-w64-x86-64-posix wine64 googletest; do
  case " ${out%%;*} " in *" $package "*) ;; *) fail "all sets do not name $package: $out" ;; esac
done
sets=(windows)
out=$(run 2>&1) && fail "windows set: succeeded without root and sudo"
case "${out%%;*}" in *" g++ "* | *libgtest-dev*) fail "the windows set names build or test packages: $out" ;; esac

# With sudo at hand.
printf '#!/bin/sh\necho "$*" >>"%s/sudo.log"\nexec "$@"\n' "$stubs" >"$stubs/sudo"
chmod +x "$stubs/sudo"
sets=(build)
err=$(run 2>&1 >/dev/null) || fail "failed with sudo at hand: $err"
[ "$err" = "installing Debian packages for build: $build_packages
installing Debian packages: done" ] || fail "not two lines: $err"
[ "$(cat "$stubs/sudo.log")" = "env DEBIAN_FRONTEND=noninteractive apt-get update
env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $build_packages" ] ||
  fail "sudo was asked: $(cat "$stubs/sudo.log")"
grep -q 'Reading database' "$stubs/install.log" || fail "apt's output is not in the log: $(cat "$stubs/install.log")"

# As root, apt-get install fails.
sets=(test)
if err=$(run STUB_UID=0 STUB_APT_FAIL=install 2>&1 >/dev/null); then fail "succeeded although apt-get failed"; fi
case "$err" in
  *"error: apt-get install failed (exit status 100); the last lines of $stubs/install.log:"*"  | E: Unable to locate package g++"*) ;;
  *) fail "the failure does not show the log: $err" ;;
esac

sets=(build nonsense)
if err=$(run STUB_UID=0 2>&1); then fail "accepted an unknown set"; fi
case "$err" in *"unknown package set 'nonsense'"*) ;; *) fail "unknown set: $err" ;; esac
echo "ok"
