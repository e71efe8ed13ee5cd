#!/usr/bin/env bash
# A call over an impaired link: station A talks to station B while A's link loses, delays,
# reorders or is cut, then works again. What B hears of A's speech and the mouth-to-ear delay
# are measured second by second through the fault and after it: speech must be heard, the delay
# must come back to what it was before the fault within a few seconds of its end and stay there,
# neither program may show a box or stall, and B's received counter must hold exactly the bytes
# of the datagrams that B read.
# Usage: impair_test.sh GOMONETS CORRELATE WMCTL READ_TALLY MODE
#   MODE loss     5 % of A's datagrams lost on the way to B (nftables at B)
#        jitter   A's link delayed 100 ms ± 50 ms each way (wirefilter)
#        reorder  A's link delayed 130 ms ± 130 ms without keeping the order, so that adjacent
#                 datagrams overtake each other (wirefilter -N)
#        partition  A and B cut off from each other for 3 s
# GOMONETS_IMPAIR_SECONDS sets how long the loss, jitter or reordering lasts (default 12; 60 for
# the full length). Exits 77 (skipped) when not root or a tool is missing. With
# GOMONETS_E2E_KEEP=DIR it leaves the recordings and logs in DIR.
set -u
gomonets=$1 correlate=$2 wmctl=$3 tally=$4 mode=$5
seconds=${GOMONETS_IMPAIR_SECONDS:-12}
[ "$mode" = partition ] && seconds=3
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../support
# shellcheck source=../support/netns.sh
. "$support/netns.sh"
# shellcheck source=../support/station.sh
. "$support/station.sh"
# shellcheck source=../support/a11y.sh
. "$support/a11y.sh"
# shellcheck source=../support/impair.sh
. "$support/impair.sh"
netns_require
station_require espeak-ng sox tcpdump
a11y_require
impair_require

declare -A addr=([A]=10.83.0.1 [B]=10.83.0.2)
channel=224.5.3.83
rate=8000
before=6 after=12
talk_seconds=$((before + seconds + after + 2))
# What the design buffers from mouth to ear is 600 ms (a capture buffer of 120 ms and the hold-back
# of four, 480 ms); the output device adds about 25 ms (BENCHMARKS.md).
design_ms=600 baseline_slack_ms=120
# After the fault the delay is that of before it, within a block and a half of jitter of the
# sound servers' periods and the link.
back_within_s=5 back_slack_ms=60
# A stretch of 2 s of A's speech at B: 0.96 over a clean link. How much of it a fault may take:
# every lost or late block is 120 ms of silence or a click in the stretch, and a queue held back
# again after a loss as much once more.
case $mode in
loss) during_least=0.5 ;;
jitter) during_least=0.8 ;;
reorder) during_least=0.4 ;;
partition) during_least=-1 ;;
*) echo "impair_test.sh: no mode $mode" >&2; exit 2 ;;
esac
after_least=0.8

tmp=$(mktemp -d /tmp/gomonets-impair-XXXXXX)
netns_stations "imp$$" A="${addr[A]}/24" B="${addr[B]}/24" || exit 1
trap 'impair_cleanup; a11y_cleanup; station_teardown "$tmp"' EXIT

station_talk "$tmp/talk.raw" $rate $talk_seconds 0 || die "espeak-ng or sox failed"

case $mode in
jitter) impair_path A "$tmp/path" -d 100+50 || die "no impaired path" ;;
reorder) impair_path A "$tmp/path" -d 130+130 -N || die "no impaired path" ;;
esac

station_display "$tmp" || die "no display"
# One server for both: A's microphone and B's speaker are the two channels of one sink, so that
# one recording holds what A said and what B played on one clock, and the delay comes to the
# sample.
station_shared_sound "$tmp" "A B" spkA micB air:2 || die "no sound server"
remap() { $(station_on A) pactl load-module "$@" >/dev/null || die "pactl load-module $1 failed"; }
remap module-remap-sink sink_name=mouthA master=air channels=1 master_channel_map=front-left \
    channel_map=mono remix=no
remap module-remap-source source_name=micA master=air.monitor channels=1 \
    master_channel_map=front-left channel_map=mono remix=no
remap module-remap-sink sink_name=earB master=air channels=1 master_channel_map=front-right \
    channel_map=mono remix=no
STATION_SOURCE[A]=micA STATION_SINK[A]=spkA
STATION_SOURCE[B]=micB.monitor STATION_SINK[B]=earB

