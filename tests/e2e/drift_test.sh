#!/usr/bin/env bash
# Three stations of the real program talking at once: at B, each station's speech is heard, and
# the delay of A's speech at the end of the talk is that at its start. With the datagrams of every
# sender played through one playback component in turn, the other senders' blocks queue behind
# one another (the delay grows, or blocks are dropped at the bound) and run through one decoder.
# Usage: drift_test.sh GOMONETS CORRELATE WMCTL
# GOMONETS_DRIFT_SECONDS sets how long the stations talk (default 20, at least 12). Exits 77
# (skipped) when not root or a tool is missing. With GOMONETS_E2E_KEEP=DIR it leaves the
# recordings and logs in DIR.
set -u
gomonets=$1 correlate=$2 wmctl=$3
seconds=${GOMONETS_DRIFT_SECONDS:-20}
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../support
# shellcheck source=../support/netns.sh
. "$support/netns.sh"
# shellcheck source=../support/station.sh
. "$support/station.sh"
netns_require
station_require espeak-ng sox

stations=(A B C)
declare -A addr=([A]=10.81.0.1 [B]=10.81.0.2 [C]=10.81.0.3)
channel=224.5.3.2
rate=8000
# The delay may move by a block or two of jitter, not by the growth of a queue.
drift_limit_ms=100
# Three equally loud voices mixed: each is at most 1/sqrt(3) = 0.58 of the sum, and measured
# 0.52-0.59 here. A voice whose blocks were dropped measured 0.09-0.25 (what the speech of one
# voice gives against another's).
presence=0.35
# The sound B's program holds grows with a queue that grows; ASan's own hold of freed memory is
# kept small so that RSS tells.
growth_limit_kb=10240

tmp=$(mktemp -d /tmp/gomonets-drift-XXXXXX)
args=()
for s in "${stations[@]}"; do args+=("$s=${addr[$s]}/24"); done
netns_stations "drift$$" "${args[@]}" || exit 1
trap 'station_teardown "$tmp"' EXIT

# A different talk for each station, long enough for the whole call and never repeating, so
# that a stretch of it is found in one place only.
seed=1
for s in "${stations[@]}"; do
    station_talk "$tmp/talk$s.raw" $rate "$seconds" $seed || die "espeak-ng or sox failed for station $s"
    seed=$((seed + 1))
done

station_display "$tmp" || die "no display"
station_sound "$tmp" "${stations[@]}" || die "no sound servers"
left=0
for s in "${stations[@]}"; do
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=4 \
        station_start "$s" "$gomonets" $left || die "station $s did not start"
    left=$((left + 320))
done
for s in "${stations[@]}"; do station_call "$s" "${addr[$s]}" "$channel"; done
# Playback holds the first blocks back, and a new sound stream settles.
sleep 2

in_namespace() { [ "$(ip netns identify "$1" 2>/dev/null)" = "$(netns_name "$2")" ]; }
program_b=""
for pid in $(pgrep -f "^$gomonets"); do in_namespace "$pid" B && program_b=$pid; done
[ -n "$program_b" ] || die "station B's program is not found"
rss() { ps -o rss= -p "$program_b" | tr -d ' '; }

$(station_on B) pacat -r --device=spk.monitor --latency-msec=20 --format=s16le --rate=$rate \
    --channels=1 "$tmp/heard.raw" &
recorder_b=$!
$(station_on A) pacat -r --device=micsink.monitor --latency-msec=20 --format=s16le --rate=$rate \
    --channels=1 "$tmp/said.raw" &
recorder_a=$!
STATION_HELPERS+=("$recorder_a" "$recorder_b")
sleep 0.3
talkers=()
for s in "${stations[@]}"; do
    $(station_on "$s") pacat -p --device=micsink --latency-msec=20 --format=s16le --rate=$rate \
        --channels=1 "$tmp/talk$s.raw" &
    talkers+=($!)
done
sleep 5
rss_start=$(rss)
sleep $((seconds - 10))
rss_end=$(rss)
for pid in "${talkers[@]}"; do
    wait "$pid" || fail "a talk could not be played into a microphone"
done
sleep 1.5
kill -INT "$recorder_a" "$recorder_b"
wait "$recorder_a" "$recorder_b"

value() { sed -n "s/.*$1=\([-0-9.]*\).*/\1/p" <<<"$2"; }
# heard_at REFERENCE FROM: where in B's speaker REFERENCE (4 s) is, searched from FROM samples on
# through the 5 s after; prints "LAG CORRELATION", LAG in samples from the start of the
# recording. The search looks at that stretch only, so that it takes no longer for a long talk.
heard_at() {
    local r
    tail -c +$(($2 * 2 + 1)) "$tmp/heard.raw" | head -c $((9 * rate * 2)) >"$tmp/stretch.raw"
    r=$("$correlate" "$1" "$tmp/stretch.raw" 0 $((5 * rate)))
    echo "$(($(value lag "$r") + $2)) $(value correlation "$r")"
}
# piece FILE AT NAME: the 4 s of FILE from AT seconds on.
piece() { tail -c +$(($2 * rate * 2 + 1)) "$1" | head -c $((4 * rate * 2)) >"$tmp/$3.raw"; }
# offset AT: where the 4 s of A's microphone from AT seconds on are in B's speaker, minus where
# they are in A's microphone, in samples: the delay, but for the recorders' starts, which do not
# change during the talk. Searched up to 4 s on, well past what a bounded queue allows.
offset() {
    local lag c
    piece "$tmp/said.raw" "$1" "said$1"
    read -r lag c <<<"$(heard_at "$tmp/said$1.raw" $((($1 - 1) * rate)))"
    echo "$((lag - $1 * rate)) $c"
}
read -r early early_c <<<"$(offset 3)"
read -r late late_c <<<"$(offset $((seconds - 6)))"
drift=$(((late - early) * 1000 / rate))
echo "A's speech at B: offset $((early * 1000 / rate)) ms (correlation $early_c) at 3 s," \
    "$((late * 1000 / rate)) ms ($late_c) at $((seconds - 6)) s: drift $drift ms" \
    "(limit ±$drift_limit_ms)"
[ "${drift#-}" -le $drift_limit_ms ] || fail "the delay of A's speech at B moved by $drift ms"

# Each station's speech at B, the station's own included, early and late in the talk.
for s in "${stations[@]}"; do
    for at in 3 $((seconds - 6)); do
        piece "$tmp/talk$s.raw" $at "$s.$at"
        read -r lag c <<<"$(heard_at "$tmp/$s.$at.raw" $((at * rate)))"
        echo "speech of $s at B from $at s: correlation $c (threshold $presence)"
        awk -v c="$c" -v t=$presence 'BEGIN { exit !(c >= t) }' ||
            fail "station $s's speech is not heard at B from $at s"
    done
done

echo "B's memory: ${rss_start} kB at 5 s, ${rss_end} kB at $((seconds - 5)) s" \
    "(growth limit $growth_limit_kb kB)"
[ $((rss_end - rss_start)) -le $growth_limit_kb ] ||
    fail "B's memory grew by $((rss_end - rss_start)) kB"

# Closing each window ends its program cleanly.
for s in "${stations[@]}"; do station_close "$wmctl" "$s"; done

station_verdict
