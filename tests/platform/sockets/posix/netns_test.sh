#!/usr/bin/env bash
# Runs the real-socket tests on station A of two stations on a bridge, B reachable for the
# tests that need a second machine, and A with a second interface (vX) for those that need one.
# Usage: netns_test.sh TEST_PROGRAM STATION_PROGRAM [gtest options]
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../support/netns.sh
. "$here/../../../support/netns.sh"
netns_require
test_program=$1
station_program=$2
shift 2

netns_stations "gws$$" A=10.77.0.1/24 B=10.77.0.2/24 || exit 1
netns_link A vX 10.78.0.1/24 || exit 1
# B has a default route (onto the bridge, going nowhere else), A none.
ip -n "$(netns_name B)" route add default dev vB || exit 1

GOMONETS_NETNS_B=$(netns_name B)
export GOMONETS_NETNS_B
export GOMONETS_ADDR_A=10.77.0.1 GOMONETS_ADDR_B=10.77.0.2 GOMONETS_ADDR_X=10.78.0.1
export GOMONETS_STATION="$station_program"
ip netns exec "$(netns_name A)" "$test_program" "$@"
