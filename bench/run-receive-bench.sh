#!/usr/bin/env bash
# One receiving socket of the platform layer (bench/receive_bench.cpp) under the load of a
# channel's stations (bench/voice_senders.cpp): 250 senders of 195-byte datagrams every 120 ms,
# then the two of a call between two stations (one datagram every 60 ms). Prints, for each, the
# receiver's CPU, wake-ups and the delay from send to recvfrom. Asserts nothing.
#
# Usage (as root): bench/run-receive-bench.sh [SECONDS]   (of each measurement; default 30)
# BUILD_DIR (default build/bench) is a release build. The receiver and the senders live in
# network namespaces of their own on a bridge (10.62.0.x); nothing leaves them.
set -u
cd "$(dirname "$0")/.." || exit 1
[ "$(id -u)" -eq 0 ] || { echo "run-receive-bench.sh: needs root (network namespaces)" >&2; exit 1; }
seconds=${1:-30}
build=${BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGOMONETS_TESTS=OFF >/dev/null &&
    cmake --build "$build" --target receive_bench voice_senders >/dev/null || exit 1
# shellcheck source=tests/support/netns.sh
. tests/support/netns.sh
netns_stations "rb$$" R=10.62.0.1/24 T=10.62.0.2/24 || exit 1
channel=224.5.3.62
port=15382
warmup=3

# run COUNT: one measurement with COUNT senders.
run() {
    local out
    out=$(mktemp /tmp/gomonets-receive-XXXXXX)
    ip netns exec "$(netns_name R)" env QT_QPA_PLATFORM=offscreen \
        "$build/bench/receive_bench" 10.62.0.1 $channel $port $warmup "$seconds" >"$out" &
    local receiver=$!
    local tries=50
    while ! grep -q ready "$out" && [ $tries -gt 0 ]; do
        sleep 0.1
        tries=$((tries - 1))
    done
    local sent
    sent=$(ip netns exec "$(netns_name T)" "$build/bench/voice_senders" $channel $port 10.62.0.2 \
        "$1" $((warmup + seconds + 1)))
    wait "$receiver"
    echo "senders=$1 $(grep -v ready "$out") $sent"
    rm -f "$out"
}

echo "load: $(uptime)"
run 250
run 2
echo "load: $(uptime)"
