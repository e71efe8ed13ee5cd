#!/usr/bin/env bash
# A second copy of gomonets.exe under Wine and a window manager (openbox): its "Старт" finds the
# port taken by the first copy's call, and the box that says so must be seen, above the first
# copy's window, which stays on top (root only; one network namespace).
# Usage: windows_second_copy_test.sh WINE GOMONETS.EXE   (77 skips)
set -u
wine=$1 gomonets=$2
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../support
. "$support/netns.sh"
. "$support/station.sh"
netns_require
station_require wineboot wineserver xprop openbox
[ -x "$wine" ] && [ -f "$gomonets" ] || { echo "SKIP: no $wine or $gomonets" >&2; exit 77; }

address=10.65.0.41
channel=224.5.3.11
tmp=$(mktemp -d /tmp/gomonets-winsecond-XXXXXX)
export WINEPREFIX=$tmp/W/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
netns_stations "ws$$" W="$address/24" || exit 1
teardown() {
    wineserver -k 2>/dev/null
    station_teardown "$tmp"
}
trap teardown EXIT

station_display "$tmp" || die "no display"
HOME=$tmp openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
STATION_HELPERS+=($!)
until_true 50 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    die "openbox did not start: $(cat "$tmp/openbox.log")"
station_sound "$tmp" W || die "no sound server"
mkdir -p "$tmp/W"
"$support/wine-boot.sh" "$tmp/W/wineboot.log" "$(netns_name W)" ||
    die "wineboot: $(tail -n 5 "$tmp/W/wineboot.log")"

# copy N [LEFT]: gomonets.exe started, its address and channel typed, "Старт" clicked.
declare -A win
copy() {
    local x y text box pid
    $(station_on W) "$wine" "$gomonets" >"$tmp/W/app$1.log" 2>&1 &
    pid=$!
    until_true 300 eval '[ -n "$(station_window "$pid")" ]' ||
        die "copy $1 shows no window: $(cat "$tmp/W/app$1.log")"
    win[$1]=$(station_window "$pid")
    # station_click clicks in STATION_WIN of the station.
    # shellcheck disable=SC2034
    STATION_WIN[W]=${win[$1]}
    [ -z "${2:-}" ] || { xdotool windowmove "${win[$1]}" "$2" 109; sleep 0.5; }
    xdotool windowactivate --sync "${win[$1]}" 2>/dev/null
    # Win32's edit boxes take no Ctrl+A: the text is selected from its end to its start.
    for box in "${STATION_EDIT1[*]} $address" "${STATION_COMBO1[*]} $channel"; do
        read -r x y text <<<"$box"
        station_click W "$x" "$y"
        xdotool key --clearmodifiers End shift+Home type --delay 5 "$text"
    done
    station_click W "${STATION_START[@]}"
}
copy 1
sleep 2
copy 2 420

# The box of a failed socket has the system's default title.
box=""
until_true 100 eval 'box=$(xdotool search --all --onlyvisible --name "^Error$" | head -n 1); [ -n "$box" ]' ||
    die "the second copy shows no box at Старт"
sleep 0.5
order=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
i=0 at_first=-1 at_box=-1
for wid in $order; do
    [ $((wid)) = $((win[1])) ] && at_first=$i
    [ $((wid)) = $((box)) ] && at_box=$i
    i=$((i + 1))
done
echo "stacking, bottom first: $order; first copy's window ${win[1]}, the box $box"
[ $at_first -ge 0 ] && [ $at_box -ge 0 ] || fail "the windows are not in the stacking list"
if [ $at_box -le $at_first ]; then
    fail "the first copy's window covers the second copy's box"
    for w in "${win[1]}" "$box"; do echo "$w: $(xprop -id "$w" _NET_WM_STATE)"; done
fi
station_verdict
