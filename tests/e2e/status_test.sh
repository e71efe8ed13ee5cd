#!/usr/bin/env bash
# What the log tells of a call of the real program (the tooltip says the same, from the same
# status): a station alone on its channel hears no one else, a second station is heard once it
# starts, and a send that fails with the link down is told once, and again when it works (root
# only; two stations in network namespaces on a virtual display).
# Usage: status_test.sh GOMONETS CORRELATE WMCTL
# Exits 77 (skipped) when not root or a tool is missing. With GOMONETS_E2E_KEEP=DIR it leaves the
# logs in DIR.
set -u
gomonets=$1
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../support
. "$support/netns.sh"
. "$support/station.sh"
netns_require
station_require

declare -A addr=([A]=10.88.0.1 [B]=10.88.0.2)
channel=224.5.3.88

tmp=$(mktemp -d /tmp/gomonets-status-XXXXXX)
netns_stations "status$$" A="${addr[A]}/24" B="${addr[B]}/24" || exit 1
trap 'station_teardown "$tmp"' EXIT
station_display "$tmp" || die "no display"
station_sound "$tmp" A B || die "no sound servers"

log() { cat "$tmp/$1/app.log"; }
logged() { log "$1" | grep -qF -- "gomonets: $2"; }
count() { log "$1" | grep -cF -- "gomonets: $2"; }

station_start A "$gomonets" 0 || die "station A does not start"
station_call A "${addr[A]}" "$channel"
until_true 50 logged A "call started from ${addr[A]} on channel $channel" ||
    die "A's log does not tell the call's start"
# A hears its own datagrams, and no one else.
sleep 2
logged A " heard" && fail "alone, A's log names a station heard: $(log A)"

station_start B "$gomonets" 300 || die "station B does not start"
station_call B "${addr[B]}" "$channel"
until_true 50 logged A "${addr[B]} heard" || fail "A's log does not tell that B is heard"
until_true 50 logged B "${addr[A]} heard" || fail "B's log does not tell that A is heard"

# A's link goes down for three seconds: every send fails, and the log says so once.
ip -n "$(netns_name A)" link set vA down
until_true 50 logged A "sending fails: socket error" || fail "A's log does not tell the failing sends"
sleep 3
[ "$(count A "sending fails")" = 1 ] || fail "A's log tells the failing sends $(count A "sending fails") times"
ip -n "$(netns_name A)" link set vA up
until_true 50 logged A "sending works again" || fail "A's log does not tell that sending works again"
until_true 80 logged B "${addr[A]} no longer heard" || fail "B's log does not tell that A was gone"
station_verdict
