#!/usr/bin/env bash
# The real program end to end, driven through its window as a user would: two stations in network
# namespaces on a bridge, one virtual X display with a tray host, a PulseAudio server per station.
# Speech played into A's microphone must come out of B's speaker, both counters must grow, "Стоп"
# must end the traffic, the window must hide in the tray and come back on a click of the icon, and
# once moved, closed and started again it must come back at the same place with the same texts.
# Usage: e2e_test.sh GOMONETS CORRELATE WMCTL
# Exits 77 (skipped) when not root or a tool is missing. With GOMONETS_E2E_SHOT=FILE it also saves
# a picture of station A's window during the call there; with GOMONETS_E2E_KEEP=DIR it leaves the
# recordings, the capture and the logs in DIR.
set -u
gomonets=$1 correlate=$2 wmctl=$3
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../support
# shellcheck source=../support/netns.sh
. "$support/netns.sh"
# shellcheck source=../support/station.sh
. "$support/station.sh"
netns_require
station_require xwininfo import espeak-ng sox tcpdump

# Addresses of this test's own; nothing leaves the namespaces.
declare -A addr=([A]=10.79.0.1 [B]=10.79.0.2)
channel=224.5.3.2
port=15382
rate=8000
# Normalised correlation of the speech with what B plays. GSM 06.10 keeps about 10 dB SNR on
# speech: the utterance through both stations measures 0.96 here, unrelated speech of the same
# voice about 0.10 and B's speaker without speech 0.01. One block lost, or one block of silence
# played, anywhere from a fifth to seven tenths of the way through leaves no lag at which both
# parts line up: it brings the figure to 0.57-0.78 (measured by cutting such a recording).
threshold=0.8

tmp=$(mktemp -d /tmp/gomonets-e2e-XXXXXX)
netns_stations "e2e$$" A="${addr[A]}/24" B="${addr[B]}/24" || exit 1
# Ends the display, tray host, capture and recorders, then the namespaces with all in them.
trap 'station_teardown "$tmp"' EXIT

# The display, and the tray host on it.
station_display "$tmp" || die "no display"

# The speech, and an unrelated utterance for comparison, at the program's rate.
speech() { station_speech "$tmp/$1.raw" $rate "$2"; }
speech speech "The quick brown fox jumps over the lazy dog. Seven silver spoons." ||
    die "espeak-ng or sox failed"
speech other "Nobody knows the trouble I have seen at the harbour" || die "espeak-ng or sox failed"

# A sound server per station, in the station's namespace so that the cleanup takes it along.
station_sound "$tmp" A B || die "no sound servers"

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
station_start A "$gomonets" || die "station A did not start"
station_start B "$gomonets" 450 || die "station B did not start" # beside A

declare -A counter=([sent]=125x25+108+108 [received]=109x21+100+156)
# crop STATION COUNTER NAME: the counter's label as pixels, for comparing renderings.
crop() { import -silent -window "${STATION_WIN[$1]}" -crop "${counter[$2]}" "rgb:$tmp/$1.$2.$3"; }
same() { cmp -s "$tmp/$1.$2.$3" "$tmp/$1.$2.$4"; }
changed() { crop "$1" "$2" "$4" && ! same "$1" "$2" "$3" "$4"; }

for s in A B; do
    for c in sent received; do crop $s $c zero; done
    station_type $s "${STATION_EDIT1[@]}" "${addr[$s]}"
    station_type $s "${STATION_COMBO1[@]}" "$channel"
done

# Everything on the wire, from the bridge.
ip netns exec "$(netns_name br)" tcpdump -i br0 -n -l -tt -v udp port $port \
    >"$tmp/dump.txt" 2>"$tmp/dump.err" &
tcpdump=$!
STATION_HELPERS+=("$tcpdump")
until_true 50 grep -qs "listening on" "$tmp/dump.err" || die "tcpdump: $(cat "$tmp/dump.err")"

