#!/usr/bin/env bash
# Runs bench/playing_handles.cpp on a private PulseAudio server: CPU and wake-ups of a process
# with 1, 8 and 32 handles playing. Usage: bench/run-playing-handles.sh [SECONDS]
# BUILD_DIR (default build/bench) is a release build; nothing here asserts anything about time.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/bench}
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGOMONETS_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target playing_handles >/dev/null
work=$(mktemp -d)
cleanup() {
    tests/support/pulse-server.sh stop "$work/pulse"
    rm -rf "$work"
}
trap cleanup EXIT
eval "$(tests/support/pulse-server.sh start "$work/pulse")"
uptime
QT_QPA_PLATFORM=offscreen "$build/bench/playing_handles" "${1:-10}" 1 8 32
