#!/usr/bin/env bash
# on-sound-server.sh pulseaudio|pipewire PROGRAM [ARG...]: runs PROGRAM against a private sound
# server (tests/support/pulse-server.sh or pipewire-server.sh), stopped again when PROGRAM ends.
# PulseAudio runs with shared memory, as on a desktop. Exits 77 (skip) where the server cannot run.
set -euo pipefail
server=${1:?usage: on-sound-server.sh pulseaudio|pipewire PROGRAM [ARG...]}
shift
case $server in
pulseaudio) script=pulse-server.sh; export PULSE_SERVER_SHM=yes ;;
pipewire) script=pipewire-server.sh ;;
*) echo "on-sound-server.sh: no server $server" >&2; exit 2 ;;
esac
script=$(cd "$(dirname "$0")/../../../support" && pwd)/$script
dir=$(mktemp -d /tmp/gomonets-sound.XXXXXX)
trap '"$script" stop "$dir"' EXIT
set +e
env=$("$script" start "$dir")
rc=$?
set -e
[ $rc -eq 0 ] || exit $rc
eval "$env"
# At the server's own nice level: the program's threads time what the server hands them, and
# beside other work at nice 0 they would be woken tens of milliseconds late now and then.
nice -n -11 "$@"
