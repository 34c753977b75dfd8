# The wine that scripts/test-windows and scripts/test-package run the
# Windows program under. Sourced; needs wine installed.

# Sets $wine and $wineserver and exports the environment of every run, the
# prefix being $1. Debian 12 has no wine64 command on PATH: its 64-bit
# loader lives in /usr/lib/wine.
use_wine() {  # PREFIX
  wine=/usr/lib/wine/wine64
  wineserver=/usr/lib/wine/wineserver
  [ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
  [ -x "$wineserver" ] || wineserver=$(command -v wineserver)
  export WINEDEBUG=-all
  export WINEPREFIX="$1"
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
}

stop_wine() { "$wineserver" -k 2>/dev/null || true; "$wineserver" -w 2>/dev/null || true; }

# A persistent server, started once the prefix directory exists and stopped
# when the script ends: without it each run with captured output waits for
# wine's background services, and a run can hang until the server ends.
# The first start creates the prefix (a few seconds, several hundred MB,
# set-up lines on the console) and starts wine's services, here and not
# inside a run that is checked.
start_wine() {
  mkdir -p "$WINEPREFIX"
  stop_wine
  "$wineserver" -p
  trap stop_wine EXIT
  [ -f "$WINEPREFIX/system.reg" ] || echo "== creating the wine prefix $WINEPREFIX"
  "$wine" cmd /c exit >/dev/null 2>&1
}
