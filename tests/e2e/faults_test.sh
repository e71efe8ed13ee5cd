#!/usr/bin/env bash
# Faults during a call of the real program, three stations in network namespaces on a virtual
# display (root only):
# - A's sound server is killed: A shows the device error of each failed component in one box of
#   its own ("WaveInAddBuffer ..." for capture, "WaveOut-Write ..." for playback), not a box per
#   sender (B and C are two) or per block; B and C show none; A goes on running, "Стоп" ends its
#   traffic, "Старт" while the server is away shows one box ("WaveOutOpen ..."), and once the
#   server is back a new "Старт" carries speech both ways. Lost once more, and "Старт" pressed
#   again without "Стоп": the stations that went on talking are heard again.
# - A's interface goes down for two seconds and up again: no box, no crash, A's datagrams are on
#   the wire again and speech goes both ways.
# A's boxes are counted as the user sees them (xdotool) and read as a screen reader reads them
# (AT-SPI).
# Usage: faults_test.sh GOMONETS CORRELATE WMCTL
# Exits 77 (skipped) when not root or a tool is missing. With GOMONETS_E2E_KEEP=DIR it leaves the
# recordings and the logs in DIR.
set -u
gomonets=$1 correlate=$2 wmctl=$3
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../support
# shellcheck source=../support/netns.sh
. "$support/netns.sh"
# shellcheck source=../support/station.sh
. "$support/station.sh"
# shellcheck source=../support/a11y.sh
. "$support/a11y.sh"
netns_require
station_require xwininfo import espeak-ng sox tcpdump
a11y_require

stations=(A B C)
declare -A addr=([A]=10.85.0.1 [B]=10.85.0.2 [C]=10.85.0.3)
channel=224.5.3.2
port=15382
rate=8000
# One voice through both stations measures 0.96; a block lost or silent partway through brings it
# below 0.8 (see e2e_test.sh).
threshold=0.8
lost=" A suitable driver is not available to provide valid format selections."
declare -A expected=([capture]="WaveInAddBuffer$lost" [playback]="WaveOut-Write$lost"
    [open]="WaveOutOpen The specified resource does not exist.")

tmp=$(mktemp -d /tmp/gomonets-faults-XXXXXX)
netns_stations "faults$$" A="${addr[A]}/24" B="${addr[B]}/24" C="${addr[C]}/24" || exit 1
trap 'a11y_cleanup; station_teardown "$tmp"' EXIT

speech() { station_speech "$tmp/$1.raw" $rate "$2"; }
speech fromA "The quick brown fox jumps over the lazy dog." || die "espeak-ng or sox failed"
speech fromB "Seven silver spoons lie on the kitchen table." || die "espeak-ng or sox failed"

station_display "$tmp" || die "no display"
station_sound "$tmp" "${stations[@]}" || die "no sound servers"

box_size() {
    xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }'
}
close_box() {
    local w h
    read -r w h <<<"$(box_size "$1")"
    xdotool mousemove --window "$1" $((w - 50)) $((h - 24)) click 1
}
# The messages of A's boxes, one a line: the label (ATSPI_ROLE_LABEL) of each alert window
# (ATSPI_ROLE_ALERT) of the only program on the bus.
role() {
    a11y_call "$1" org.a11y.atspi.Accessible.GetRole | sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
}
box_texts() {
    local app window child
    for app in $(a11y_children "org.a11y.atspi.Registry|/org/a11y/atspi/accessible/root"); do
        for window in $(a11y_children "$app"); do
            [ "$(role "$window")" = 2 ] || continue
            for child in $(a11y_children "$window"); do
                [ "$(role "$child")" = 29 ] && a11y_name "$child"
            done
        done
    done
}

