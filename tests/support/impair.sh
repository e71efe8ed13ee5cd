# shellcheck shell=bash
# An impaired link for a station of netns_stations: delay with jitter and reordering (vde_switch
# and wirefilter), loss and partitions (nftables in a station's namespace).
#
# Source it after netns.sh, once netns_stations has made the namespaces:
#   impair_require                        # exit 77 (skipped) when vde_switch, wirefilter or nft is missing
#   impair_path A DIR -d 100+50           # a path through wirefilter with these options, beside
#                                         # A's link (A still takes the plain one); DIR its own
#   impair_on A; impair_off A             # A's link through that path, or back on the plain one
#   impair_drop B 10.77.0.1 5             # B drops 5 % of what comes from that address (100: all)
#   impair_undrop B                       # and no longer
#   impair_cleanup                        # from the script's EXIT trap, before netns_cleanup
# The path: in the bridge's namespace, a bridge br1 with tap tA, which vde_switch reads;
# wirefilter passes its frames, delayed as told, to tap tB on the network's bridge br0, and back.
# impair_on moves the station's end of its link from br0 to br1. The delay applies to both
# directions. Datagrams that the path holds when it is switched off still come out of it later.
# Nothing is routed anywhere: the path stays inside the namespaces.

IMPAIR_PIDS=()
IMPAIR_SESSIONS=()
IMPAIR_TABLES=()
IMPAIR_NS=""

impair_require() {
    local tool
    for tool in vde_switch wirefilter nft; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing" >&2; exit 77; }
    done
}

# impair_path STATION DIR WIREFILTER_OPTION...
impair_path() {
    local s=$1 dir=$2 br i
    shift 2
    br=$(netns_name br)
    mkdir -p "$dir"
    ip -n "$br" tuntap add "t${s}a" mode tap &&
        ip -n "$br" tuntap add "t${s}b" mode tap &&
        ip -n "$br" link add "br${s}" type bridge || return 1
    ip -n "$br" link set "br${s}" up
    ip -n "$br" link set "t${s}a" master "br${s}" up
    ip -n "$br" link set "t${s}b" master br0 up
    ip netns exec "$br" vde_switch --daemon --hub --tap "t${s}a" --sock "$dir/sw" \
        --pidfile "$dir/sw.pid" </dev/null >"$dir/sw.log" 2>&1 || return 1
    for ((i = 0; i < 50; i++)); do
        [ -S "$dir/sw/ctl" ] && [ -s "$dir/sw.pid" ] && break
        sleep 0.1
    done
    IMPAIR_PIDS+=("$(cat "$dir/sw.pid")")
    # wirefilter reads commands from its standard input and ends at its end: one that never
    # ends. Its session (the shell's id) is what impair_cleanup ends.
    ip netns exec "$br" setsid -f sh -c 'd=$0 t=$1; shift; echo $$ >"$d/wf.sid"
        sleep infinity | wirefilter -v "$d/sw:tap://$t" "$@"' "$dir" "t${s}b" "$@" \
        </dev/null >"$dir/wf.log" 2>&1
    for ((i = 0; i < 50; i++)); do
        [ -s "$dir/wf.sid" ] && break
        sleep 0.1
    done
    [ -s "$dir/wf.sid" ] || { echo "impair: wirefilter did not start: $(cat "$dir/wf.log")" >&2; return 1; }
    IMPAIR_SESSIONS+=("$(cat "$dir/wf.sid")")
    for ((i = 0; i < 50; i++)); do
        ip -n "$br" link show "t${s}b" | grep -q 'LOWER_UP' && return 0
        sleep 0.1
    done
    echo "impair: the path does not come up: $(cat "$dir/wf.log" "$dir/sw.log")" >&2
    return 1
}

impair_on() { ip -n "$(netns_name br)" link set "v$1-br" master "br$1"; }
impair_off() { ip -n "$(netns_name br)" link set "v$1-br" master br0; }

# impair_drop STATION FROM PERCENT: a table "impair" in the station's namespace.
impair_drop() {
    local rule
    IMPAIR_NS=$(netns_name "$1")
    if [ "$3" -ge 100 ]; then
        rule="ip saddr $2 drop"
    else
        rule="ip saddr $2 numgen random mod 100 < $3 drop"
    fi
    printf 'table ip impair\ndelete table ip impair\ntable ip impair {\n chain input {\n  type filter hook input priority 0; policy accept;\n  %s\n }\n}\n' \
        "$rule" | ip netns exec "$IMPAIR_NS" nft -f - || return 1
    IMPAIR_TABLES+=("$1")
}
impair_undrop() {
    IMPAIR_NS=$(netns_name "$1")
    ip netns exec "$IMPAIR_NS" nft delete table ip impair 2>/dev/null
    return 0
}

impair_cleanup() {
    local pid s
    for s in "${IMPAIR_TABLES[@]}"; do impair_undrop "$s"; done
    IMPAIR_TABLES=()
    for pid in "${IMPAIR_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    for s in "${IMPAIR_SESSIONS[@]}"; do
        for pid in $(ps -o pid= -s "$s" 2>/dev/null); do kill "$pid" 2>/dev/null; done
    done
    IMPAIR_PIDS=() IMPAIR_SESSIONS=()
}
