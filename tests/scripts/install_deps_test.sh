#!/usr/bin/env bash
# scripts/install-deps.sh on a machine that misses every package, with stand-in
# dpkg-query, id and sudo: as a user without root and without sudo it stops
# with one line naming the packages and the command to run as root; with sudo
# the non-interactive setting travels on sudo's command line.
set -euo pipefail
script="$1"
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '#!/bin/sh\nexit 1\n' >"$stubs/dpkg-query"   # nothing is installed
printf '#!/bin/sh\necho 1000\n' >"$stubs/id"       # not root
ln -s "$(command -v grep)" "$stubs/grep"
chmod +x "$stubs/dpkg-query" "$stubs/id"

if out=$(env -i PATH="$stubs" /bin/bash "$script" 2>&1); then fail "succeeded without root and sudo"; fi
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "more than one line: $out"
case "$out" in
  "error: missing Debian packages: g++ cmake "*"; run as root: apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends g++ cmake "*" python3-junitparser g++-mingw-w64-x86-64-posix wine64 googletest"*) ;;
  *) fail "unexpected message: $out" ;;
esac

printf '#!/bin/sh\necho "$*" >>"%s/sudo.log"\n' "$stubs" >"$stubs/sudo"
chmod +x "$stubs/sudo"
env -i PATH="$stubs" /bin/bash "$script" 2>/dev/null || fail "failed with sudo at hand"
grep -qx 'env DEBIAN_FRONTEND=noninteractive apt-get update -qq' "$stubs/sudo.log" || fail "update: $(cat "$stubs/sudo.log")"
grep -q '^env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends g++ ' "$stubs/sudo.log" ||
  fail "install: $(cat "$stubs/sudo.log")"
echo "ok"
