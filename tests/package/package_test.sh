#!/usr/bin/env bash
# Installs the built program into a scratch root and builds its Debian package from the same
# build, then checks that a desktop finds the program, its menu entry and its icons where they
# went, and that the package depends on the Debian packages that the program needs. Nothing is
# installed on the machine itself.
# Usage: package_test.sh <build dir>
set -euo pipefail
build=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

if ! DESTDIR=$T/root cmake --install "$build" --prefix /usr >"$T/install.log" 2>&1; then
  cat "$T/install.log" >&2
  exit 1
fi
usr=$T/root/usr

# The menu entry, and what its Exec and Icon name, where a desktop looks for them.
entry=$usr/share/applications/gomonets.desktop
[ -f "$entry" ] || { echo "FAIL: no share/applications/gomonets.desktop" >&2; exit 1; }
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects the menu entry"
else
  echo "desktop-file-validate not found (desktop-file-utils): the entry is not validated"
fi
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ "$program" = gomonets ] || fail "Exec runs '$program', not gomonets"
[ -x "$usr/bin/$program" ] || fail "bin/$program is not installed"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ "$icon" = gomonets ] || fail "Icon is '$icon', not gomonets"

# An icon of each standard size, each a PNG of that size (the width and height of its header).
for n in 16 22 24 32 48 64 128 256; do
  png=$usr/share/icons/hicolor/${n}x${n}/apps/$icon.png
  if [ ! -f "$png" ]; then
    fail "no share/icons/hicolor/${n}x${n}/apps/$icon.png"
    continue
  fi
  magic=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
  size=$(od -An -tu4 --endian=big -j16 -N8 "$png" | xargs)
  [ "$magic" = 89504e470d0a1a0a ] || fail "${n}x${n}/apps/$icon.png is no PNG"
  [ "$size" = "$n $n" ] || fail "${n}x${n}/apps/$icon.png is $size pixels"
done

# The package: its fields, its dependencies as dpkg-shlibdeps found them, and the same files as
# the install.
if ! command -v dpkg-shlibdeps >/dev/null; then
  echo "FAIL: dpkg-shlibdeps is missing (dpkg-dev; scripts/deps.sh test installs it)" >&2
  exit 1
fi
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$T/deb" >"$T/cpack.log" 2>&1; then
  cat "$T/cpack.log" >&2
  exit 1
fi
debs=("$T"/deb/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made no one .deb" >&2; exit 1; }
deb=${debs[0]}
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = gomonets ] || fail "Package is '$(field Package)'"
case "$(field Section)" in sound | net) ;; *) fail "Section is '$(field Section)'" ;; esac
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
for p in libqt6widgets6 libasound2 libgsm1; do
  grep -qE "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
done
grep -qE "(^|, )libasound2-plugins( |,|$)" <<<"$(field Recommends)" ||
  fail "Recommends lacks libasound2-plugins: $(field Recommends)"
(cd "$T/root" && find . ! -type d | sort) >"$T/installed"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$T/packaged"
mkdir "$T/unpacked" && dpkg-deb -x "$deb" "$T/unpacked"
diff -u "$T/installed" "$T/packaged" || fail "the package's files differ from the install"

# What Debian asks of every package: a machine-readable copyright file, a changelog, a manual
# page that man finds; and nothing that its checker counts as an error or a warning.
doc=$usr/share/doc/gomonets
head -n 1 "$doc/copyright" 2>/dev/null | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "no machine-readable share/doc/gomonets/copyright"
grep -q '^License: Expat' "$doc/copyright" 2>/dev/null || fail "the copyright file names no licence"
zcat "$doc/changelog.gz" 2>/dev/null | head -n 1 | grep -q '^gomonets (' || fail "no changelog.gz"
if command -v man >/dev/null; then
  MANPATH=$usr/share/man MANWIDTH=80 man gomonets 2>"$T/man.err" | grep -q 'voice intercom' ||
    fail "man gomonets finds no page: $(cat "$T/man.err")"
else
  echo "FAIL: man is missing (man-db; scripts/deps.sh test installs it)" >&2
  status=1
fi
# The window's link, an address relative to the program's directory (from the form
# description), reaches the page from the build tree, the install and the package, and does
# not need share/doc/, which minimal systems leave out (dpkg's path-exclude); share/doc/ has a
# link to the page.
url=$(sed -n '/<property name="URL"/{n;s/.*<string[^>]*>\(.*\)<\/string>.*/\1/p;}' \
  "$(dirname "$0")/../../app/qt/Unit1.ui")
[ -n "$url" ] || fail "no URL in app/qt/Unit1.ui"
page=$(dirname "$0")/../../docs/gomonets.html
for bin in "$build/app" "$usr/bin" "$T/unpacked/usr/bin"; do
  cmp -s "$bin/$url" "$page" || fail "the window's link $url does not reach the page from $bin"
done
cmp -s "$doc/gomonets.html" "$page" || fail "share/doc/gomonets/gomonets.html is not the page"
rm -r "$T/unpacked/usr/share/doc"
cmp -s "$T/unpacked/usr/bin/$url" "$page" || fail "the link needs share/doc/ to reach the page"
if command -v lintian >/dev/null; then
  lintian --no-tag-display-limit "$deb" >"$T/lintian.txt" 2>&1
  if grep -E '^[EW]: ' "$T/lintian.txt" >&2; then fail "lintian reports errors or warnings"; fi
else
  echo "FAIL: lintian is missing (scripts/deps.sh test installs it)" >&2
  status=1
fi

[ $status -eq 0 ] && echo "installed tree and package as a desktop expects"
exit $status
