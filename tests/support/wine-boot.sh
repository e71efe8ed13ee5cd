#!/usr/bin/env bash
# wine-boot.sh LOG [NETNS]: makes the Wine prefix WINEPREFIX (wineboot's output in LOG) and exits
# with wineboot's status. With NETNS, the prefix is made in that network namespace and its
# wineserver is left running there, persistent and with its output nowhere: Wine's sockets are
# made by the server, in the server's namespace.
# Now and then a new prefix's first process fails to load kernel32.dll (status c0000135) and
# the prefix is left half made; that is Wine's start, not what a test checks, so the prefix is
# made afresh once more.
set -u
log=${1:?usage: wine-boot.sh LOG [NETNS]}
in_ns=()
[ -n "${2:-}" ] && in_ns=(ip netns exec "$2")
: "${WINEPREFIX:?}"
: >"$log"
for try in 1 2; do
    if "${in_ns[@]}" wineboot -i >>"$log" 2>&1 </dev/null; then
        [ -n "${2:-}" ] || exit 0
        wineserver -w
        "${in_ns[@]}" wineserver -f -p >/dev/null 2>&1 </dev/null &
        exit 0
    fi
    status=$?
    [ "$try" = 2 ] && exit "$status"
    echo "wine-boot.sh: wineboot failed ($status); the prefix made afresh" >>"$log"
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    rm -rf "$WINEPREFIX"
done
