#!/usr/bin/env bash
# The program started where no graphical display can be opened (none named, or one named that
# does not answer): one line on stderr that says so, nothing on stdout, status 1, no settings
# file. Usage: no_display_test.sh GOMONETS
set -u
gomonets=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
# The display number is one that no server runs here: its socket file does not exist.
number=$((60000 + $$ % 5000))
while [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
for display in "" ":$number"; do
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" XDG_CONFIG_HOME="$tmp/config" \
        "$gomonets" >"$tmp/out" 2>"$tmp/err"
    rc=$?
    what="DISPLAY=\"$display\""
    [ $rc = 1 ] || { echo "FAIL: $what: status $rc"; failures=$((failures + 1)); }
    [ "$(cat "$tmp/err")" = "gomonets: no graphical display was found" ] ||
        { echo "FAIL: $what: stderr:"; cat "$tmp/err"; failures=$((failures + 1)); }
    [ ! -s "$tmp/out" ] || { echo "FAIL: $what: stdout: $(cat "$tmp/out")"; failures=$((failures + 1)); }
done
[ ! -e "$tmp/config" ] || { echo "FAIL: a settings file was written"; failures=$((failures + 1)); }
[ $failures = 0 ] && echo PASS
exit $((failures > 0))
