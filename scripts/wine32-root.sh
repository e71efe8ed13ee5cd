#!/usr/bin/env bash
# A Debian i386 root with Wine's 32-bit loader, in which the 32-bit Windows build's tests run:
# Debian's wine32 needs i386 as a dpkg architecture of the machine, and adding one to a machine
# that others build on can change its base libraries; the root leaves the machine as it is.
#   wine32-root.sh make ROOT          made once with mmdebstrap, remade when PACKAGES change
#   wine32-root.sh run ROOT COMMAND   COMMAND inside it, in a mount namespace of its own, with
#                                     this tree at the same path and /tmp and /run its own, in
#                                     UTF-8 (Wine names files and windows through the locale)
# Root only. Needs mmdebstrap (scripts/deps.sh test) and Debian's package registry.
set -euo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd)
# What the tests use: Wine, ctest, a display with a window manager and tray host, a sound
# server, network namespaces, and makensis with objdump for the installer's test; the fonts
# that Wine's stand-ins for the form's fonts come from on the machine itself.
PACKAGES=wine,wine32,cmake,xvfb,xauth,openbox,xdotool,x11-utils,trayer,pulseaudio
PACKAGES+=,pulseaudio-utils,iproute2,procps,nsis,binutils-mingw-w64-i686
PACKAGES+=,fonts-liberation2,fonts-dejavu-extra

[ "$(id -u)" -eq 0 ] || { echo "wine32-root.sh: root only" >&2; exit 1; }
command=${1:-} root=${2:-}
[ -n "$root" ] || { echo "usage: $0 make|run ROOT [COMMAND...]" >&2; exit 2; }

case $command in
make)
  if [ "$(cat "$root/.gomonets-packages" 2>/dev/null)" = "$PACKAGES" ]; then
    exit 0
  fi
  command -v mmdebstrap >/dev/null || { echo "wine32-root.sh: no mmdebstrap" >&2; exit 1; }
  rm -rf "$root" "$root.new"
  mkdir -p "$(dirname "$root")"
  mmdebstrap --arch=i386 --variant=apt --include="$PACKAGES" bookworm "$root.new" \
    >"$root.log" 2>&1 || { tail -n 20 "$root.log" >&2; rm -rf "$root.new"; exit 1; }
  echo "$PACKAGES" >"$root.new/.gomonets-packages"
  mv "$root.new" "$root"
  ;;
run)
  shift 2
  [ -f "$root/.gomonets-packages" ] || { echo "wine32-root.sh: no root in $root" >&2; exit 1; }
  # The mounts are the namespace's own and go with it. The root is a mount point, so that
  # ip netns exec can make its mounts private below it. The tree comes last: it may lie below
  # /tmp or /run (a clone made there), which the root's own would hide.
  # shellcheck disable=SC2016 # expanded by the inner shell
  exec unshare --mount --propagation private bash -euc '
    root=$1 tree=$2
    shift 2
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/tmp"
    mount -t tmpfs tmpfs "$root/run"
    mkdir -p "$root/run/netns" "$root$tree"
    mount --bind "$tree" "$root$tree"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
      LANG=C.UTF-8 "$@"
  ' wine32-root "$root" "$tree" "$@"
  ;;
*)
  echo "usage: $0 make|run ROOT [COMMAND...]" >&2
  exit 2
  ;;
esac
