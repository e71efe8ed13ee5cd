#!/usr/bin/env bash
# Builds the wave benchmark and runs it on a private PulseAudio server, with speech into the
# microphone, then prints its figures. Usage: bench/run-wave-bench.sh [SECONDS]
# BUILD_DIR (default build/bench) is a release build; nothing here asserts anything about time.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/bench}
if [ ! -x "$build/bench/wave_bench" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGOMONETS_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target wave_bench >/dev/null
work=$(mktemp -d)
player=""
cleanup() {
    [ -n "$player" ] && kill "$player" 2>/dev/null || true
    tests/support/pulse-server.sh stop "$work/pulse"
    rm -rf "$work"
}
trap cleanup EXIT
eval "$(tests/support/pulse-server.sh start "$work/pulse")"
# Two minutes of speech (or, without espeak-ng, noise) into the microphone.
if command -v espeak-ng >/dev/null && command -v sox >/dev/null; then
    espeak-ng -w "$work/s.wav" "The intercom carries every word spoken into it to every station on the channel." 2>/dev/null
    sox "$work/s.wav" -r 8000 -c 1 -b 16 -e signed -t raw "$work/mic.raw" repeat 25
else
    head -c 1920000 /dev/urandom >"$work/mic.raw"
fi
pacat -p --device=micsink --format=s16le --rate=8000 --channels=1 "$work/mic.raw" &
player=$!
"$build/bench/wave_bench" "${1:-10}"
