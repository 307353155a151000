#!/usr/bin/env bash
# Runs one Windows program under Wine, the way the tests and the Windows
# phase of scripts/test.sh start them. The Wine prefix is private to this
# checkout (WINEPREFIX, else build/windows/wineprefix) and made on first use;
# Wine's own diagnostics are switched off so that only the program's output
# reaches the caller. The program's exit status is passed on.
#   wine-run.sh PROGRAM [ARGS...]   run a program
#   wine-run.sh --start             make the prefix and keep one Wine server
#                                   and Wine's background programs running
#                                   for it until --stop (run it first: see
#                                   below)
#   wine-run.sh --stop              end that server and every program in it
set -euo pipefail

find_wine_program() {
  local found
  found=$(command -v "$1" || true)
  if [ -z "$found" ] && [ -x "/usr/lib/wine/$1" ]; then found="/usr/lib/wine/$1"; fi
  if [ -z "$found" ]; then
    echo "wine-run.sh: $1 is not installed (scripts/install-deps.sh installs wine64)" >&2
    exit 127
  fi
  echo "$found"
}

root="$(cd "$(dirname "$0")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$root/build/windows/wineprefix}"
export WINEDEBUG=-all
# No window system: Wine must not try to open a display for a console program.
unset DISPLAY WAYLAND_DISPLAY

if [ "${1:-}" = "--stop" ]; then
  "$(find_wine_program wineserver)" -k >/dev/null 2>&1 || true
  exit 0
fi

wine=$(find_wine_program wine64)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Tests start in parallel: one of them makes the prefix, the others wait.
  # Creating it prints progress notes, which are not the program's output.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine" wineboot --init >/dev/null 2>&1 || true
    fi
  ) 9>"$WINEPREFIX/.wine-run.lock"
fi

if [ "${1:-}" = "--start" ]; then
  # One server for the whole run, and Wine's own background programs
  # (services, explorer, device drivers) started now, detached from every
  # pipe: otherwise the first test program to run starts them with its own
  # output pipes, and whoever reads those (ctest, CMake's test discovery)
  # waits until the server shuts them down.
  "$(find_wine_program wineserver)" -p </dev/null >/dev/null 2>&1 || true
  "$wine" wineboot </dev/null >/dev/null 2>&1 || true
  exit 0
fi
exec "$wine" "$@"