a11y_bus "$tmp/a11y" "$(netns_name A)" || die "no session bus"
a11y_address >/dev/null || die "no accessibility bus"
DBUS_SESSION_BUS_ADDRESS=$A11Y_BUS QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    station_start A "$gomonets" 0 || die "station A did not start"
station_start C "$gomonets" 260 || die "station C did not start"
station_start B "$gomonets" 700 || die "station B did not start"
# The boxes of station S: its windows titled as the main window, but for the main window itself.
boxes() {
    xdotool search --all --onlyvisible --pid "${STATION_APP[$1]}" --name '^Гомонец$' \
        2>/dev/null | grep -vx "${STATION_WIN[$1]}"
}
box_count() { boxes "$1" | grep -c .; }
alive() { station_running "${STATION_APP[$1]}" || die "station $1: the program ended"; }
declare -A counter=([sent]=125x25+108+108 [received]=109x21+100+156)
crop() { import -silent -window "${STATION_WIN[$1]}" -crop "${counter[$2]}" "rgb:$tmp/$1.$2.$3"; }
same() { cmp -s "$tmp/$1.$2.$3" "$tmp/$1.$2.$4"; }

# expect_boxes WHAT SETTLE KIND...: station A shows the box of each KIND's message once, and no
# other box in the SETTLE seconds after they came; then they are closed.
expect_boxes() {
    local what=$1 settle=$2 want since kind box i texts expected_texts
    shift 2
    want=$#
    since=$(date +%s.%N)
    if until_true 80 eval '[ "$(box_count A)" -ge $want ]'; then
        awk -v s="$since" -v t="$(date +%s.%N)" \
            'BEGIN { printf "'"$what"': A shows its boxes within %.0f ms\n", (t - s) * 1000 }'
    fi
    sleep "$settle"
    alive A
    [ "$(box_count A)" = $want ] || fail "$what: A shows $(box_count A) boxes, not $want"
    texts=$(box_texts | sort)
    expected_texts=$(for kind in "$@"; do echo "${expected[$kind]}"; done | sort)
    [ "$texts" = "$expected_texts" ] ||
        fail "$what: A's boxes say"$'\n'"${texts:-(nothing)}"$'\n'"instead of"$'\n'"$expected_texts"
    # A box shown while another was open blocks that one until it is closed itself.
    for ((i = 0; i < 5; i++)); do
        for box in $(boxes A); do close_box "$box"; done
        until_true 5 eval '[ "$(box_count A)" = 0 ]' && break
    done
    [ "$(box_count A)" = 0 ] || die "$what: A's boxes do not close"
}

# talk NAME: speech into A's microphone, then other speech into B's; each must come out of the
# other station's speaker.
talk() {
    local s from to recorders=() r
    for s in A B; do
        $(station_on $s) pacat -r --device=spk.monitor --latency-msec=20 --format=s16le \
            --rate=$rate --channels=1 "$tmp/$1.heard$s.raw" &
        recorders+=($!)
    done
    STATION_HELPERS+=("${recorders[@]}")
    sleep 0.3
    for s in A B; do
        # 200 ms queued: a player starved for longer than its queue leaves a gap in the
        # microphone, and the speech after the gap no longer lines up with the speech before it.
        # shellcheck disable=SC2046 # station_on prints a command line, to be split into its words
        timeout 10 $(station_on "$s") pacat -p --device=micsink --latency-msec=200 --format=s16le \
            --rate=$rate --channels=1 "$tmp/from$s.raw" ||
            fail "$1: speech could not be played into $s's microphone"
        sleep 0.5
    done
    sleep 1
    kill -INT "${recorders[@]}"
    wait "${recorders[@]}"
    for s in "A B" "B A"; do
        read -r from to <<<"$s"
        r=$("$correlate" "$tmp/from$from.raw" "$tmp/$1.heard$to.raw")
        echo "$1: $from's speech in $to's speaker: $r (threshold $threshold)"
        awk -v c="$(sed -n 's/.*correlation=\([-0-9.]*\).*/\1/p' <<<"$r")" -v t=$threshold \
            'BEGIN { exit !(c >= t) }' || fail "$1: $to does not play $from's speech"
    done
}

# B and C talk on and on, so that A plays each in a component of its own (a station plays only
# those who talk): B's speech into both microphones, over and over, in the background.
chatter() {
    local s
    for s in B C; do
        (for _ in 1 2; do
            $(station_on "$s") pacat -p --device=micsink --latency-msec=20 --format=s16le \
                --rate="$rate" --channels=1 "$tmp/fromB.raw" || break
        done) </dev/null >/dev/null 2>&1 &
        STATION_HELPERS+=($!)
        CHATTER+=($!)
    done
    sleep 1.5
}
# Ends the chatter before speech is measured.
quiet() {
    local pid
    for pid in "${CHATTER[@]}"; do pkill -P "$pid" 2>/dev/null; kill "$pid" 2>/dev/null; done
    for pid in "${CHATTER[@]}"; do wait "$pid" 2>/dev/null; done
    CHATTER=()
    sleep 1.5
}
CHATTER=()

