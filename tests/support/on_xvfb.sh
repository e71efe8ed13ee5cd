#!/usr/bin/env bash
# Runs a test program on a virtual X display of its own, 800 x 600, with no window manager.
# Usage: on_xvfb.sh PROGRAM [TOOL...]; exits 77 (skipped) when Xvfb or a TOOL that the test
# program runs is missing.
set -euo pipefail
# shellcheck source=station.sh
. "$(dirname "$0")/station.sh"
require_tools Xvfb "${@:2}"
tmp=$(mktemp -d)
trap 'station_cleanup || true; rm -rf "$tmp"' EXIT
station_xvfb "$tmp" 800x600 || exit 1
QT_QPA_PLATFORM=xcb "$1"
