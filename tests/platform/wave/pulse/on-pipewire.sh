#!/usr/bin/env bash
# on-pipewire.sh PROGRAM [ARG...]: runs PROGRAM against a private PipeWire and its pulse service
# (tests/support/pipewire-server.sh), stopped again when PROGRAM ends. Exits 77 (skip) where
# PipeWire cannot run.
set -euo pipefail
support=$(cd "$(dirname "$0")/../../../support" && pwd)
dir=$(mktemp -d /tmp/gomonets-pipewire.XXXXXX)
trap '"$support/pipewire-server.sh" stop "$dir"' EXIT
set +e
env=$("$support/pipewire-server.sh" start "$dir")
rc=$?
set -e
[ $rc -eq 0 ] || exit $rc
eval "$env"
"$@"
