#!/usr/bin/env bash
# The window as a person meets it, on a virtual display with a tray host, first under a window
# manager (openbox, which frames the window with a title bar) and then with none:
# - its place: moved, minimised to the tray, brought back, closed and started again, several
#   times; it must come back exactly where the stored frame rectangle ("NormPos") says, and
#   each close must store the frame's rectangle as it stands; also after an end in the tray;
# - staying on top: after a trip to the tray a newly mapped window must stay below it;
# - the keyboard: Return and keypad Enter on a focused "Старт" start a call, seen on the wire.
# The station runs in a network namespace of the test's own, with a sound server of its own.
# Usage: window_test.sh GOMONETS CORRELATE WMCTL
# Exits 77 (skipped) when not root or a tool is missing.
set -u
gomonets=$1 wmctl=$3
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../support
# shellcheck source=../support/netns.sh
. "$support/netns.sh"
# shellcheck source=../support/station.sh
. "$support/station.sh"
netns_require
station_require xwininfo xprop xmessage openbox tcpdump

address=10.81.0.1 channel=224.2.0.1 port=15382
tmp=$(mktemp -d /tmp/gomonets-window-XXXXXX)
netns_stations "win$$" A="$address/24" || exit 1
trap 'station_teardown "$tmp"' EXIT
station_display "$tmp" || die "no display"
station_sound "$tmp" A || die "no sound server"
ini=$tmp/A/config/gomonets.INI
mkdir -p "$tmp/home"

# --- The window as the display shows it ---

