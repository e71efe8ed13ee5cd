#!/usr/bin/env bash
# What gomonets.exe under Wine tells of a call, in its log and in its tray icon's tooltip as the
# notification area holds it: alone on its channel it hears no one else, the Linux program is
# heard once it starts on the same channel, and a send that fails with the Windows station's link
# down is told once, and again when it works (root only; two stations in network namespaces on a
# virtual display with a tray).
# Usage: windows_status_test.sh WINE GOMONETS.EXE TRAY_TIPS.EXE GOMONETS   (77 skips)
# TRAY_TIPS.EXE prints the tooltips of the notification area's icons (wine_tray_tips.cpp).
# With GOMONETS_E2E_KEEP=DIR it leaves the logs in DIR.
# shellcheck disable=SC2317 # the trap and until_true call functions that seem unused
set -u
wine=$1 station=$2 tray_tips=$3 gomonets=$4
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../support
# shellcheck source=tests/support/netns.sh
. "$support/netns.sh"
# shellcheck source=tests/support/station.sh
. "$support/station.sh"
netns_require
station_require wineboot wineserver
if ! [ -x "$wine" ] || ! [ -f "$station" ] || ! [ -f "$tray_tips" ] || ! [ -x "$gomonets" ]; then
    echo "SKIP: no $wine, $station, $tray_tips or $gomonets" >&2
    exit 77
fi

declare -A addr=([W]=10.69.0.1 [L]=10.69.0.2)
channel=224.5.3.69

tmp=$(mktemp -d /tmp/gomonets-winstatus-XXXXXX)
export WINEPREFIX=$tmp/W/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
netns_stations "wst$$" W="${addr[W]}/24" L="${addr[L]}/24" || exit 1
teardown() {
    wineserver -k 2>/dev/null
    station_teardown "$tmp"
}
trap teardown EXIT

station_display "$tmp" || die "no display"
station_sound "$tmp" W L || die "no sound servers"
# The prefix, and its wineserver inside W's namespace, where Wine's sockets are made.
mkdir -p "$tmp/W"
"$support/wine-boot.sh" "$tmp/W/wineboot.log" "$(netns_name W)" ||
    die "wineboot: $(tail -n 5 "$tmp/W/wineboot.log")"

log() { cat "$tmp/$1/app.log"; }
logged() { log "$1" | grep -qF -- "gomonets: $2"; }
count() { log "$1" | grep -cF -- "gomonets: $2"; }
# The tooltip of W's tray icon, as a user pointing at the icon reads it.
tip() {
    $(station_on W) "$wine" "$tray_tips" >"$tmp/W/tip.txt" 2>"$tmp/W/tip.err" </dev/null
    cat "$tmp/W/tip.txt"
}
tip_is() { [ "$(tip)" = "$1" ]; }
tip_has() { tip | grep -qF -- "$1"; }
tip_lacks() { ! tip_has "$1"; }
# Each look takes Wine a moment: thirty looks are plenty.
tip_until() { until_true 30 "$@"; }

# The log is gomonets.exe's standard error, which Wine gives a program started from a shell even
# without a console: the file that Wine's own output goes to.
$(station_on W) "$wine" "$station" >"$tmp/W/app.log" 2>&1 </dev/null &
windows=$!
STATION_APP[W]=$windows
# shellcheck disable=SC2016 # expanded by eval, at each try
until_true 300 eval '[ -n "$(station_window "$windows")" ]' ||
    die "gomonets.exe shows no window: $(log W)"
STATION_WIN[W]=$(station_window "$windows")
tip_until tip_is "Гомонец" || fail "before Старт the tooltip is \"$(tip)\""
xdotool windowfocus --sync "${STATION_WIN[W]}"
# Win32's edit boxes take no Ctrl+A: the text is selected from its end to its start.
for box in "${STATION_EDIT1[*]} ${addr[W]}" "${STATION_COMBO1[*]} $channel"; do
    read -r x y text <<<"$box"
    station_click W "$x" "$y"
    xdotool key --clearmodifiers End shift+Home type --delay 5 "$text"
done
station_click W "${STATION_START[@]}"
until_true 100 logged W "call started from ${addr[W]} on channel $channel" ||
    die "W's log does not tell the call's start"
# W hears its own datagrams, and no one else.
tip_until tip_is "Гомонец: других станций не слышно" ||
    fail "alone, W's tooltip is \"$(tip)\""
sleep 2
logged W " heard" && fail "alone, W's log names a station heard: $(log W)"

station_start L "$gomonets" 480 || die "the Linux station does not start"
station_call L "${addr[L]}" "$channel"
until_true 100 logged W "${addr[L]} heard" || fail "W's log does not tell that L is heard"
tip_until tip_is "Гомонец: слышно станций: 1" || fail "with L heard, W's tooltip is \"$(tip)\""
until_true 100 logged L "${addr[W]} heard" || fail "L's log does not tell that W is heard"

# W's link goes down for three seconds: every send fails, and the log says so once.
ip -n "$(netns_name W)" link set vW down
until_true 100 logged W "sending fails: socket error" || fail "W's log does not tell the failing sends"
tip_until tip_has "\\nотправка не идёт: " || fail "with the link down, W's tooltip is \"$(tip)\""
sleep 3
[ "$(count W "sending fails")" = 1 ] || fail "W's log tells the failing sends $(count W "sending fails") times"
ip -n "$(netns_name W)" link set vW up
until_true 100 logged W "sending works again" || fail "W's log does not tell that sending works again"
tip_until tip_lacks "отправка" || fail "with the link up, W's tooltip is \"$(tip)\""

station_click W "${STATION_STOP[@]}"
until_true 100 logged W "call stopped" || fail "W's log does not tell the call's stop"
tip_until tip_is "Гомонец" || fail "after Стоп, W's tooltip is \"$(tip)\""
"$wine" taskkill /im "$(basename "$station")" >"$tmp/W/taskkill.log" 2>&1 </dev/null
# shellcheck disable=SC2016 # expanded by eval, at each try
until_true 100 eval '! station_running "$windows"' || fail "gomonets.exe does not end when closed"
station_verdict
