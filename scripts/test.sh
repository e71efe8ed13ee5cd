#!/usr/bin/env bash
# Checks the shell scripts and the C++ layout (scripts/lint.sh), then builds the program and its
# tests with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
# The tests of real sockets and sound devices make network namespaces and sound servers of their own,
# which needs root; without it they are skipped. Then the Windows build and its tests under Wine
# (scripts/test-windows.sh), then the fuzz targets run for a bounded time
# (scripts/fuzz.sh) where clang and its libFuzzer runtime are installed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
scripts/lint.sh
build=${BUILD_DIR:-build/test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGOMONETS_TESTS=ON \
      -DGOMONETS_SANITIZE=ON -DGOMONETS_WERROR=ON
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(( $(nproc) > 4 ? 4 : $(nproc) ))" "$@"
# The Windows build from the same tree, its tests under Wine.
BUILD_DIR=$build scripts/test-windows.sh
# libFuzzer's runtime comes with libclang-rt-14-dev.
if command -v clang++ >/dev/null &&
   [ -e "$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-$(uname -m).a" ]; then
  scripts/fuzz.sh
fi