window() { station_window "${STATION_APP[A]}"; }
shown() { [ -n "$(window)" ]; }
# The frame's top-left corner: the client's position less the frame's left and top extents
# (none without a window manager).
frame() {
    local w=$1 x y extents
    x=$(xwininfo -id "$w" | awk '/Absolute upper-left X/ { print $NF }')
    y=$(xwininfo -id "$w" | awk '/Absolute upper-left Y/ { print $NF }')
    extents=$(xprop -id "$w" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p')
    [ -n "$extents" ] || extents="0, 0, 0, 0"
    IFS=', ' read -r left _ top _ <<<"$extents"
    echo "$((x - left)),$((y - top))"
}
# The stored frame's top-left corner.
stored() { sed -n 's/^NormPos=\([-0-9]*\),\([-0-9]*\),.*\r\?$/\1,\2/p' "$ini" 2>/dev/null; }

start() {
    station_start A "$gomonets" || die "$1: the program did not start"
    [ -z "$wm" ] || until_true 50 eval 'xprop -id "${STATION_WIN[A]}" _NET_FRAME_EXTENTS |
        grep -q =' || fail "$1: the window manager does not frame the window"
    sleep 0.3
}

# move DX DY: as the user moves it: by its title bar under the window manager.
move() {
    local w=${STATION_WIN[A]} before x y
    before=$(frame "$w")
    if [ -n "$wm" ]; then
        x=$(xwininfo -id "$w" | awk '/Absolute upper-left X/ { print $NF }')
        y=$(xwininfo -id "$w" | awk '/Absolute upper-left Y/ { print $NF }')
        xdotool mousemove $((x + 90)) $((y - 8)) mousedown 1 sleep 0.1 \
            mousemove $((x + 90 + $1 / 2)) $((y - 8 + $2 / 2)) sleep 0.1 \
            mousemove $((x + 90 + $1)) $((y - 8 + $2)) sleep 0.1 mouseup 1
    else
        IFS=, read -r x y <<<"$before"
        xdotool windowmove "$w" $((x + $1)) $((y + $2))
    fi
    until_true 30 eval '[ "$(frame "$w")" != "$before" ]' || fail "$cycle: the window does not move"
}

# Minimised (the title bar's button; without a window manager, as one would answer it), the
# window hides in the tray; a click on the icon brings it back.
to_tray() {
    if [ -n "$wm" ]; then xdotool windowminimize "${STATION_WIN[A]}"; else "$wmctl" iconify "${STATION_WIN[A]}"; fi
    until_true 50 eval '! shown' || { fail "$1: minimised, the window is still shown"; return 1; }
    sleep 0.3
}
from_tray() {
    local icon
    icon=$(xdotool search --onlyvisible --pid "${STATION_APP[A]}" --name '^gomonets$' 2>/dev/null |
        head -n 1)
    [ -n "$icon" ] || { fail "$1: no tray icon"; return 1; }
    for _ in 1 2 3; do
        xdotool mousemove --window "$icon" 8 8 click 1
        until_true 20 shown && break
    done
    shown || { fail "$1: a click on the tray icon does not bring the window back"; return 1; }
    STATION_WIN[A]=$(window)
    sleep 0.5
}

close_window() {
    "$wmctl" close "${STATION_WIN[A]}"
    until_true 100 eval '! station_running "${STATION_APP[A]}"' || die "$1: closing does not end it"
    wait "${STATION_APP[A]}" || fail "$1: the program exits with status $?"
}

# expect WHAT WANT GOT
expect() { [ "$2" = "$3" ] || fail "$cycle: $1 is $3, not $2"; }

# --- Its place, through every path ---

places() {
    local expected=192,109 moved back
    rm -f "$ini"
    for cycle in "$wm_name 1" "$wm_name 2" "$wm_name 3"; do
        start "$cycle"
        expect "the place at start" "$expected" "$(frame "${STATION_WIN[A]}")"
        move 37 23
        moved=$(frame "${STATION_WIN[A]}")
        to_tray "$cycle" && from_tray "$cycle" || return
        # Back from the tray, the window takes the stored place again; before any close there is
        # none, and it stays where it was.
        back=$(stored)
        expect "the place back from the tray" "${back:-$moved}" "$(frame "${STATION_WIN[A]}")"
        # Stacking is the window manager's: with none there is no layer to keep.
        [ "$cycle" = "$wm_name 2" ] && [ -n "$wm" ] && stacking
        back=$(frame "${STATION_WIN[A]}")
        close_window "$cycle"
        expect "the stored place" "$back" "$(stored)"
        expected=$back
    done
    # An end in the tray stores the place that the window had before it went there.
    cycle="$wm_name, ended in the tray"
    start "$cycle"
    move -29 41
    moved=$(frame "${STATION_WIN[A]}")
    to_tray "$cycle" || return
    kill -TERM "${STATION_APP[A]}"
    until_true 100 eval '! station_running "${STATION_APP[A]}"' || die "$cycle: SIGTERM does not end it"
    wait "${STATION_APP[A]}"
    expect "the stored place" "$moved" "$(stored)"
    # The state stored is the tray's, so the next start goes there; the click brings it back.
    QT_QPA_PLATFORM=xcb $(station_on A) "$gomonets" >>"$tmp/A/app.log" 2>&1 &
    STATION_APP[A]=$!
    until_true 100 eval '[ -n "$(xdotool search --onlyvisible --pid "${STATION_APP[A]}" \
        --name "^gomonets$" 2>/dev/null)" ]' || die "$cycle: no tray icon at the start"
    from_tray "$cycle" || return
    expect "the place back from the tray" "$moved" "$(frame "${STATION_WIN[A]}")"
    close_window "$cycle"
}

# A window mapped after a trip to the tray, over ours, must stay below it.
stacking() {
    local ours=${STATION_WIN[A]} x y other order
    IFS=, read -r x y <<<"$(frame "$ours")"
    xmessage -name gomonets-test-other -geometry +$((x + 20))+$((y + 20)) "over" >/dev/null 2>&1 &
    other=$!
    STATION_HELPERS+=("$other")
    local theirs_id="" wid mine=-1 theirs=-1 i=0
    until_true 50 eval 'theirs_id=$(xdotool search --onlyvisible --classname gomonets-test-other \
        2>/dev/null | head -n 1); [ -n "$theirs_id" ]' || { fail "$cycle: xmessage did not start"; return; }
    sleep 0.3
    # Bottom first.
    order=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
    for wid in $order; do
        [ $((wid)) = $((ours)) ] && mine=$i
        [ $((wid)) = $((theirs_id)) ] && theirs=$i
        i=$((i + 1))
    done
    [ "$mine" -gt "$theirs" ] ||
        fail "$cycle: after a trip to the tray a new window covers ours (stacking $order)"
    kill $other
}

# --- The keyboard: Return and keypad Enter on a focused Старт ---

# Datagrams that A has sent to the channel so far.
sent() { grep -c "> $channel.$port:" "$tmp/dump.txt"; }
keyboard() {
    cycle="$wm_name, keyboard"
    start "$cycle"
    ip netns exec "$(netns_name A)" tcpdump -i vA -n -l udp port $port >"$tmp/dump.txt" \
        2>"$tmp/dump.err" &
    STATION_HELPERS+=($!)
    until_true 50 grep -qs "listening on" "$tmp/dump.err" || die "tcpdump: $(cat "$tmp/dump.err")"
    station_type A "${STATION_EDIT1[@]}" "$address"
    # Ваш IP → Канал, then the channel; Канал → Стоп → Старт.
    xdotool key --clearmodifiers Tab ctrl+a type --delay 5 "$channel"
    xdotool key --clearmodifiers Tab Tab
    local key before
    for key in Return KP_Enter; do
        before=$(sent)
        xdotool key --clearmodifiers $key
        until_true 30 eval '[ "$(sent)" -gt "$before" ]' ||
            fail "$cycle: $key on the focused Старт starts no call"
        # Стоп with the mouse, then back to Старт with Tab (Стоп → Старт).
        station_click A "${STATION_STOP[@]}"
        sleep 0.5
        before=$(sent)
        sleep 0.5
        [ "$(sent)" = "$before" ] || fail "$cycle: Стоп does not end the call"
        xdotool key --clearmodifiers Tab
    done
    close_window "$cycle"
}

wm=""
wm_name="openbox"
HOME=$tmp/home openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
wm=$!
STATION_HELPERS+=("$wm")
until_true 50 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    die "openbox did not start: $(cat "$tmp/openbox.log")"
places
keyboard

kill "$wm"
wait "$wm" 2>/dev/null
wm=""
wm_name="no window manager"
# The check window of openbox is gone with it.
until_true 50 eval '! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || true
places

station_verdict
