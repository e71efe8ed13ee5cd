#!/usr/bin/env bash
# window_test.sh WINE TEST_EXE GOMONETS_EXE: the Win32 window under Wine on a virtual display of
# its own with a window manager and a tray host: the window's test program, then the program itself, which must show
# its window titled "Гомонец", hide into the tray when minimised and come back at a click on its
# icon there, and end normally when asked to close, its settings saved. The Wine prefix and its
# server are this test's own: a prefix's desktop and tray live on the display of the process
# that made them, so a prefix shared with tests on other displays would put them elsewhere.
# GOMONETS_SCREENSHOT=FILE.png keeps a picture of the screen. Exits 77 (skipped) without Xvfb,
# openbox, trayer or xdotool.
set -euo pipefail
wine=$1 test_exe=$2 program=$3
here=$(dirname "$0")
# shellcheck source=../../support/station.sh
. "$here/../../support/station.sh"
require_tools Xvfb openbox trayer xdotool xwininfo
tmp=$(mktemp -d "${TMPDIR:-/tmp}/gomonets-win32-window.$$.XXXXXX")
export WINEPREFIX=$tmp/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
cleanup() {
    [ -n "${program_pid:-}" ] && kill "$program_pid" 2>/dev/null
    wineserver -k 2>/dev/null || true
    station_cleanup || true
    rm -rf "$tmp"
}
trap cleanup EXIT

station_xvfb "$tmp" 800x600 || exit 1
# Without a window manager Wine waits two seconds for one at every hiding of a window.
openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
STATION_HELPERS+=($!)
trayer --edge bottom --align right --widthtype pixel --width 100 --heighttype pixel \
    --height 24 >"$tmp/trayer.log" 2>&1 &
STATION_HELPERS+=($!)
"$here/../../support/wine-boot.sh" "$tmp/boot.log"
wineserver -w
# Wine's output goes to files: a persistent server would hold a pipe open.
wineserver -p </dev/null >/dev/null 2>&1

"$wine" "$test_exe" >"$tmp/test.log" 2>&1 </dev/null && rc=0 || rc=$?
cat "$tmp/test.log"
[ "$rc" = 0 ] || { echo "FAIL: the window's tests: exit $rc"; exit 1; }

"$wine" "$program" >"$tmp/program.log" 2>&1 </dev/null &
program_pid=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Гомонец$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { cat "$tmp/program.log"; echo "FAIL: no window titled Гомонец"; exit 1; }
echo "gomonets.exe shows its window: $(xdotool getwindowname "$window")"
if [ -n "${GOMONETS_SCREENSHOT:-}" ]; then
    sleep 1
    import -window root "$GOMONETS_SCREENSHOT"
fi

visible() { xdotool search --onlyvisible --name '^Гомонец$' 2>/dev/null | grep -qx "$window"; }
# The tray as a user meets it: the X window of the icon that Wine docks in trayer's panel.
panel=$(xdotool search --classname '^panel$' 2>/dev/null | head -n 1)
icon=$(xwininfo -tree -id "$panel" | awk '/"explorer.exe"/ { print $1; exit }')
[ -n "$icon" ] || { xwininfo -tree -id "$panel"; echo "FAIL: no icon in the tray"; exit 1; }
xdotool windowminimize "$window"
until_true 50 eval '! visible' || { echo "FAIL: minimised, the window is still shown"; exit 1; }
xdotool mousemove --window "$icon" 8 8 click 1
until_true 50 visible || { echo "FAIL: a click on the tray icon does not bring the window back"; exit 1; }
echo "minimised into the tray and back at a click on its icon"

# Asked to close as the desktop asks: the window's close, then a normal end.
"$wine" taskkill /im gomonets.exe >"$tmp/taskkill.log" 2>&1 </dev/null || true
for _ in $(seq 50); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.2
done
if kill -0 "$program_pid" 2>/dev/null; then
    cat "$tmp/program.log" "$tmp/taskkill.log"
    echo "FAIL: gomonets.exe did not end when its window was closed"
    exit 1
fi
wait "$program_pid" && rc=0 || rc=$?
program_pid=
[ "$rc" = 0 ] || { cat "$tmp/program.log"; echo "FAIL: gomonets.exe ended with $rc"; exit 1; }
echo "gomonets.exe closed and ended with 0"
# Its settings where the system's profile functions put a file named without a directory.
settings=$WINEPREFIX/drive_c/windows/gomonets.INI
grep -q $'^Edit1_Text=169.254.146.31\r$' "$settings" 2>/dev/null ||
    { cat "$settings"; echo "FAIL: no settings saved in C:\\windows\\gomonets.INI"; exit 1; }
echo "its settings are in C:\\windows\\gomonets.INI"
