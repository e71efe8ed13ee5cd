#!/usr/bin/env bash
# One station of the real program in a call on a channel with many talkers: 0, 1, 2, 4, 8, 16
# and 31 other senders of GSM speech (bench/talkers.cpp, one process, each sender a socket of its
# own), the 31 for a minute, then a 32nd other (33 senders with the station's own stream, one past
# the cap). Prints the station's CPU, wake-ups and memory for each count, and how well what it
# plays matches the sum of the voices (cross-correlation). Asserts nothing.
#
# Usage (as root): bench/run-talkers-bench.sh [--keep DIR]
# BUILD_DIR (default build/bench) is a release build of the program and the tools.
# The station and the talkers live in network namespaces of their own on a bridge (10.84.0.x;
# nothing leaves them); the station has a PulseAudio server of its own (8000 Hz null sinks).
set -u
cd "$(dirname "$0")/.." || exit 1
keep=""
[ "${1:-}" = --keep ] && keep=${2:?--keep needs a directory}
[ "$(id -u)" -eq 0 ] || { echo "run-talkers-bench.sh: needs root (network namespaces)" >&2; exit 1; }

scripts/deps.sh test || exit 1
build=${BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGOMONETS_TESTS=ON >"/tmp/cmake-$$.log" 2>&1 &&
    cmake --build "$build" --target gomonets correlate talkers >>"/tmp/cmake-$$.log" 2>&1 ||
    { cat "/tmp/cmake-$$.log"; rm -f "/tmp/cmake-$$.log"; exit 1; }
rm -f "/tmp/cmake-$$.log"
gomonets=$build/app/gomonets correlate=$build/tests/e2e/correlate talkers=$build/bench/talkers

# shellcheck source=../tests/support/netns.sh
. tests/support/netns.sh
# shellcheck source=../tests/support/station.sh
. tests/support/station.sh
station_require espeak-ng sox

declare -A addr=([S]=10.84.0.1 [T]=10.84.0.2)
channel=224.5.3.84
rate=8000
hz=$(getconf CLK_TCK)
# Seconds of each count of other senders; the first seconds of each are left out of the figures
# (a new sender's playback holds back its first blocks and its sound stream starts).
# TALKERS_COUNTS gives other counts ("0 249": a channel of 250 stations); the voices are looked
# for in what was played up to 32 senders, the playback's cap.
read -r -a counts <<<"${TALKERS_COUNTS:-0 1 2 4 8 16 31 32}"
settle=5
declare -A length=([31]=60)
phase_seconds() { echo "${length[$1]:-20}"; }

tmp=$(mktemp -d /tmp/gomonets-talkers-XXXXXX)
cleanup() {
    station_cleanup
    netns_cleanup
    [ -n "$keep" ] && mkdir -p "$keep" && cp -r "$tmp"/. "$keep"
    rm -rf "$tmp"
}
netns_stations "tb$$" S="${addr[S]}/24" T="${addr[T]}/24" || exit 1
trap cleanup EXIT
die() {
    echo "run-talkers-bench.sh: $*" >&2
    exit 1
}

# The speech: a long text, not repeating within a sender's stretch, soft enough that 32 voices
# summed clip seldom.
words=(apple river mountain seven golden window quiet thunder silver garden orange winter paper
    yellow morning candle forest ocean marble purple engine basket copper violin rocket lemon)
text=""
for ((i = 1; i <= 150; i++)); do
    for ((j = 0; j < 5; j++)); do text+="${words[$(((i * 7 + j * 11 + i * j) % 26))]} "; done
    text+="number $((i * 37)). "
done
{ espeak-ng -w "$tmp/talk.wav" "$text" &&
    sox "$tmp/talk.wav" -r $rate -c 1 -b 16 -e signed -t raw "$tmp/speech.raw" vol 0.18; } \
    >/dev/null 2>&1 || die "espeak-ng or sox failed"

station_display "$tmp" || die "no display"
station_sound "$tmp" S || die "no sound server"
station_start S "$gomonets" 0 || die "the station did not start"
station_call S "${addr[S]}" $channel
sleep 3
app=${STATION_APP[S]}

# snap LABEL: the station's CPU ticks, voluntary context switches of all its threads, VmRSS.
snap() {
    local task sw=0 v stat rest
    : >"$tmp/threads.$1"
    for task in /proc/"$app"/task/*; do
        v=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null)
        sw=$((sw + ${v:-0}))
        stat=$(cat "$task/stat" 2>/dev/null) || continue
        rest=${stat##*) } name=${stat#*(} name=${name%)*}
        read -r -a f <<<"$rest"
        echo "${task##*/} $((f[11] + f[12])) ${v:-0} ${name// /_}" >>"$tmp/threads.$1"
    done
    stat=$(cat /proc/"$app"/stat) || die "the station ended"
    rest=${stat##*) }
    read -r -a f <<<"$rest"
    echo "$(date +%s.%N) $((f[11] + f[12])) $sw $(awk '/^VmRSS/ { print $2 }' /proc/"$app"/status)" \
        >"$tmp/snap.$1"
}

phases=()
for c in "${counts[@]}"; do phases+=("$(phase_seconds "$c"):$c"); done
$(station_on S) pacat -r --device=spk.monitor --latency-msec=20 --format=s16le --rate=$rate \
    --channels=1 "$tmp/heard.raw" &
recorder=$!
STATION_HELPERS+=("$recorder")
sleep 0.3
recorded_at=$(date +%s.%N)
mkdir -p "$tmp/voices"
TALKERS_VOICES=$tmp/voices ip netns exec "$(netns_name T)" "$talkers" $channel 15382 "${addr[T]}" "$tmp/speech.raw" \
    "$tmp/mix.raw" "${phases[@]}" >"$tmp/talkers.out" 2>&1 &
talkers_pid=$!
STATION_HELPERS+=("$talkers_pid")
talk_at=$(date +%s.%N)
at=0
for c in "${counts[@]}"; do
    n=$(phase_seconds "$c")
    sleep_to() { local r; r=$(awk -v t="$talk_at" -v a="$1" -v n="$(date +%s.%N)" 'BEGIN { d = t + a - n; print (d > 0 ? d : 0) }'); sleep "$r"; }
    sleep_to $((at + settle))
    snap "$c.0"
    sleep_to $((at + n))
    snap "$c.1"
    at=$((at + n))
done
wait $talkers_pid || die "talkers failed: $(cat "$tmp/talkers.out")"
sleep 1
kill -INT $recorder
wait $recorder

value() { sed -n "s/.*$1=\([-0-9.]*\).*/\1/p" <<<"$2"; }
raw=(-t raw -r "$rate" -e signed -b 16 -c 1)
# voices FROM_S COUNT: each of the first COUNT voices (10 s from FROM_S seconds of the senders'
# clock) found in the recording on its own, then all of them summed, each at the lag where it was
# found: prints "least median correlation of a voice, correlation of the sum, the voices' delays".
voices() {
    local from=$1 count=$2 base n r lags=() cs=() least args=()
    base=$(awk -v r="$recorded_at" -v t="$talk_at" -v a="$from" -v rate=$rate 'BEGIN { printf "%d", (t - r + a) * rate }')
    tail -c +$((base * 2 + 1)) "$tmp/heard.raw" | head -c $((12 * rate * 2)) >"$tmp/stretch.raw"
    for ((n = 0; n < count; n++)); do
        tail -c +$((from * rate * 2 + 1)) "$tmp/voices/$n.raw" | head -c $((10 * rate * 2)) >"$tmp/voice.$n.raw"
        r=$("$correlate" "$tmp/voice.$n.raw" "$tmp/stretch.raw" 0 $((2 * rate)))
        lags+=("$(value lag "$r")") cs+=("$(value correlation "$r")")
    done
    least=$(printf '%s\n' "${lags[@]}" | sort -n | head -n 1)
    for ((n = 0; n < count; n++)); do
        sox "${raw[@]}" "$tmp/voice.$n.raw" "${raw[@]}" "$tmp/shifted.$n.raw" pad $((lags[n] - least))s 2>/dev/null
        args+=(-v 1 "${raw[@]}" "$tmp/shifted.$n.raw")
    done
    if [ "$count" -gt 1 ]; then
        sox -m "${args[@]}" "${raw[@]}" "$tmp/sum.raw" 2>/dev/null
    else
        cp "$tmp/shifted.0.raw" "$tmp/sum.raw"
    fi
    r=$("$correlate" "$tmp/sum.raw" "$tmp/stretch.raw" 0 $((2 * rate)))
    echo "$(printf '%s\n' "${cs[@]}" | sort -g | head -n 1)" \
        "$(printf '%s\n' "${cs[@]}" | sort -g | awk '{ c[NR] = $1 } END { print c[int((NR + 1) / 2)] }')" \
        "$(value correlation "$r")" \
        "$(printf '%s\n' "${lags[@]}" | sort -n | awk -v rate=$rate -v b="$base" -v r="$recorded_at" -v t="$talk_at" -v a="$from" \
            'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.0f..%.0f ms", lo / rate * 1000, hi / rate * 1000 }')"
}

echo "Talkers benchmark: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), Linux $(uname -r)"
echo "Гомонец at $(git rev-parse --short HEAD 2>/dev/null)$(git diff --quiet HEAD -- app audio net platform 2>/dev/null || echo ' with changes')"
cat "$tmp/talkers.out"
printf '%-14s %-22s %-11s %-8s %s\n' "other senders" "CPU of one core" "wake-ups/s" "RSS, MB" \
    "each voice: least / median correlation; the sum of the voices; lags"
at=0
for c in "${counts[@]}"; do
    n=$(phase_seconds "$c")
    read -r t0 c0 w0 _ <"$tmp/snap.$c.0"
    read -r t1 c1 w1 m1 <"$tmp/snap.$c.1"
    cpu=$(awk -v a="$c0" -v b="$c1" -v t0="$t0" -v t1="$t1" -v hz="$hz" 'BEGIN { printf "%.2f %% (%.1f ms/s)", (b - a) / hz / (t1 - t0) * 100, (b - a) / hz / (t1 - t0) * 1000 }')
    wake=$(awk -v a="$w0" -v b="$w1" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.0f", (b - a) / (t1 - t0) }')
    mem=$(awk -v m="$m1" 'BEGIN { printf "%.1f", m / 1024 }')
    h=-
    [ "$c" -gt 0 ] && [ "$c" -le 32 ] && h=$(voices $((at + n / 2 - 5)) "$c")
    printf '%-14s %-22s %-11s %-8s %s\n' "$c" "$cpu" "$wake" "$mem" "$h"
    at=$((at + n))
done
# by_thread LABEL: CPU and wake-ups a second by thread name over a count's stretch.
by_thread() {
    awk -v t0="$(cut -d' ' -f1 "$tmp/snap.$1.0")" -v t1="$(cut -d' ' -f1 "$tmp/snap.$1.1")" -v hz="$hz" '
        FNR == NR { c[$1] = $2; w[$1] = $3; next }
        { n[$4] += ($2 - c[$1]) / hz * 100; s[$4] += $3 - w[$1] }
        END { d = t1 - t0; for (k in n) printf "%s %.2f %% (%.0f/s); ", k, n[k] / d, s[k] / d; print "" }' \
        "$tmp/threads.$1.0" "$tmp/threads.$1.1"
}
for c in $(printf '%s\n' 0 31 "${counts[-1]}" | sort -nu); do
    [ -f "$tmp/snap.$c.1" ] && echo "by thread, $c other senders: $(by_thread "$c")"
done
grep -v '^$' "$tmp/S/app.log" 2>/dev/null | head -n 5 | sed 's/^/station said: /'
exit 0
