#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing.
# Usage: scripts/deps.sh [build|test|bench]   (bench: the test packages and the peers it compares with)
set -euo pipefail
kind=${1:-build}
pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev libxcb1-dev libasound2-dev libgsm1-dev
      libpulse-dev libglib2.0-dev
      libasound2-plugins fonts-dejavu-core fonts-liberation2)
if [ "$kind" = test ] || [ "$kind" = bench ]; then
  pkgs+=(libgtest-dev libgmock-dev pulseaudio pulseaudio-utils alsa-utils iproute2
         xvfb xdotool x11-utils trayer imagemagick espeak-ng sox tcpdump dbus at-spi2-core
         clang libclang-rt-14-dev)
  pkgs+=(dpkg-dev file desktop-file-utils) # the package test: dpkg-shlibdeps and CPack's use of file, desktop-file-validate
  pkgs+=(lintian man-db) # the package test: Debian's checker, and man finding the manual page
  pkgs+=(libglib2.0-bin) # gdbus: the flood test reads the window as a screen reader does
  pkgs+=(shellcheck clang-format) # scripts/lint.sh: the shell scripts' and the C++ files' checks
  pkgs+=(procps) # pgrep: the drift test finds a station's program
  pkgs+=(openbox) # the window test: a window manager that frames the window
  # The Windows build and its tests under Wine (64-bit here; wine32 needs the i386 architecture).
  pkgs+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest wine wine64)
  pkgs+=(nsis) # the Windows installer: makensis, for cpack's NSIS generator
  # The 32-bit build's tests: an i386 root with wine32 (scripts/wine32-root.sh), which leaves
  # this machine's own architectures as they are.
  pkgs+=(mmdebstrap)
  pkgs+=(vde-switch vde-wirefilter nftables) # the impairment tests: vde_switch and wirefilter for delay, nft for loss
  # The capture's test on PipeWire, and the call benchmark's --server pipewire: a private session bus.
  pkgs+=(pipewire pipewire-pulse wireplumber dbus-daemon)
fi
if [ "$kind" = bench ]; then
  pkgs+=(trx) # bench/run-call-bench.sh: Opus over RTP multicast, side by side with a call of ours
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
