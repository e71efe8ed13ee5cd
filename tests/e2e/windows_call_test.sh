#!/usr/bin/env bash
# A call between a Windows station under Wine and the Linux program, each in a network namespace
# of its own on one bridge, each with its own PulseAudio server: speech played into either
# microphone must come out of the other station's speaker, the datagrams on the wire must be
# 195 bytes with time-to-live 3, and each station's traffic must end within a second of its stop.
# Usage: windows_call_test.sh WINE STATION.EXE GOMONETS CORRELATE [window]   (root only; 77 skips)
# With "window", STATION.EXE is gomonets.exe, driven through its window as a user drives it;
# else the console station, driven by its arguments.
# Prints the mouth-to-ear delay each way and the CPU time of both stations during the talk.
# GOMONETS_WINCALL_NET (10.81.0) is the stations' /24; GOMONETS_WINCALL_PROBE, a command, is run
# as PROBE begin|end NAMESPACE-OF-W WINDOWS-PID LINUX-PID at the talk's start and end;
# GOMONETS_WINCALL_POINTER=away moves the pointer off the window once Старт is clicked (else it
# rests on the button, which Wine's button class then follows on a 10 ms timer of its thread).
set -u
wine=$1 station=$2 gomonets=$3 correlate=$4 mode=${5:-console}
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../support
# shellcheck source=../support/netns.sh
. "$support/netns.sh"
# shellcheck source=../support/station.sh
. "$support/station.sh"
netns_require
station_require wineboot wineserver espeak-ng sox tcpdump
[ -x "$wine" ] && [ -x "$gomonets" ] && [ -x "$correlate" ] ||
    { echo "SKIP: no $wine, $gomonets or $correlate" >&2; exit 77; }

net=${GOMONETS_WINCALL_NET:-10.81.0}
declare -A addr=([W]=$net.1 [L]=$net.2)
probe() { [ -z "${GOMONETS_WINCALL_PROBE:-}" ] || $GOMONETS_WINCALL_PROBE "$1" "$(netns_name W)" "$windows_cpu" "${STATION_APP[L]}"; }
channel=224.5.3.7
port=15382
rate=8000
threshold=0.8 # as in e2e_test.sh: one block lost or of silence brings it below
call_seconds=16

tmp=$(mktemp -d /tmp/gomonets-wincall-XXXXXX)
export WINEPREFIX=$tmp/W/prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
netns_stations "wc$$" W="${addr[W]}/24" L="${addr[L]}/24" || exit 1
teardown() {
    wineserver -k 2>/dev/null
    station_teardown "$tmp"
}
trap teardown EXIT

station_display "$tmp" || die "no display"
speech() { station_speech "$tmp/$1.raw" $rate "$2"; }
speech toL "The quick brown fox jumps over the lazy dog. Seven silver spoons." ||
    die "espeak-ng or sox failed"
speech toW "Nobody knows the trouble I have seen at the harbour" || die "espeak-ng or sox failed"
station_sound "$tmp" W L || die "no sound servers"

# The Windows station's prefix, and its wineserver inside W's namespace: Wine's sockets are made
# by the server, in the server's namespace.
mkdir -p "$tmp/W"
"$support/wine-boot.sh" "$tmp/W/wineboot.log" "$(netns_name W)" ||
    die "wineboot: $(tail -n 5 "$tmp/W/wineboot.log")"

# Beside the Windows window, which opens at the same designed place.
station_start L "$gomonets" "$([ "$mode" = window ] && echo 480)" ||
    die "the Linux station did not start"
station_call L "${addr[L]}" "$channel"

ip netns exec "$(netns_name br)" tcpdump -i br0 -n -l -tt -v udp port $port \
    >"$tmp/dump.txt" 2>"$tmp/dump.err" &
tcpdump=$!
STATION_HELPERS+=("$tcpdump")
until_true 50 grep -qs "listening on" "$tmp/dump.err" || die "tcpdump: $(cat "$tmp/dump.err")"