a11y_bus "$tmp/a11y" "$(netns_name B)" || die "no session bus"
station_start A "$gomonets" 0 || die "station A did not start"
# The program reads a datagram into 2048 bytes; its sockets layer reads ahead into more.
DBUS_SESSION_BUS_ADDRESS=$A11Y_BUS QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LD_PRELOAD=$tally \
    READ_TALLY=$tmp/B/tally READ_TALLY_LONGEST=2048 \
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
    station_start B "$gomonets" 320 || die "station B did not start"
# A's datagrams as they reach B's interface, before B's own filter: their IP ids tell the order
# in which A sent them.
ip netns exec "$(netns_name B)" tcpdump -i vB -nn -v -l -tt "udp and src host ${addr[A]}" \
    >"$tmp/wire.txt" 2>"$tmp/wire.err" &
wire=$!
STATION_HELPERS+=("$wire")
until_true 50 grep -qs "listening on" "$tmp/wire.err" || die "tcpdump: $(cat "$tmp/wire.err")"
for s in B A; do station_call $s "${addr[$s]}" "$channel"; done
received=""
until_true 100 eval 'received=$(a11y_labelled Гомонец "Байт получено")' ||
    die "B's received counter cannot be found through its accessibility interface"
counter() { a11y_name "$received"; }
# The hold-back of the first datagrams, and the sound server's streams, settle first.
sleep 3

$(station_on A) pacat -r --device=air.monitor --latency-msec=20 --format=s16le --rate=$rate \
    --channels=2 "$tmp/air.raw" &
recorder=$!
STATION_HELPERS+=("$recorder")
sleep 0.3
$(station_on A) pacat -p --device=mouthA --latency-msec=20 --format=s16le --rate=$rate \
    --channels=1 "$tmp/talk.raw" &
talker=$!
STATION_HELPERS+=("$talker")
start=$(date +%s.%N)
since() { awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { printf "%.2f", n - s }'; }
sleep $before

fault_from=$(since)
case $mode in
loss) impair_drop B "${addr[A]}" 5 ;;
jitter | reorder) impair_on A ;;
partition) impair_drop B "${addr[A]}" 100 && impair_drop A "${addr[B]}" 100 ;;
esac || die "the fault could not be made"
# No stall: the window answers a reader during the fault.
answers=()
tick=$(date +%s%N)
for ((i = 1; i <= seconds; i++)); do
    # On the seconds from the fault's start, however long a reading took.
    rest=$((tick + i * 1000000000 - $(date +%s%N)))
    [ $rest -gt 0 ] && sleep "$(printf '%d.%09d' $((rest / 1000000000)) $((rest % 1000000000)))"
    asked=$(date +%s%N)
    value=$(counter)
    answers+=("$((($(date +%s%N) - asked) / 1000000)):${value:-none}")
done
case $mode in
loss) impair_undrop B ;;
jitter | reorder) impair_off A ;;
partition) impair_undrop B && impair_undrop A ;;
esac
fault_to=$(since)
echo "fault ($mode) from $fault_from s to $fault_to s of the talk;" \
    "B's window answered a reader in (ms:counter) ${answers[*]}"
