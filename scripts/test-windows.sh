#!/usr/bin/env bash
# Cross-builds the Windows program's services, components and tests with mingw-w64 (64-bit and
# 32-bit) and runs the 64-bit tests under Wine, with a call between the Windows station and the
# Linux program of BUILD_DIR (build/test), which scripts/test.sh has built. The 32-bit tests run
# under Wine's 32-bit loader in an i386 root of their own (scripts/wine32-root.sh, kept in
# GOMONETS_WINE32_ROOT, /var/cache/gomonets/wine32-root by default), where this runs as root
# with mmdebstrap. Says SKIP, and fails nothing, where the compilers or Wine are missing
# (scripts/deps.sh test installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/test}
start=$(date +%s)
if [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
  echo "SKIP: no GoogleTest sources in /usr/src/googletest: the Windows build is not built"
  exit 0
fi
for arch in x86_64 i686; do
  if ! command -v "$arch-w64-mingw32-g++-posix" >/dev/null; then
    echo "SKIP: no $arch-w64-mingw32-g++-posix: the $arch Windows build is not built"
    continue
  fi
  dir=$build-win-$arch
  # The form table's generator: the 64-bit build takes the Linux build's, the 32-bit one builds
  # its own for this machine, as a clean clone's cross build does.
  tool=()
  if [ "$arch" = x86_64 ] && [ -x "$build/app/form/make_form_table" ]; then
    tool=(-DGOMONETS_FORM_TABLE_TOOL="$PWD/$build/app/form/make_form_table")
  fi
  # The Linux program for the Windows-Linux call, which runs beside the 64-bit build; the
  # 32-bit tests' loader is the one in the i386 root.
  if [ "$arch" = x86_64 ]; then
    run=(-DGOMONETS_LINUX_BUILD="$PWD/$build")
  else
    run=(-DGOMONETS_LINUX_BUILD= -DGOMONETS_WINE=/usr/lib/wine/wine)
  fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGOMONETS_WERROR=ON \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain/mingw-w64-$arch.cmake" "${tool[@]}" "${run[@]}"
  cmake --build "$dir" -j "$(nproc)"
  root=${GOMONETS_WINE32_ROOT:-/var/cache/gomonets/wine32-root}
  if [ "$arch" != x86_64 ] && [ "$(id -u)" -eq 0 ] && command -v mmdebstrap >/dev/null; then
    made=$(date +%s)
    if scripts/wine32-root.sh make "$root"; then
      echo "$arch: the i386 root with 32-bit Wine in $root: $(( $(date +%s) - made )) s"
      tested=$(date +%s)
      scripts/wine32-root.sh run "$root" ctest --test-dir "$PWD/$dir" --output-on-failure \
        -j "$(( $(nproc) > 4 ? 4 : $(nproc) ))"
      echo "$arch: the tests under 32-bit Wine: $(( $(date +%s) - tested )) s"
    else
      echo "SKIP: no i386 root with 32-bit Wine could be made: the $arch tests are built, not run"
    fi
  elif [ "$arch" != x86_64 ]; then
    # Not run, but its zip and installer are made (the 64-bit ones are tested under Wine).
    echo "SKIP: the 32-bit tests need root and mmdebstrap, for an i386 root with 32-bit Wine"
    if command -v makensis >/dev/null; then
      cpack -G "ZIP;NSIS" --config "$dir/CPackConfig.cmake" -B "$dir/packages" >"$dir/cpack.log" 2>&1 ||
        { cat "$dir/cpack.log"; exit 1; }
      echo "$arch: built and packaged, not run (no 32-bit Wine here)"
    else
      echo "$arch: built only (no 32-bit Wine here); SKIP: no makensis, no packages"
    fi
  elif [ ! -x /usr/lib/wine/wine64 ] && ! command -v wine64 >/dev/null; then
    echo "SKIP: no wine64: the Windows tests are built, not run"
  else
    ctest --test-dir "$dir" --output-on-failure -j "$(( $(nproc) > 4 ? 4 : $(nproc) ))"
  fi
done
echo "Windows builds and tests: $(( $(date +%s) - start )) s"
