#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest: WINE names the loader (wine64). Wine's output
# goes through a file, since a wineserver that a pipe's reader outlives keeps the pipe open.
set -u
out=$(mktemp "${TMPDIR:-/tmp}/wine-run.$$.XXXXXX")
trap 'rm -f "$out"' EXIT
"${WINE:-wine64}" "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
exit $rc
