#!/usr/bin/env bash
# A second copy of the program on the same station, under a window manager (openbox): its
# "Старт" finds the port taken by the first copy's call, and the box that says so must be seen,
# above the first copy's window, which stays on top (root only; one network namespace).
# Usage: second_copy_test.sh GOMONETS CORRELATE WMCTL
# Exits 77 (skipped) when not root or a tool is missing. GOMONETS_E2E_KEEP=DIR keeps the logs.
set -u
gomonets=$1
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../support
. "$support/netns.sh"
. "$support/station.sh"
netns_require
station_require xprop openbox

address=10.65.0.11
channel=224.5.3.10
tmp=$(mktemp -d /tmp/gomonets-second-XXXXXX)
netns_stations "second$$" A="$address/24" || exit 1
trap 'station_teardown "$tmp"' EXIT

station_display "$tmp" || die "no display"
HOME=$tmp openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
STATION_HELPERS+=($!)
until_true 50 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    die "openbox did not start: $(cat "$tmp/openbox.log")"
station_sound "$tmp" A || die "no sound server"

station_start A "$gomonets" || die "the first copy did not start"
first=${STATION_WIN[A]} first_app=${STATION_APP[A]}
station_call A "$address" "$channel"
sleep 1

# The second copy, as the menu starts it, beside the first (a click must reach it).
STATION_APP[A]="" STATION_WIN[A]=""
station_start A "$gomonets" 400 || die "the second copy did not start"
second_app=${STATION_APP[A]}
sleep 0.5
station_call A "$address" "$channel"
box=""
# The box of a failed socket has the system's default title.
until_true 100 eval 'box=$(xdotool search --all --onlyvisible --pid "$second_app" --name "^Error$" |
    head -n 1); [ -n "$box" ]' ||
    die "the second copy shows no box at Старт"
sleep 0.5

# Bottom first.
order=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
i=0 at_first=-1 at_box=-1
for wid in $order; do
    [ $((wid)) = $((first)) ] && at_first=$i
    [ $((wid)) = $((box)) ] && at_box=$i
    i=$((i + 1))
done
echo "stacking, bottom first: $order; first copy's window $first, second copy's box $box"
[ $at_first -ge 0 ] && [ $at_box -ge 0 ] || fail "the windows are not in the stacking list"
[ $at_box -gt $at_first ] || fail "the first copy's window covers the second copy's box"

# Both copies end as a close ends them.
xdotool windowfocus --sync "$box" key Return 2>/dev/null
until_true 50 eval '! xdotool search --onlyvisible --pid "$second_app" --name "^Error$" |
    grep -qx "$box"' || fail "the box does not close"
STATION_WIN[A]=$(station_window "$second_app")
station_close "$3" A
STATION_APP[A]=$first_app STATION_WIN[A]=$first
station_close "$3" A
station_verdict
