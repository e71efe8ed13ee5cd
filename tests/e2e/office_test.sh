#!/usr/bin/env bash
# A station on a crowded channel: 120 senders of silence and 8 of a quiet room's floor (-60 dBFS)
# from another host; after they have run for a while, one talker starts, last of all. The station
# must play the talker at once: its whole talk and its first syllables found in what the station
# plays, with no more delay than a station's hold-back and its sound server add. Then the same with
# a churner among them, a sender that sends from a new port 100 times a second.
# Usage: office_test.sh GOMONETS CORRELATE WMCTL OFFICE
# Exits 77 (skipped) when not root or a tool is missing; with GOMONETS_E2E_KEEP=DIR it leaves the
# recording, the voices and the logs in DIR.
set -u
gomonets=$1 correlate=$2 wmctl=$3 office=$4
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../support
# shellcheck source=tests/support/netns.sh
. "$support/netns.sh"
# shellcheck source=tests/support/station.sh
. "$support/station.sh"
netns_require
station_require espeak-ng sox

# Addresses of this test's own; nothing leaves the namespaces.
declare -A addr=([S]=10.63.0.1 [T]=10.63.0.2)
channel=224.5.3.63
port=15382
rate=8000
# One voice through GSM 06.10 and a station's playback measures about 0.96; a lost or silenced
# block in the middle of the talk brings it well under 0.8 (see e2e_test.sh), a talker not played
# to near 0.
threshold=0.9
first_threshold=0.8 # the first two seconds alone: the first syllables, not a late start
talk_from=8 talk_to=16 # seconds of the office's run: the others alone, then the talker too
most_delay=1000        # ms from a datagram's send to its sound: 480 held back, the rest the sink's

tmp=$(mktemp -d /tmp/gomonets-office-XXXXXX)
netns_stations "of$$" S="${addr[S]}/24" T="${addr[T]}/24" || exit 1
trap 'station_teardown "$tmp"' EXIT

station_talk "$tmp/speech.raw" $rate 30 5 || die "espeak-ng or sox failed"
station_display "$tmp" || die "no display"
station_sound "$tmp" S || die "no sound server"
station_start S "$gomonets" || die "the station did not start"
station_call S "${addr[S]}" $channel
sleep 2

$(station_on S) pacat -r --device=spk.monitor --latency-msec=20 --format=s16le --rate=$rate \
    --channels=1 "$tmp/heard.raw" &
recorder=$!
STATION_HELPERS+=("$recorder")
sleep 0.3

value() { sed -n "s/.*$1=\([-0-9.]*\).*/\1/p" <<<"$2"; }
# cut FILE FROM SECONDS OUT: SECONDS of FILE from FROM seconds on (fractions allowed).
cut_raw() {
    local from to
    from=$(awk -v a="$2" -v r=$rate 'BEGIN { printf "%d", a * r }')
    to=$(awk -v a="$3" -v r=$rate 'BEGIN { printf "%d", a * r }')
    tail -c +$((from * 2 + 1)) "$1" | head -c $((to * 2)) >"$4"
}

# office_run NAME SENDERS...: the office with SENDERS besides the talker, who starts last.
office_run() {
    local name=$1 out=$tmp/$1/office.out
    shift
    mkdir -p "$tmp/$name"
    OFFICE_VOICES=$tmp/$name ip netns exec "$(netns_name T)" "$office" $channel $port "${addr[T]}" \
        "$tmp/speech.raw" "$tmp/$name/mix.raw" $talk_to "$@" "speech:1@$talk_from" >"$out" 2>&1 ||
        fail "$name: the office failed: $(cat "$out")"
    echo "$name: $(tr '\n' ' ' <"$out")"
    station_running "${STATION_APP[S]}" || die "$name: the station ended"
}

# office_check NAME: the talker of that run in what the station played.
office_check() {
    local name=$1 start base r whole first before delay
    start=$(sed -n 's/^start=//p' "$tmp/$name/office.out")
    [ -n "$start" ] && [ -s "$tmp/$name/0.raw" ] || return 0
    base=$(awk -v s="$start" -v r="$recorded_at" -v a=$talk_from 'BEGIN { printf "%.4f", s + a - r }')
    cut_raw "$tmp/$name/0.raw" $talk_from $((talk_to - talk_from - 1)) "$tmp/$name/talk.raw"
    cut_raw "$tmp/$name/0.raw" $talk_from 2 "$tmp/$name/first.raw"
    cut_raw "$tmp/heard.raw" "$base" $((talk_to - talk_from + 1)) "$tmp/$name/heard.raw"
    cut_raw "$tmp/heard.raw" "$(awk -v b="$base" 'BEGIN { print b - 7 }')" 7 "$tmp/$name/before.raw"
    r=$("$correlate" "$tmp/$name/talk.raw" "$tmp/$name/heard.raw" 0 $((2 * rate)))
    whole=$(value correlation "$r")
    delay=$(awk -v l="$(value lag "$r")" -v r=$rate 'BEGIN { printf "%.0f", l / r * 1000 }')
    first=$(value correlation "$("$correlate" "$tmp/$name/first.raw" "$tmp/$name/heard.raw" 0 $((2 * rate)))")
    before=$(value correlation "$("$correlate" "$tmp/$name/talk.raw" "$tmp/$name/before.raw")")
    echo "$name: the talker in the station's speaker: $whole (threshold $threshold), its first 2 s" \
        "$first ($first_threshold), delay $delay ms; the speaker before the talk: $before"
    awk -v c="$whole" -v t=$threshold 'BEGIN { exit !(c >= t) }' ||
        fail "$name: the station does not play the talker who started last ($whole)"
    awk -v c="$first" -v t=$first_threshold 'BEGIN { exit !(c >= t) }' ||
        fail "$name: the talker's first syllables are not played ($first)"
    awk -v c="$whole" -v d="$delay" -v m=$most_delay 'BEGIN { exit !(c < 0.5 || d > 0 && d <= m) }' ||
        fail "$name: the talker is heard $delay ms after sending"
    awk -v c="$before" -v t=$first_threshold 'BEGIN { exit !(c < t) }' ||
        fail "$name: the comparison tells nothing: the speaker matched the talk before it began"
}

office_run silent silence:120 noise:8
# Every sender of the first run has been silent for longer than a station keeps a sender.
sleep 3
office_run churn silence:120 noise:8 churn:100
# The talk's end is played half a second after it was sent.
sleep 1.5
# The recording's start on the wall clock: its length back from its end, which is known to a few
# milliseconds (its start is not: the stream takes a while to open).
kill -INT "$recorder"
stopped_at=$(date +%s.%N)
wait "$recorder"
recorded_at=$(awk -v e="$stopped_at" -v n="$(stat -c %s "$tmp/heard.raw")" -v r=$rate \
    'BEGIN { printf "%.4f", e - n / 2 / r }')
office_check silent
office_check churn
# Closed after the crowd, the program ends by itself (and, built so, with no leak).
if station_running "${STATION_APP[S]}"; then station_close "$wmctl" S; else fail "the station ended"; fi
station_verdict