if [ "$mode" = window ]; then
    $(station_on W) "$wine" "$station" >"$tmp/W/app.log" 2>&1 &
    windows=$!
    STATION_APP[W]=$windows
    until_true 300 eval '[ -n "$(station_window "$windows")" ]' ||
        die "gomonets.exe shows no window: $(cat "$tmp/W/app.log")"
    STATION_WIN[W]=$(station_window "$windows")
    # With no window manager the keys go where the X focus is, which the Linux window took.
    xdotool windowfocus --sync "${STATION_WIN[W]}"
    # Win32's edit boxes take no Ctrl+A: the text is selected from its end to its start.
    for box in "${STATION_EDIT1[*]} ${addr[W]}" "${STATION_COMBO1[*]} $channel"; do
        read -r x y text <<<"$box"
        station_click W "$x" "$y"
        xdotool key --clearmodifiers End shift+Home type --delay 5 "$text"
    done
    station_click W "${STATION_START[@]}"
    [ "${GOMONETS_WINCALL_POINTER:-}" != away ] || xdotool mousemove 1000 400
else
    $(station_on W) "$wine" "$station" "${addr[W]}" "$channel" $call_seconds >"$tmp/W/app.log" 2>&1 &
    windows=$!
    until_true 300 grep -qs '^started' "$tmp/W/app.log" ||
        die "the Windows station did not start: $(cat "$tmp/W/app.log")"
fi
# The click on Старт reaches Wine's window late on a loaded machine: the speech starts once W's
# call is on the wire, so that none of it is spoken before W listens.
until_true 300 grep -qs "${addr[W]//./\\.}\.[0-9]* > ${channel//./\\.}\.$port:" "$tmp/dump.txt" ||
    die "station W sends nothing"
sleep 1.5

cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
windows_cpu=$windows # env, ip netns exec and wine64 each exec the next
record() { # STATION DEVICE FILE
    $(station_on "$1") pacat -r --device="$2" --latency-msec=20 --format=s16le --rate=$rate \
        --channels=1 "$tmp/$3.raw" &
    STATION_HELPERS+=($!)
    echo "$! $(date +%s.%N)" >"$tmp/$3.rec"
}
record W micsink.monitor saidW
record W spk.monitor heardW
record L micsink.monitor saidL
record L spk.monitor heardL
probe begin
ticks0_w=$(cpu "$windows_cpu") ticks0_l=$(cpu "${STATION_APP[L]}") t0=$(date +%s.%N)
sleep 0.3
# The player keeps 200 ms queued: one that the machine's other work starves for longer than its
# queue leaves a gap in the microphone, which shifts the rest of the speech against its start.
play() {
    # shellcheck disable=SC2046 # station_on prints a command line, to be split into its words
    timeout 15 $(station_on "$1") pacat -p --device=micsink --latency-msec=200 --format=s16le \
        --rate=$rate --channels=1 "$tmp/$2.raw"
}
play W toL || fail "the speech could not be played into W's microphone"
sleep 1.5
play L toW || fail "the speech could not be played into L's microphone"
sleep 1.5
ticks1_w=$(cpu "$windows_cpu") ticks1_l=$(cpu "${STATION_APP[L]}") t1=$(date +%s.%N)
probe end
for f in saidW heardW saidL heardL; do read -r pid _ <"$tmp/$f.rec"; kill -INT "$pid"; done

if [ "$mode" = window ]; then
    station_click W "${STATION_STOP[@]}"
else
    until_true 200 grep -qs '^stopped' "$tmp/W/app.log" || fail "the Windows station did not stop"
fi
stopped_w=$(date +%s.%N)
stopped_l=$(date +%s.%N)
station_click L "${STATION_STOP[@]}"
if [ "$mode" = window ]; then
    # Closed as the desktop closes it: a normal end.
    "$wine" taskkill /im "$(basename "$station")" >"$tmp/W/taskkill.log" 2>&1 </dev/null
    until_true 100 eval '! station_running "$windows"' || fail "gomonets.exe does not end when closed"
