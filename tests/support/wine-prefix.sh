#!/usr/bin/env bash
# wine-prefix.sh make|remove: the Wine prefix that the Windows tests of one run share
# (WINEPREFIX), made afresh, with a persistent wineserver whose output goes nowhere, so that no
# test's output pipe is held open by a server it started.
set -euo pipefail
: "${WINEPREFIX:?}"
case ${1:-} in
make)
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  "$(dirname "$0")/wine-boot.sh" "$WINEPREFIX.boot.log"
  wineserver -w
  # Top-level windows without an X display: the null display driver makes and places them.
  "${WINE:-wine64}" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
    >>"$WINEPREFIX.boot.log" 2>&1 </dev/null
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  ;;
remove)
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$WINEPREFIX.boot.log"
  ;;
*)
  echo "usage: $0 make|remove" >&2
  exit 2
  ;;
esac
