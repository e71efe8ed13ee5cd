#!/usr/bin/env bash
# A sound server that stops answering (SIGSTOP) freezes nothing: two stations in network
# namespaces on one virtual display, each with a server of its own (root only).
# - A's first "Старт" with its server stopped: within a few seconds one box, whose open gave up
#   on the server, and the window answers a reader within a second; nothing goes through ALSA's
#   pulse plug-in to that server. Once the server goes on, a new "Старт" calls through it.
# - A's server stopped during the call: A's window answers within a second all along, and goes
#   on counting B's datagrams; "Стоп" and "Старт" work while the server is stopped, and SIGTERM
#   (with that "Старт"'s box open) ends the program with status 0.
# The window is asked as a screen reader asks it (AT-SPI): the answer comes from the program's
# main thread, which is what a hang would hold.
# Usage: hung_server_test.sh GOMONETS CORRELATE WMCTL
# Exits 77 (skipped) when not root or a tool is missing. GOMONETS_E2E_KEEP=DIR keeps the logs.
set -u
gomonets=$1 wmctl=$3
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../support
. "$support/netns.sh"
. "$support/station.sh"
. "$support/a11y.sh"
netns_require
station_require
a11y_require

declare -A addr=([A]=10.65.0.1 [B]=10.65.0.2)
channel=224.5.3.9
# A reader's call answered later than this means the window hung.
answer_limit_ms=1000

tmp=$(mktemp -d /tmp/gomonets-hung-XXXXXX)
netns_stations "hung$$" A="${addr[A]}/24" B="${addr[B]}/24" || exit 1
server_a=""
# A stopped server would outlive the namespaces' cleanup: it goes on first.
trap '[ -n "$server_a" ] && kill -CONT "$server_a" 2>/dev/null; a11y_cleanup; station_teardown "$tmp"' EXIT

station_display "$tmp" || die "no display"
station_sound "$tmp" A B || die "no sound servers"
server_a=$(station_sound_pid A)

a11y_bus "$tmp/a11y" "$(netns_name A)" || die "no session bus"
a11y_address >/dev/null || die "no accessibility bus"
DBUS_SESSION_BUS_ADDRESS=$A11Y_BUS QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    station_start A "$gomonets" 0 || die "station A did not start"
station_start B "$gomonets" 400 || die "station B did not start"
received=""
until_true 100 eval 'received=$(a11y_labelled Гомонец "Байт получено")' ||
    die "A's received counter cannot be found through its accessibility interface"

boxes() {
    xdotool search --all --onlyvisible --pid "${STATION_APP[A]}" --name '^Гомонец$' \
        2>/dev/null | grep -vx "${STATION_WIN[A]}"
}
box_count() { boxes | grep -c .; }
close_boxes() {
    local box i
    for ((i = 0; i < 5; i++)); do
        for box in $(boxes); do xdotool windowfocus --sync "$box" key Return 2>/dev/null; done
        until_true 10 eval '[ "$(box_count)" = 0 ]' && return 0
    done
    return 1
}
alive() { station_running "${STATION_APP[A]}" || die "station A: the program ended ($1)"; }

# watch WHAT SECONDS: asks A's received counter twice a second for SECONDS; every answer must
# come within the limit. Sets counts (the values read, in order).
watch() {
    local what=$1 i asked ms value slow=0 times=()
    counts=()
    for ((i = 0; i < $2 * 2; i++)); do
        asked=$(date +%s%N)
        value=$(A11Y_TIMEOUT=3 a11y_name "$received")
        ms=$((($(date +%s%N) - asked) / 1000000))
        times+=("$ms")
        counts+=("${value:-none}")
        [ -n "$value" ] && [ $ms -le $answer_limit_ms ] || slow=$((slow + 1))
        sleep 0.5
    done
    echo "$what: A answered in ${times[*]} ms; received ${counts[*]}"
    [ $slow = 0 ] || fail "$what: A's window did not answer within $answer_limit_ms ms $slow time(s)"
}
grows() { [[ ${counts[0]} =~ ^[0-9]+$ ]] && [[ ${counts[-1]} =~ ^[0-9]+$ ]] && [ "${counts[-1]}" -gt "${counts[0]}" ]; }

# --- The first "Старт" with A's server stopped.
station_call B "${addr[B]}" "$channel"
kill -STOP "$server_a"
began=$(date +%s%N)
station_call A "${addr[A]}" "$channel"
until_true 100 eval '[ "$(box_count)" -ge 1 ]' || fail "first Старт, server stopped: no box"
echo "first Старт, server stopped: a box after $((($(date +%s%N) - began) / 1000000)) ms"
watch "first Старт, server stopped" 3
alive "first Старт"
[ "$(box_count)" = 1 ] || fail "first Старт, server stopped: $(box_count) boxes, not one"
grep -q "does not answer" "$tmp/A/app.log" || fail "first Старт: the log does not say the server does not answer"
grep -q "through ALSA's default device" "$tmp/A/app.log" &&
    fail "first Старт: sound through ALSA while its server is stopped"
close_boxes || die "first Старт: A's box does not close"
kill -CONT "$server_a"

# The server goes on: a new "Старт" calls through it.
station_click A "${STATION_START[@]}"
sleep 2
[ "$(box_count)" = 0 ] || fail "server going on: Старт shows a box"
clients=$($(station_on A) pactl list clients 2>/dev/null | grep -c 'application.name = "Гомонец"')
[ "${clients:-0}" -ge 1 ] || fail "server going on: A is not a client of its server"
$(station_on A) pactl list clients 2>/dev/null | grep -q 'ALSA plug-in' &&
    fail "server going on: A reaches its server through ALSA's plug-in"
watch "call" 2
grows || fail "call: A does not count B's datagrams"

# --- A's server stopped during the call.
kill -STOP "$server_a"
watch "server stopped during the call" 5
alive "server stopped during the call"
grows || fail "server stopped during the call: A no longer counts B's datagrams"
station_click A "${STATION_STOP[@]}"
watch "Стоп, server stopped" 1
station_click A "${STATION_START[@]}"
until_true 50 eval '[ "$(box_count)" -ge 1 ]'
watch "Старт again, server stopped" 2
alive "Старт again"
close_boxes || fail "Старт again, server stopped: A's box does not close"

# A logout while the server is still stopped: SIGTERM ends the program, with status 0.
station_click A "${STATION_START[@]}"
until_true 50 eval '[ "$(box_count)" -ge 1 ]'
kill -TERM "${STATION_APP[A]}"
until_true 50 eval '! station_running "${STATION_APP[A]}"' ||
    fail "SIGTERM, server stopped: A still runs 5 s later"
wait "${STATION_APP[A]}" || fail "SIGTERM, server stopped: A ends with status $?"
kill -CONT "$server_a"
station_close "$wmctl" B
station_verdict
