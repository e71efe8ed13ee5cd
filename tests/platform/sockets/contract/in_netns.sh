#!/usr/bin/env bash
# Runs a sockets contract test in a network namespace of its own with one interface (on a bridge
# that leads nowhere), its address in GOMONETS_CONTRACT_ADDR. Usage: in_netns.sh PROGRAM [args]
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../support/netns.sh
. "$here/../../../support/netns.sh"
netns_require
netns_stations "gwc$$" A=10.79.0.1/24 || exit 1
export GOMONETS_CONTRACT_ADDR=10.79.0.1
ip netns exec "$(netns_name A)" "$@"
