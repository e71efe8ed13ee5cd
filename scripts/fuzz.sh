#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# each for a bounded time on a copy of its seed corpus (tests/fuzz/corpus/<target>); fails when a
# target crashes, leaving the input that did it in the build dir.
# Usage: scripts/fuzz.sh [seconds per target, default 30]   (FUZZ_BUILD_DIR: default build/fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${FUZZ_BUILD_DIR:-build/fuzz}
targets=(play_fuzz profile_fuzz)
declare -A max_len=([play_fuzz]=16384 [profile_fuzz]=8192)

# A cache made with another compiler cannot be switched to clang.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGOMONETS_TESTS=ON -DGOMONETS_BENCH=OFF -DGOMONETS_FUZZ=ON -DGOMONETS_SANITIZE=OFF \
  -DGOMONETS_WERROR=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp
pids=()
for t in "${targets[@]}"; do
  corpus=$build/fuzz/corpus/$t
  rm -rf "$corpus" "$build/fuzz/$t.log"
  mkdir -p "$corpus" "$build/fuzz/crashes"
  cp tests/fuzz/corpus/"$t"/* "$corpus"/
  # Both at once: each is one process of its own.
  "$build/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="${max_len[$t]}" -print_final_stats=1 -artifact_prefix="$build/fuzz/crashes/$t-" \
    "$corpus" >"$build/fuzz/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz/$t.log")
    echo "$t: no crash in ${seconds} s, ${runs:-?} runs"
  else
    failed=1
    echo "$t: FAILED; the end of $build/fuzz/$t.log:"
    tail -n 60 "$build/fuzz/$t.log"
    echo "Reproduce with: $build/tests/fuzz/$t <the input named above>"
  fi
done
exit "$failed"
