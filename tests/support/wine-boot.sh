#!/usr/bin/env bash
# wine-boot.sh LOG [COMMAND...]: makes the Wine prefix WINEPREFIX with `COMMAND... wineboot -i`
# (COMMAND being, say, `ip netns exec NS`), its output in LOG; exits with wineboot's status.
# Now and then a new prefix's first process fails to load kernel32.dll (status c0000135) and
# the prefix is left half made; that is Wine's start, not what a test checks, so the prefix is
# made afresh once more.
set -u
log=${1:?usage: wine-boot.sh LOG [COMMAND...]}
shift
: "${WINEPREFIX:?}"
: >"$log"
for try in 1 2; do
    "$@" wineboot -i >>"$log" 2>&1 </dev/null && exit 0
    status=$?
    [ "$try" = 2 ] && exit "$status"
    echo "wine-boot.sh: wineboot failed ($status); the prefix made afresh" >>"$log"
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    rm -rf "$WINEPREFIX"
done
