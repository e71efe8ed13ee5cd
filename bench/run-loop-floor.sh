#!/usr/bin/env bash
# What the call benchmark's harness itself costs in delay on each sound server: A's microphone
# looped into B's speaker by two pacat clients (a recorder piped into a player), with nothing of
# ours in between, on the same sinks and remaps as bench/run-call-bench.sh makes them. Prints one
# line per server and buffer size: the loop's delay from "said" to "heard" on the one sink "air",
# and how closely what came out matches what went in. Asserts nothing.
#
# Usage (as root): bench/run-loop-floor.sh [MS...]   (the pacat clients' buffers; default 5 20)
# BUILD_DIR (default build/bench) holds the test tools (correlate).
set -u
cd "$(dirname "$0")/.." || exit 1
[ "$(id -u)" -eq 0 ] || { echo "run-loop-floor.sh: needs root (network namespaces)" >&2; exit 1; }
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(5 20)
scripts/deps.sh bench || exit 1
build=${BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGOMONETS_TESTS=ON >/dev/null &&
    cmake --build "$build" --target correlate >/dev/null || exit 1
correlate=$build/tests/e2e/correlate
# shellcheck source=../tests/support/netns.sh
. tests/support/netns.sh

tmp=$(mktemp -d /tmp/gomonets-floor-XXXXXX)
server_dir=""
cleanup() {
    [ -n "$server_dir" ] && $on bash tests/support/pipewire-server.sh stop "$server_dir"
    netns_cleanup
    rm -rf "$tmp"
}
netns_stations "lf$$" A=10.82.0.1/24 || exit 1
trap cleanup EXIT
trap 'exit 1' INT TERM
# Words, not a function, so that $! is the command's own id (ip netns exec execs).
on="ip netns exec $(netns_name A)"

espeak-ng -w "$tmp/s.wav" "The quick brown fox jumps over the lazy dog." 2>/dev/null &&
    sox "$tmp/s.wav" -r 8000 -c 1 -b 16 -e signed -t raw "$tmp/speech.raw" || exit 1
head -c 16000 /dev/zero >"$tmp/pad.raw"
cat "$tmp/speech.raw" "$tmp/pad.raw" "$tmp/speech.raw" "$tmp/pad.raw" >"$tmp/talk.raw"
mono=(--format=s16le --rate=8000 --channels=1)

# loop SERVER MS: one server, the loop through it, one utterance said and heard.
loop() {
    local server=$1 ms=$2 dir=$tmp/$1.$2 said heard rec loop_pids
    if [ "$server" = pipewire ]; then
        server_dir=$dir
        $on bash tests/support/pipewire-server.sh start "$dir" spkA micB air:2 >/dev/null || return 1
    else
        PULSE_SERVER_SHM=yes $on bash tests/support/pulse-server.sh start "$dir" spkA micB air:2 >/dev/null ||
            return 1
    fi
    (
        export XDG_RUNTIME_DIR=$dir/rt HOME=$dir/home PULSE_SERVER=unix:$dir/rt/native
        $on pactl load-module module-remap-sink sink_name=mouthA master=air channels=1 \
            master_channel_map=front-left channel_map=mono remix=no >/dev/null &&
            $on pactl load-module module-remap-source source_name=micA master=air.monitor channels=1 \
                master_channel_map=front-left channel_map=mono remix=no >/dev/null &&
            $on pactl load-module module-remap-sink sink_name=earB master=air channels=1 \
                master_channel_map=front-right channel_map=mono remix=no >/dev/null || exit 1
        rm -f "$tmp/loop" && mkfifo "$tmp/loop"
        $on pacat -r --device=micA --latency-msec="$ms" "${mono[@]}" >"$tmp/loop" &
        loop_pids=($!)
        $on pacat -p --device=earB --latency-msec="$ms" "${mono[@]}" <"$tmp/loop" &
        loop_pids+=($!)
        sleep 1
        $on pacat -r --device=air.monitor --latency-msec=20 --format=s16le --rate=8000 --channels=2 \
            "$tmp/air.raw" &
        rec=$!
        sleep 0.3
        $on pacat -p --device=mouthA --latency-msec=20 "${mono[@]}" "$tmp/talk.raw"
        sleep 1
        kill -INT $rec
        wait $rec
        kill "${loop_pids[@]}"
        wait
    )
    if [ "$server" = pipewire ]; then
        $on bash tests/support/pipewire-server.sh stop "$dir"
        server_dir=""
    else
        $on bash tests/support/pulse-server.sh stop "$dir"
    fi
    sox -t raw -r 8000 -e signed -b 16 -c 2 "$tmp/air.raw" -t raw "$tmp/said.raw" remix 1 &&
        sox -t raw -r 8000 -e signed -b 16 -c 2 "$tmp/air.raw" -t raw "$tmp/heard.raw" remix 2 || return 1
    said=$("$correlate" "$tmp/speech.raw" "$tmp/said.raw" 0 16000)
    heard=$("$correlate" "$tmp/speech.raw" "$tmp/heard.raw" 0 16000)
    awk -v s="$said" -v h="$heard" -v srv="$server" -v ms="$ms" 'BEGIN {
        split(s, a, /[= ]/); split(h, b, /[= ]/)
        printf "%-10s pacat buffers %3d ms: loop %.1f ms, correlation %s\n", srv, ms, (b[4] - a[4]) / 8, b[2] }'
}

echo "Loop floor; load $(cut -d' ' -f1-3 /proc/loadavg); PulseAudio $(dpkg-query -W -f='${Version}' pulseaudio), PipeWire $(dpkg-query -W -f='${Version}' pipewire)"
for ms in "${sizes[@]}"; do
    for server in pulseaudio pipewire; do loop "$server" "$ms" || echo "$server: the loop failed"; done
done
