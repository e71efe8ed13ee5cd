# shellcheck shell=bash
# Stations in network namespaces of the test's own, joined by a bridge, for tests of real sockets.
#
# Source it from a bash test script:
#   . tests/support/netns.sh
#   netns_require                         # exit 77 (skipped) unless root with `ip`
#   netns_stations gw$$ A=10.77.0.1/24 B=10.77.0.2/24
#   ip netns exec "$(netns_name A)" some-program   # runs a program on station A
#   netns_link A vX 10.78.0.1/24          # one more interface on A (a veth pair inside it)
# netns_stations makes a namespace per station (named <prefix>-<station>, interface v<station>
# with the address, lo up) and one <prefix>-br holding the bridge, and sets an EXIT trap that
# deletes them all with whatever processes still run in them; a script with an EXIT trap of
# its own calls netns_cleanup from it. Use a prefix unique to the run (the pid) so that tests
# running in parallel do not meet. Nothing is routed anywhere: traffic stays in these namespaces.

NETNS_PREFIX=""
NETNS_LIST=()

netns_require() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "SKIP: needs root for network namespaces" >&2
        exit 77
    fi
    if ! command -v ip >/dev/null; then
        echo "SKIP: needs ip (iproute2)" >&2
        exit 77
    fi
}

netns_name() { echo "$NETNS_PREFIX-$1"; }

netns_cleanup() {
    local ns pid
    for ns in "${NETNS_LIST[@]}"; do
        for pid in $(ip netns pids "$ns" 2>/dev/null); do
            kill -9 "$pid" 2>/dev/null || true
        done
        ip netns del "$ns" 2>/dev/null || true
    done
    NETNS_LIST=()
}

# netns_stations PREFIX NAME=ADDR/LEN...
netns_stations() {
    NETNS_PREFIX=$1
    shift
    trap netns_cleanup EXIT
    local br
    br=$(netns_name br)
    ip netns add "$br" && NETNS_LIST+=("$br") || return 1
    ip -n "$br" link set lo up
    ip -n "$br" link add br0 type bridge
    ip -n "$br" link set br0 up
    local entry name addr ns
    for entry in "$@"; do
        name=${entry%%=*}
        addr=${entry#*=}
        ns=$(netns_name "$name")
        ip netns add "$ns" && NETNS_LIST+=("$ns") || return 1
        ip -n "$ns" link set lo up
        ip -n "$br" link add "v$name-br" type veth peer name "v$name" netns "$ns" || return 1
        ip -n "$br" link set "v$name-br" master br0 up
        ip -n "$ns" addr add "$addr" dev "v$name"
        ip -n "$ns" link set "v$name" up
    done
    # Wait until every station's address can be used (no duplicate address detection for
    # IPv4, but the links take a moment to come up).
    for _ in $(seq 50); do
        local down=0
        for entry in "$@"; do
            name=${entry%%=*}
            ip -n "$(netns_name "$name")" link show "v$name" | grep -q 'state UP' || down=1
        done
        [ $down -eq 0 ] && return 0
        sleep 0.1
    done
    echo "netns: links did not come up" >&2
    return 1
}

# netns_link STATION IFNAME ADDR/LEN: a veth pair inside the station, IFNAME carrying ADDR.
netns_link() {
    local ns
    ns=$(netns_name "$1")
    ip -n "$ns" link add "$2" type veth peer name "$2p" || return 1
    ip -n "$ns" addr add "$3" dev "$2"
    ip -n "$ns" link set "$2p" up
    ip -n "$ns" link set "$2" up
}
