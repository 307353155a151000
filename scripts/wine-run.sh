#!/usr/bin/env bash
# Runs one Windows program under Wine, the way the tests and the Windows
# phase of scripts/test.sh start them. The Wine prefix is private to this
# checkout (WINEPREFIX, else build/windows/wineprefix) and made on first use;
# Wine's own diagnostics are switched off so that only the program's output
# reaches the caller. The program's exit status is passed on.
set -euo pipefail

wine=$(command -v wine64 || true)
if [ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ]; then wine=/usr/lib/wine/wine64; fi
if [ -z "$wine" ]; then
  echo "wine-run.sh: wine64 is not installed (scripts/install-deps.sh installs it)" >&2
  exit 127
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$root/build/windows/wineprefix}"
export WINEDEBUG=-all
# No window system: Wine must not try to open a display for a console program.
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Tests start in parallel: one of them makes the prefix, the others wait.
  # Creating it prints progress notes, which are not the program's output.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine" wineboot --init >/dev/null 2>&1 || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
