#!/usr/bin/env bash
# Builds the Windows packages of a cross build (cpack: ZIP and NSIS) and checks what a Windows
# user gets: the zip's files, a program that needs no DLL beside it, and the installer run
# silently under Wine in a prefix of its own — program, Start-menu entries "Гомонец" and
# "Удалить Гомонец" and the settings file where they belong, and once more over the first
# install — and its uninstaller taking them away again.
# Usage: windows_package_test.sh <cross build dir> <wine64> <objdump>
set -euo pipefail
build=$1 wine=$2 objdump=$3
T=$(mktemp -d "${TMPDIR:-/tmp}/windows_package_test.$$.XXXXXX")
export WINEPREFIX=$T/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
cleanup() {
  [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
  rm -rf "$T"
}
trap cleanup EXIT
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

command -v makensis >/dev/null ||
  { echo "FAIL: makensis is missing (nsis; scripts/deps.sh test installs it)" >&2; exit 1; }
if ! cpack -G "ZIP;NSIS" --config "$build/CPackConfig.cmake" -B "$T/pkg" >"$T/cpack.log" 2>&1; then
  cat "$T/cpack.log" >&2
  exit 1
fi
zips=("$T"/pkg/gomonets-*.zip) installers=("$T"/pkg/gomonets-*.exe)
[ -f "${zips[0]}" ] && [ ${#zips[@]} -eq 1 ] || { echo "FAIL: cpack made no one zip" >&2; exit 1; }
[ -f "${installers[0]}" ] && [ ${#installers[@]} -eq 1 ] ||
  { echo "FAIL: cpack made no one installer" >&2; exit 1; }
top=$(basename "${zips[0]}" .zip)

# The zip: one folder of its own name, and in it exactly these files.
(cd "$T" && cmake -E tar tf "${zips[0]}") | grep -v '/$' | sort >"$T/zipped"
printf '%s\n' "$top/LICENSE.txt" "$top/README.txt" "$top/bin/gomonets.exe" \
  "$top/share/gomonets/gomonets.html" | sort >"$T/wanted"
diff -u "$T/wanted" "$T/zipped" || fail "the zip holds other files than these"
mkdir "$T/zip" && (cd "$T/zip" && cmake -E tar xf "${zips[0]}")
unpacked=$T/zip/$top
for text in README.txt LICENSE.txt; do
  [ "$(grep -c $'\r$' "$unpacked/$text")" = "$(wc -l <"$unpacked/$text")" ] ||
    fail "$text has lines without CR LF"
done
cmp -s "$unpacked/share/gomonets/gomonets.html" "$(dirname "$0")/../../docs/gomonets-windows.html" ||
  fail "the zip's gomonets.html is not docs/gomonets-windows.html (the Windows page)"

# The program needs only the DLLs that Windows itself has.
exe=$unpacked/bin/gomonets.exe
"$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u >"$T/dlls"
[ -s "$T/dlls" ] || fail "no imports read from gomonets.exe"
while read -r dll; do
  case $dll in
  kernel32.dll | user32.dll | gdi32.dll | shell32.dll | comctl32.dll | winmm.dll | msacm32.dll | \
    wsock32.dll | ws2_32.dll | iphlpapi.dll | msvcrt.dll | advapi32.dll | ole32.dll | version.dll | api-ms-win-*.dll) ;;
  *) fail "gomonets.exe needs $dll, which Windows does not have" ;;
  esac
done <"$T/dlls"

# The installer, silently, into a fresh prefix; the prefix's user is an administrator, so the
# entry goes to every user's Start menu.
"$(dirname "$0")/../support/wine-boot.sh" "$T/boot.log"
wineserver -w
"$wine" "${installers[0]}" /S >"$T/install.log" 2>&1 </dev/null || fail "the installer failed: $(cat "$T/install.log")"
wineserver -w
c=$WINEPREFIX/drive_c
# A 32-bit program goes to "Program Files (x86)" on 64-bit Windows, to "Program Files" on 32-bit.
programs="$c/Program Files/Gomonets"
if [ "$("$objdump" -f "$exe" | sed -n 's/.*file format //p')" != pei-x86-64 ] &&
  [ -d "$c/windows/syswow64" ]; then
  programs="$c/Program Files (x86)/Gomonets"
fi
menu="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Гомонец"
cmp -s "$programs/bin/gomonets.exe" "$exe" || fail "no installed bin/gomonets.exe equal to the zip's"
# The window's link: an address relative to the program's directory, from the form description.
url=$(sed -n '/<property name="URL"/{n;s/.*<string[^>]*>\(.*\)<\/string>.*/\1/p;}' \
  "$(dirname "$0")/../../app/qt/Unit1.ui")
[ -n "$url" ] || fail "no URL in app/qt/Unit1.ui"
cmp -s "$programs/bin/$url" "$(dirname "$0")/../../docs/gomonets-windows.html" ||
  fail "the window's link $url does not reach the installed gomonets.html from bin"
[ -f "$programs/Uninstall.exe" ] || fail "no Uninstall.exe"
# A shell link names its target; the path is in the link as the system's ANSI or wide text.
links_to() {
  local wide
  wide=$(printf '%s' "$2" | sed 's/./&\\x00/g; s/\./\\./g')
  grep -qaF "$2" "$1" 2>/dev/null || LC_ALL=C grep -qaP "$wide" "$1" 2>/dev/null
}
installed_menu() {
  for entry in Гомонец:gomonets.exe "Удалить Гомонец:Uninstall.exe"; do
    [ -f "$menu/${entry%%:*}.lnk" ] ||
      fail "no Start-menu entry ${entry%%:*}: $(ls "$menu" 2>&1)"
    links_to "$menu/${entry%%:*}.lnk" "${entry#*:}" ||
      fail "the Start-menu entry ${entry%%:*} does not start ${entry#*:}"
  done
  [ "$(find "$menu" -mindepth 1 | wc -l)" = 2 ] || fail "the Start-menu folder holds more: $(ls "$menu")"
}
installed_menu
[ -f "$c/windows/gomonets.INI" ] || fail "the installer made no settings file in the Windows directory"
echo settings-kept >"$c/windows/gomonets.INI"

# Once more over it: the installed version is taken away first, and all is there again.
"$wine" "${installers[0]}" /S >"$T/reinstall.log" 2>&1 </dev/null ||
  fail "the second install failed: $(cat "$T/reinstall.log")"
wineserver -w
cmp -s "$programs/bin/gomonets.exe" "$exe" || fail "no bin/gomonets.exe after the second install"
[ -f "$programs/Uninstall.exe" ] || fail "no Uninstall.exe after the second install"
installed_menu

# The uninstaller (it copies itself away and runs from there; the wineserver waits for it).
"$wine" "$programs/Uninstall.exe" /S >"$T/uninstall.log" 2>&1 </dev/null || fail "the uninstaller failed"
wineserver -w
[ ! -e "$programs" ] || fail "the uninstaller left $(cd "$programs" && find . | tr '\n' ' ')"
[ ! -e "$menu" ] || fail "the uninstaller left the Start-menu folder: $(ls "$menu")"
[ "$(cat "$c/windows/gomonets.INI" 2>/dev/null)" = settings-kept ] ||
  fail "the uninstaller did not keep the settings file"

[ $status -eq 0 ] && echo "zip, installer and uninstaller as a Windows user gets them"
exit $status