for a in "${answers[@]}"; do
    [ "${a%%:*}" -le 1000 ] && [[ ${a#*:} =~ ^[0-9]+$ ]] || fail "B's window did not answer in time: $a"
done

wait $talker || fail "the talk could not be played into A's microphone"
sleep 1.5
kill -INT $recorder
wait $recorder
for s in A B; do
    station_running "${STATION_APP[$s]}" || die "station $s's program ended during the call"
    boxes=$(xdotool search --all --onlyvisible --pid "${STATION_APP[$s]}" --name '^Гомонец$' | wc -l)
    [ "$boxes" = 1 ] || fail "station $s shows $((boxes - 1)) box(es)"
done

# Стоп on both, then every datagram read is counted.
for s in A B; do station_click $s "${STATION_STOP[@]}"; done
sleep 1
read -r whole whole_bytes cut _ last_read < <(od -An -t u8 -w40 "$tmp/B/tally")
shown=$(counter)
echo "B read $whole datagrams ($whole_bytes bytes, $cut cut short); its counter shows $shown"
# What the sockets layer had read ahead of the window when Стоп closed the socket is dropped with
# it, as Windows drops what waits at a close: at most the last read's datagrams.
[ "$shown" -le "$whole_bytes" ] && [ $((whole_bytes - shown)) -le "$last_read" ] ||
    fail "B's received counter shows $shown, but B read $whole_bytes bytes in whole datagrams" \
        "(the last read $last_read)"

# A's datagrams on B's wire: how many, how many came before one sent earlier.
kill -INT $wire 2>/dev/null
wait $wire 2>/dev/null
read -r arrived overtaken <<<"$(awk 'match($0, / id [0-9]+,/) {
        id = substr($0, RSTART + 4, RLENGTH - 5) + 0; n++
        if (n > 1 && id < last && last - id < 30000) back++
        last = id }
    END { printf "%d %d\n", n, back }' "$tmp/wire.txt")"
echo "A's datagrams at B's interface: $arrived, of which $overtaken arrived behind a later one"
[ "$mode" != reorder ] || [ "$overtaken" -gt 0 ] || fail "no datagram was reordered"

# The delay second by second: each 2 s of A's microphone (the left channel) found in B's speaker
# (the right) within 2.5 s after.
sox -t raw -r $rate -e signed -b 16 -c 2 "$tmp/air.raw" -t raw "$tmp/said.raw" remix 1 &&
    sox -t raw -r $rate -e signed -b 16 -c 2 "$tmp/air.raw" -t raw "$tmp/heard.raw" remix 2 ||
    die "sox could not split the recording"
value() { sed -n "s/.*$1=\([-0-9.]*\).*/\1/p" <<<"$2"; }
# The recording began 0.3 s before the talk.
lead=$((rate * 3 / 10))
: >"$tmp/delays"
for ((t = 0; t + 5 <= talk_seconds; t++)); do
    tail -c +$(((lead + t * rate) * 2 + 1)) "$tmp/said.raw" | head -c $((2 * rate * 2)) >"$tmp/piece.raw"
    tail -c +$(((lead + t * rate) * 2 + 1)) "$tmp/heard.raw" | head -c $((9 * rate / 2 * 2)) >"$tmp/stretch.raw"
    r=$("$correlate" "$tmp/piece.raw" "$tmp/stretch.raw" 0 $((5 * rate / 2)))
    echo "$t $(awk -v l="$(value lag "$r")" -v r=$rate 'BEGIN { printf "%.0f", l / r * 1000 }') $(value correlation "$r")" \
        >>"$tmp/delays"
done
echo "A's speech at B, second by second (s: delay ms/correlation):" \
    "$(awk '{ printf "%s%d:%d/%.2f", (NR > 1 ? " " : ""), $1, $2, $3 }' "$tmp/delays")"
# summary FROM TO: "median-delay min max median-correlation least-correlation" of the windows
# that start from FROM to TO seconds (whole windows within the stretch).
summary() {
    awk -v a="$1" -v b="$2" '$1 >= a && $1 + 2 <= b' "$tmp/delays" >"$tmp/stretch.delays"
    [ -s "$tmp/stretch.delays" ] || { echo "- - - - -"; return 0; }
    echo "$(sort -k2,2n "$tmp/stretch.delays" | awk '{ d[NR] = $2 } END { print d[int((NR + 1) / 2)], d[1], d[NR] }')" \
        "$(sort -k3,3g "$tmp/stretch.delays" | awk '{ c[NR] = $3 } END { printf "%.2f %.2f", c[int((NR + 1) / 2)], c[1] }')"
}
f0=${fault_from%.*} f1=$(awk -v t="$fault_to" 'BEGIN { printf "%d", t + 0.999 }')
read -r b_med b_min b_max b_corr _ <<<"$(summary 0 "$f0")"
read -r d_med d_min d_max d_corr d_least <<<"$(summary "$f0" "$f1")"
read -r a_med a_min a_max a_corr a_least <<<"$(summary $((f1 + back_within_s)) $((talk_seconds - 1)))"
echo "figures ($mode, $seconds s): delay before $b_med ms ($b_min..$b_max), correlation $b_corr;" \
    "during $d_med ms ($d_min..$d_max), correlation $d_corr (least $d_least);" \
    "from ${back_within_s} s after $a_med ms ($a_min..$a_max), correlation $a_corr (least $a_least)"
[ "$b_med" != - ] && [ "${b_med#-}" -ge $((design_ms - baseline_slack_ms)) ] &&
    [ "$b_med" -le $((design_ms + baseline_slack_ms)) ] ||
    fail "the delay before the fault is $b_med ms, not near the design's $design_ms"
awk -v c="$d_corr" -v t=$during_least 'BEGIN { exit !(c >= t) }' ||
    fail "A's speech at B during the fault correlates $d_corr (at least $during_least wanted)"
awk -v c="$a_least" -v t=$after_least 'BEGIN { exit !(c >= t) }' ||
    fail "A's speech at B after the fault correlates $a_least at worst (at least $after_least wanted)"
[ "$a_min" != - ] && [ $((b_med - a_min)) -le $back_slack_ms ] &&
    [ $((a_max - b_med)) -le $back_slack_ms ] ||
    fail "from $back_within_s s after the fault the delay is $a_min..$a_max ms, not back to $b_med ms"

# Closing each window ends its program cleanly.
for s in A B; do station_close "$wmctl" $s; done

station_verdict
