#!/usr/bin/env bash
# with_pulse.sh COMMAND...: runs COMMAND (a Windows test under Wine) with a private PulseAudio
# server of one sink, whose monitor is the default source, in PULSE_SERVER; 77 without one.
set -euo pipefail
support=$(cd "$(dirname "$0")/../../../support" && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/wine-wave.$$.XXXXXX")
trap '"$support/pulse-server.sh" stop "$dir/pulse"; rm -rf "$dir"' EXIT
eval "$("$support/pulse-server.sh" start "$dir/pulse" spk)"
"$@"