for s in A B; do station_click $s "${STATION_START[@]}"; done
for s in A B; do
    for c in sent received; do
        until_true 50 changed $s $c zero early || fail "station $s: the $c counter stays at 0"
    done
done

# Playback holds the first blocks back; let both streams settle before the speech.
sleep 1.5
$(station_on B) pacat -r --device=spk.monitor --latency-msec=20 --format=s16le --rate=$rate --channels=1 \
    "$tmp/heard.raw" &
recorder_b=$!
started_b=$(date +%s.%N)
$(station_on A) pacat -r --device=micsink.monitor --latency-msec=20 --format=s16le --rate=$rate \
    --channels=1 "$tmp/said.raw" &
recorder_a=$!
started_a=$(date +%s.%N)
STATION_HELPERS+=("$recorder_a" "$recorder_b")
sleep 0.3
# shellcheck disable=SC2046 # station_on prints a command line, to be split into its words
timeout 15 $(station_on A) pacat -p --device=micsink --latency-msec=20 --format=s16le --rate=$rate \
    --channels=1 "$tmp/speech.raw" || fail "the speech could not be played into A's microphone"
[ -n "${GOMONETS_E2E_SHOT:-}" ] && import -silent -window "${STATION_WIN[A]}" "$GOMONETS_E2E_SHOT"
sleep 1.5
kill -INT "$recorder_a" "$recorder_b"
wait "$recorder_a" "$recorder_b"
for s in A B; do
    for c in sent received; do
        changed $s $c early late || fail "station $s: the $c counter stopped growing during the call"
    done
done

# "Стоп" on both; each station's traffic must end within a second of its click.
declare -A stopped
for s in A B; do
    stopped[$s]=$(date +%s.%N)
    station_click $s "${STATION_STOP[@]}"
done
sleep 2
for s in A B; do for c in sent received; do crop $s $c stopped; done; done
sleep 0.5
for s in A B; do
    for c in sent received; do
        changed $s $c stopped after && fail "station $s: the $c counter still grows after Стоп"
    done
done
kill -INT $tcpdump
wait $tcpdump

# Each datagram is two lines with -v: "TIME IP (... ttl T, ...)", then "SRC.PORT > DST.PORT: UDP, length N".
awk -v a="${addr[A]}" -v b="${addr[B]}" -v ta="${stopped[A]}" -v tb="${stopped[B]}" \
    -v group="$channel.$port" '
    /^[0-9]/ { time = $1; ttl = ""; if (match($0, /ttl [0-9]+/)) ttl = substr($0, RSTART + 4, RLENGTH - 4); next }
    / > / {
        src = $1; sub(/\.[0-9]+$/, "", src); dst = $3; sub(/:$/, "", dst)
        station = src == a ? "A" : src == b ? "B" : ""
        if (station == "" || dst != group) { print "FAIL: a datagram from " $1 " to " dst; bad++; next }
        if (ttl != 3) { print "FAIL: station " station " sends with time-to-live " ttl; bad++ }
        count[station]++
        if (!((station, $NF) in size)) { size[station, $NF] = 1; sizes[station] = sizes[station] " " $NF }
        late = time - (station == "A" ? ta : tb)
        if (!(station in last) || late > last[station]) last[station] = late
    }
    END {
        for (s in count) {
            printf "station %s sent %d datagrams, payload sizes:%s; the last at %+.3f s from its Стоп\n", s, count[s], sizes[s], last[s]
            if (last[s] > 1.0) { print "FAIL: station " s " still sends more than a second after Стоп"; bad++ }
        }
        for (s in count) seen++
        if (seen != 2) { print "FAIL: not both stations were on the wire"; bad++ }
        exit bad > 0
    }' "$tmp/dump.txt" || failures=$((failures + 1))

