#!/usr/bin/env bash
# wave_wine_test.sh WINE-RUN EXE: runs the win32 wave test under Wine against a private
# PulseAudio server with one sink, whose monitor is the default source.
set -euo pipefail
support=$(cd "$(dirname "$0")/../../../support" && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/wine-wave.$$.XXXXXX")
trap '"$support/pulse-server.sh" stop "$dir/pulse"; rm -rf "$dir"' EXIT
eval "$("$support/pulse-server.sh" start "$dir/pulse" spk)"
"$@"
