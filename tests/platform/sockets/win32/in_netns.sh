#!/usr/bin/env bash
# Runs a Windows sockets test under Wine in a network namespace of its own with one interface (on
# a bridge that leads nowhere), its address in GOMONETS_CONTRACT_ADDR (GOMONETS_NETNS_ADDR, or
# 10.79.1.1, on a /24). Wine makes sockets in its wineserver's namespace, so the test has a
# prefix of its own whose server runs in there.
# Usage: in_netns.sh COMMAND...  (WINEPREFIX is replaced)
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../support/netns.sh
. "$here/../../../support/netns.sh"
netns_require
command -v wineboot >/dev/null && command -v wineserver >/dev/null ||
    { echo "SKIP: no wineboot or wineserver" >&2; exit 77; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/wine-netns.$$.XXXXXX")
export WINEPREFIX=$dir/prefix
cleanup() {
    wineserver -k 2>/dev/null
    netns_cleanup
    rm -rf "$dir"
}
addr=${GOMONETS_NETNS_ADDR:-10.79.1.1}
netns_stations "gws$$" "A=$addr/24" || exit 1
trap cleanup EXIT
ns=$(netns_name A)
"$here/../../../support/wine-boot.sh" "$dir/wineboot.log" "$ns" ||
    { echo "wineboot failed: $(tail -n 5 "$dir/wineboot.log")" >&2; exit 1; }
export GOMONETS_CONTRACT_ADDR=$addr
ip netns exec "$ns" "$@"
