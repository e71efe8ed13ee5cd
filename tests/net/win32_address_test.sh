#!/usr/bin/env bash
# win32_address_test.sh TEST_EXE: the transport's test under Wine in a network namespace of its
# own (in_netns.sh), on a virtual display of its own, where the message boxes that it reads
# show. Exits 77 (skipped) without root or Xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/station.sh"
require_tools Xvfb
tmp=$(mktemp -d "${TMPDIR:-/tmp}/gomonets-win32-address.$$.XXXXXX")
cleanup() {
    station_cleanup || true
    rm -rf "$tmp"
}
trap cleanup EXIT
station_xvfb "$tmp" 640x480 || exit 1
"$here/../platform/sockets/win32/in_netns.sh" "$here/../support/wine-run.sh" "$1" && rc=0 || rc=$?
exit "$rc"