for s in "${stations[@]}"; do station_call "$s" "${addr[$s]}" "$channel"; done
sleep 2

# --- A's sound server disappears during the call, while B and C talk.
chatter
kill -KILL "$(station_sound_pid A)"
# Long enough for A's own stream to be dropped as silent and for any later box to come.
expect_boxes "server lost" 2.5 capture playback
for s in B C; do
    [ "$(box_count $s)" = 0 ] || fail "server lost: $s shows a box"
done

# The program stays usable: it goes on reading the others' datagrams, and "Стоп" ends that and
# shows nothing.
crop A received lost
sleep 0.5
crop A received still
same A received lost still && fail "server lost: A no longer reads datagrams"
station_click A "${STATION_STOP[@]}"
sleep 0.5
crop A received stopped
sleep 1
crop A received later
alive A
same A received stopped later || fail "server lost: A still receives after Стоп"
[ "$(box_count A)" = 0 ] || fail "server lost: Стоп shows a box"

# While the server is away, "Старт" tells so once.
station_click A "${STATION_START[@]}"
expect_boxes "server away" 1 open

# The server is back: a new "Старт" works.
ip netns exec "$(netns_name A)" bash "$support/pulse-server.sh" start "${STATION_PULSE[A]}" \
    >/dev/null 2>"$tmp/A/pulse.err" || die "station A: sound server: $(cat "$tmp/A/pulse.err")"
station_click A "${STATION_START[@]}"
sleep 1.5
[ "$(box_count A)" = 0 ] || fail "server back: Старт shows a box"
quiet
talk server

# --- Lost again and back, and this time "Старт" without "Стоп": B and C never paused, and they
# must be heard again all the same.
chatter
kill -KILL "$(station_sound_pid A)"
expect_boxes "server lost again" 2.5 capture playback
ip netns exec "$(netns_name A)" bash "$support/pulse-server.sh" start "${STATION_PULSE[A]}" \
    >/dev/null 2>"$tmp/A/pulse.err" || die "station A: sound server: $(cat "$tmp/A/pulse.err")"
station_click A "${STATION_START[@]}"
sleep 1.5
[ "$(box_count A)" = 0 ] || fail "server back, Старт without Стоп: Старт shows a box"
quiet
talk restarted

# --- A's interface goes down for two seconds during the call.
ip netns exec "$(netns_name br)" tcpdump -i br0 -n -l -tt src host "${addr[A]}" and udp port $port \
    >"$tmp/dump.txt" 2>"$tmp/dump.err" &
tcpdump=$!
STATION_HELPERS+=("$tcpdump")
until_true 50 grep -qs "listening on" "$tmp/dump.err" || die "tcpdump: $(cat "$tmp/dump.err")"
ip -n "$(netns_name A)" link set vA down
down=$(date +%s.%N)
ip -n "$(netns_name A)" -4 -o addr show dev vA | grep -q "${addr[A]}/24" ||
    fail "link down: vA has lost its address, the test tests something else"
sleep 2
up=$(date +%s.%N)
ip -n "$(netns_name A)" link set vA up
after_up() { awk -v t="$up" '$1 > t { found = 1 } END { exit !found }' "$tmp/dump.txt"; }
until_true 50 after_up || fail "link up: A's datagrams are not on the wire again"
awk -v d="$down" -v u="$up" '
    $1 > d + 0.1 && $1 < u { during++ }
    $1 > u && first == "" { first = $1 }
    END {
        printf "link: %d datagrams of A while down, the first again %s after up\n", during,
            first == "" ? "never" : sprintf("%.0f ms", (first - u) * 1000)
        exit during > 0
    }' "$tmp/dump.txt" || fail "link down: A's datagrams still reach the bridge"
sleep 1.5
for s in "${stations[@]}"; do
    alive "$s"
    [ "$(box_count "$s")" = 0 ] || fail "link down and up: $s shows a box"
done
talk link

# Closing each window ends its program cleanly.
for s in "${stations[@]}"; do station_close "$wmctl" "$s"; done

station_verdict