# What B played against what A heard: correlation, and the delay from A's microphone to B's
# speaker (the recorders' start times are known to a few milliseconds).
read -r heard <<<"$("$correlate" "$tmp/speech.raw" "$tmp/heard.raw")"
read -r said <<<"$("$correlate" "$tmp/speech.raw" "$tmp/said.raw")"
read -r other <<<"$("$correlate" "$tmp/other.raw" "$tmp/heard.raw")"
value() { sed -n "s/.*$1=\([-0-9.]*\).*/\1/p" <<<"$2"; }
lag_heard=$(value lag "$heard") lag_said=$(value lag "$said")
lag_heard=${lag_heard:-0} lag_said=${lag_said:-0}
head -c $((lag_heard * 2)) "$tmp/heard.raw" >"$tmp/before.raw"
read -r silence <<<"$("$correlate" "$tmp/speech.raw" "$tmp/before.raw")"
delay=$(awk -v h="$lag_heard" -v s="$lag_said" -v th="$started_b" -v ts="$started_a" -v r=$rate \
    'BEGIN { printf "%.0f", ((th + h / r) - (ts + s / r)) * 1000 }')
echo "speech in B's speaker: $(value correlation "$heard") (threshold $threshold), delay ${delay} ms"
echo "controls: unrelated speech $(value correlation "$other"), B's speaker before the speech $(value correlation "$silence")"
awk -v c="$(value correlation "$said")" 'BEGIN { exit !(c > 0.99) }' ||
    fail "the speech did not reach A's microphone as played: $said"
awk -v c="$(value correlation "$heard")" -v t=$threshold 'BEGIN { exit !(c >= t) }' ||
    fail "B's speaker does not play A's speech: $heard"
awk -v c="$(value correlation "$other")" -v d="$(value correlation "$silence")" -v t=$threshold \
    'BEGIN { exit !(c < t && d < t) }' || fail "the comparison tells nothing: controls reach $threshold"
awk -v d="$delay" 'BEGIN { exit !(d > 0 && d < 2500) }' || fail "delay of ${delay} ms"

# Minimised, the window hides in the tray; a click on the icon brings it back.
"$wmctl" iconify "${STATION_WIN[A]}" || die "wmctl iconify failed"
until_true 30 eval '! viewable "${STATION_WIN[A]}"' || fail "minimised, the window is still shown"
icon=$(xdotool search --onlyvisible --pid "${STATION_APP[A]}" 2>/dev/null |
    grep -vx "${STATION_WIN[A]}" | head -n 1)
if [ -z "$icon" ]; then
    fail "no tray icon of station A: $(cat "$tmp/trayer.log")"
else
    # Back from the tray the window is a new one of the display's.
    back() { [ -n "$(station_window "${STATION_APP[A]}")" ]; }
    for _ in 1 2 3; do
        xdotool mousemove --window "$icon" 8 8 click 1
        until_true 10 back && break
    done
    back || fail "a click on the tray icon does not bring the window back"
    STATION_WIN[A]=$(station_window "${STATION_APP[A]}")
fi

# The settings: moved, closed and started again, the window comes back at the same place with the
# same texts.
declare -A box=([address]=121x21+64+28 [channel]=121x21+64+68)
place() { xwininfo -id "${STATION_WIN[$1]}" | awk '/Absolute upper-left/ { printf "%s%s", sep, $NF; sep = "," }'; }
text() { import -silent -window "${STATION_WIN[$1]}" -crop "${box[$2]}" "rgb:$tmp/$1.$2.$3"; }
xdotool windowmove "${STATION_WIN[A]}" 150 420
until_true 20 eval '[ "$(place A)" = 150,420 ]' || fail "the window does not move: at $(place A)"
for t in address channel; do text A $t before; done
for s in A B; do station_close "$wmctl" $s; done
station_start A "$gomonets" || die "station A did not start again"
[ "$(place A)" = 150,420 ] || fail "started again, the window is at $(place A), not 150,420"
for t in address channel; do
    text A $t after
    cmp -s "$tmp/A.$t.before" "$tmp/A.$t.after" ||
        fail "started again, the window does not show the $t it had; gomonets.INI: $(cat "$tmp/A/config/gomonets.INI" 2>&1)"
done
station_close "$wmctl" A

station_verdict