fi
wait "$windows" || fail "the Windows station ended with status $?: $(cat "$tmp/W/app.log")"
sleep 1.5
kill -INT $tcpdump
wait $tcpdump
# The window's counters are captions, which its own test reads.
[ "$mode" = window ] || grep -q '^sent=[1-9][0-9]* received=[1-9]' "$tmp/W/app.log" ||
    fail "the Windows station's counters: $(cat "$tmp/W/app.log")"

awk -v w="${addr[W]}" -v l="${addr[L]}" -v tw="$stopped_w" -v tl="$stopped_l" \
    -v group="$channel.$port" '
    /^[0-9]/ { time = $1; ttl = ""; if (match($0, /ttl [0-9]+/)) ttl = substr($0, RSTART + 4, RLENGTH - 4); next }
    / > / {
        src = $1; sub(/\.[0-9]+$/, "", src); dst = $3; sub(/:$/, "", dst)
        station = src == w ? "W" : src == l ? "L" : ""
        if (station == "" || dst != group) { print "FAIL: a datagram from " $1 " to " dst; bad++; next }
        if (ttl != 3) { print "FAIL: station " station " sends with time-to-live " ttl; bad++ }
        if ($NF != 195) { print "FAIL: station " station " sends a datagram of " $NF " bytes"; bad++ }
        count[station]++
        late = time - (station == "W" ? tw : tl)
        if (!(station in last) || late > last[station]) last[station] = late
    }
    END {
        for (s in count) {
            printf "station %s sent %d datagrams; the last at %+.3f s from its stop\n", s, count[s], last[s]
            if (last[s] > 1.0) { print "FAIL: station " s " still sends more than a second after its stop"; bad++ }
        }
        for (s in count) seen++
        if (seen != 2) { print "FAIL: not both stations were on the wire"; bad++ }
        exit bad > 0
    }' "$tmp/dump.txt" || failures=$((failures + 1))

value() { sed -n "s/.*$1=\([-0-9.]*\).*/\1/p" <<<"$2"; }
# heard FROM TO SPEECH: the correlation of SPEECH in TO's speaker, and the delay from FROM's
# microphone, from the recorders' start times.
heard() {
    local said heard lag_s lag_h start_s start_h delay
    read -r said <<<"$("$correlate" "$tmp/$3.raw" "$tmp/said$1.raw")"
    read -r heard <<<"$("$correlate" "$tmp/$3.raw" "$tmp/heard$2.raw")"
    read -r _ start_s <"$tmp/said$1.rec"
    read -r _ start_h <"$tmp/heard$2.rec"
    lag_s=$(value lag "$said") lag_h=$(value lag "$heard")
    delay=$(awk -v h="${lag_h:-0}" -v s="${lag_s:-0}" -v th="$start_h" -v ts="$start_s" -v r=$rate \
        'BEGIN { printf "%.0f", ((th + h / r) - (ts + s / r)) * 1000 }')
    echo "$1 -> $2: speech in $2's speaker $(value correlation "$heard") (threshold $threshold), delay $delay ms"
    awk -v c="$(value correlation "$said")" 'BEGIN { exit !(c > 0.99) }' ||
        fail "the speech did not reach $1's microphone as played: $said"
    awk -v c="$(value correlation "$heard")" -v t=$threshold 'BEGIN { exit !(c >= t) }' ||
        fail "$2's speaker does not play $1's speech: $heard"
    awk -v d="$delay" 'BEGIN { exit !(d > 0 && d < 2500) }' || fail "delay of $delay ms from $1 to $2"
}
heard W L toL
heard L W toW
awk -v w0="$ticks0_w" -v w1="$ticks1_w" -v l0="$ticks0_l" -v l1="$ticks1_l" -v t0="$t0" -v t1="$t1" \
    -v hz="$(getconf CLK_TCK)" 'BEGIN {
        printf "CPU during the talk: Windows station under Wine %.1f %%, Linux station %.1f %%\n",
            (w1 - w0) / hz / (t1 - t0) * 100, (l1 - l0) / hz / (t1 - t0) * 100 }'
station_verdict
