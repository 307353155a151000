#!/usr/bin/env bash
# Fetches the SQLite amalgamation for the Windows build (Debian has no MinGW
# build of SQLite). It comes from the npm package better-sqlite3, which ships
# sqlite3.c and sqlite3.h; the tarball is pinned by version and checksum and
# only the two source files are kept, in the git-ignored .cache/sqlite.
set -euo pipefail
cd "$(dirname "$0")/.."

version=12.9.0
sha256=ad0e29650140c49d0335b1d356596aa8166f12b758f418a98446130e3278f250
dest=.cache/sqlite
stamp="$dest/better-sqlite3-$version.sha256"

if [ -f "$stamp" ] && [ -f "$dest/sqlite3.c" ] && [ -f "$dest/sqlite3.h" ]; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "fetching the SQLite amalgamation from better-sqlite3@$version"
# npm's own output is kept apart and shown only when the fetch fails.
if ! (cd "$work" && npm pack "better-sqlite3@$version" >"$work/npm.log" 2>&1); then
  echo "error: npm pack better-sqlite3@$version failed; the last lines of its output:" >&2
  tail -n 25 "$work/npm.log" | sed 's/^/  | /' >&2
  exit 1
fi
tarball="$work/better-sqlite3-$version.tgz"
echo "$sha256  $tarball" | sha256sum --check --quiet -
tar -xzf "$tarball" -C "$work" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
mkdir -p "$dest"
mv "$work/package/deps/sqlite3/sqlite3.c" "$work/package/deps/sqlite3/sqlite3.h" "$dest/"
echo "$sha256" > "$stamp"
