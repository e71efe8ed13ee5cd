#!/usr/bin/env bash
# The real program and its settings file: a file that cannot be written, files that are corrupt
# (binary, huge, a section of 10 000 keys), and an end by SIGTERM or SIGINT. Each time the
# program must start without a box, show the texts that the file's readable entries give,
# keep every byte of the file outside its own entries, and end with status 0; a file that
# cannot be written shows "Unable to write to gomonets.INI." twice at the close.
# The boxes and the window's texts are read as a screen reader reads them, over AT-SPI; a box is
# answered with Return, the window closed as a window manager closes it (wmctl).
# Usage: program_test.sh GOMONETS WMCTL
# GOMONETS_PROGRAM_TEST_CASES="binary huge ..." runs only those cases (the names of the case_
# functions below); GOMONETS_PROGRAM_TEST_KEEP=DIR leaves the files and logs in DIR.
# Root only: the test runs in pid, mount and network namespaces of its own, so that whatever it
# starts (display, buses, programs) ends with it, its read-only mounts stay its own and nothing
# reaches a network. Exits 77 (skipped) when not root or a tool is missing.
set -u
gomonets=$1 wmctl=$2
# shellcheck source=../support/a11y.sh
. "$(dirname "$0")/../support/a11y.sh"
# fail and until_true
# shellcheck source=../support/station.sh
. "$(dirname "$0")/../support/station.sh"

if [ "${GOMONETS_PROGRAM_TEST_INSIDE:-}" != 1 ]; then
    [ "$(id -u)" = 0 ] || { echo "SKIP: not root"; exit 77; }
    for tool in Xvfb xdotool trayer unshare mount; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
    done
    a11y_require
    GOMONETS_PROGRAM_TEST_INSIDE=1 exec unshare --pid --fork --kill-child --mount-proc --net \
        bash "$0" "$@"
fi

# The files live in a file system of the mount namespace's own, which goes with it even when
# the test is killed.
tmp=$(mktemp -d /tmp/gomonets-settings-XXXXXX)
mount -t tmpfs -o mode=700 tmpfs "$tmp" || exit 1
helpers=()
cleanup() {
    local pid
    a11y_cleanup
    for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${helpers[@]}"; do wait "$pid" 2>/dev/null; done
    umount "$tmp/readonly" 2>/dev/null
    umount -l "$tmp"
    rmdir "$tmp"
}
trap cleanup EXIT

mkdir -m 700 "$tmp/home" "$tmp/rt"
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/rt
# Every file of the display is the namespace's own. In its own network and pid namespaces Xvfb
# finds every display number free and every other server's lock stale: it would replace another
# test's display socket file of the same number and remove it at its end (that test's programs
# in network namespaces reach their display through that file only), and race that display for
# the keyboard map file named by the number. So no lock file, and tmpfs for the socket and the
# keyboard map directories (without /var/lib/xkb, Xvfb would write the map to /tmp).
# shellcheck disable=SC2174 # /tmp is there already: the mode is for .X11-unix alone
mkdir -p -m 1777 /tmp/.X11-unix && mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix || exit 1
if [ -d /var/lib/xkb ]; then mount -t tmpfs -o mode=755 tmpfs /var/lib/xkb || exit 1; fi
Xvfb -displayfd 3 -nolock -screen 0 800x600x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
helpers+=($!)
until_true 100 test -s "$tmp/display" || { echo "Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
DISPLAY=":$(cat "$tmp/display")"
export DISPLAY
trayer --edge bottom --align right --widthtype pixel --width 100 --heighttype pixel \
    --height 24 >"$tmp/trayer.log" 2>&1 &
helpers+=($!)
a11y_bus "$tmp/a11y" || exit 1
a11y_address >/dev/null || { echo "no AT-SPI bus"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$A11Y_BUS
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# --- The screen reader's view of the program (AT-SPI over D-Bus) ---

# gdbus's reply of one string: ('TEXT',)
a11y_string() { sed -n "s/^('\(.*\)',)$/\1/p"; }
a11y_role() { a11y_call "$1" org.a11y.atspi.Accessible.GetRoleName | a11y_string; }
# The program's top-level objects; it is the only program on the bus.
a11y_windows() {
    local app
    for app in $(a11y_children "org.a11y.atspi.Registry|/org/a11y/atspi/accessible/root"); do
        a11y_children "$app"
    done
}
registered() { a11y_windows | grep -q .; }
# The texts of the program's open boxes, one a line.
boxes() {
    local window child
    for window in $(a11y_windows); do
        [ "$(a11y_role "$window")" = "alert message" ] || continue
        for child in $(a11y_children "$window"); do
            [ "$(a11y_role "$child")" = label ] && a11y_name "$child"
        done
    done
}
# The window's two boxes, found by their labels once the program has started.
find_boxes() {
    address_box=$(a11y_labelled Гомонец "Ваш IP") && channel_box=$(a11y_labelled Гомонец Канал)
}
# The text of an editable box, or of the text field inside a combo box.
box_text() {
    local object=$1 child
    [ "$(a11y_role "$object")" = "combo box" ] && for child in $(a11y_children "$object"); do
        [ "$(a11y_role "$child")" = text ] && object=$child && break
    done
    a11y_call "$object" org.a11y.atspi.Text.GetText -- 0 -1 | a11y_string
}
# "ADDRESS|CHANNEL": the texts of the window's two boxes.
texts() { echo "$(box_text "$address_box")|$(box_text "$channel_box")"; }

# --- The program ---

program_running() {
    local state
    state=$(ps -o stat= -p "$app" 2>/dev/null)
    [ -n "$state" ] && [[ $state != Z* ]]
}
# The program's top-level windows that are shown: the tray icon's is the tray host's child.
windows() { xdotool search --onlyvisible --maxdepth 1 --pid "$app" --name '^Гомонец$' 2>/dev/null; }
first_window() {
    program_running || return 2
    main=$(windows | head -n 1)
    [ -n "$main" ]
}

# start CASE [background]: the program with the settings directory $tmp/CASE. Sets app (its
# id) and main (its window); fails when there is no window or a box came with it. Started as a
# job of its own, as from a desktop; "background" starts it as a shell's background command,
# which ignores SIGINT.
start() {
    [ "${2:-}" = background ] || set -m
    XDG_CONFIG_HOME=$tmp/$1 "$gomonets" >>"$tmp/$1.log" 2>&1 &
    app=$!
    set +m
    main="" address_box="" channel_box=""
    until_true 150 first_window ||
        { abandon "$1: no window; $(tail -n 5 "$tmp/$1.log")"; return 1; }
    until_true 50 registered || { abandon "$1: not on the AT-SPI bus"; return 1; }
    # A box of the reading would be shown before the window, and would be the window found.
    local shown
    shown=$(boxes)
    [ -z "$shown" ] || { abandon "$1: a box at start: $shown"; return 1; }
    until_true 50 find_boxes || { abandon "$1: its boxes are not on the AT-SPI bus"; return 1; }
}

# abandon MESSAGE: a failure that leaves nothing to go on with; the program goes.
abandon() {
    fail "$1"
    kill -KILL "$app" 2>/dev/null
    wait "$app" 2>/dev/null
}

box_window() { windows | grep -v -x "$main" | head -n 1; }
box_gone() { ! windows | grep -q -x "$1"; }

# finish CASE BOXES...: the program must end with status 0 after showing BOXES (texts, in
# order), each answered with Return; the close or signal has been given.
finish() {
    local name=$1 shown=() text w answered="" rc deadline=$((SECONDS + 30))
    shift
    while [ $SECONDS -lt $deadline ]; do
        program_running || break
        w=$(box_window)
        text=$(boxes)
        if [ -n "$w" ] && [ -n "$text" ]; then
            # A box still there after its Return (a busy display) is asked again, not counted.
            [ "$w" = "$answered" ] || shown+=("$text")
            answered=$w
            xdotool windowfocus --sync "$w" key Return 2>/dev/null
            until_true 50 box_gone "$w"
            [ ${#shown[@]} -gt $# ] && break # more than awaited: the ending fails below
            continue
        fi
        sleep 0.1
    done
    local want got
    want=$(printf '%s\n' "$@")
    got=$(printf '%s\n' "${shown[@]}")
    [ "$got" = "$want" ] || fail "$name: boxes [${got//$'\n'/; }], not [${want//$'\n'/; }]"
    if program_running; then
        fail "$name: the program did not end"
        kill -KILL "$app"
    fi
    wait "$app"
    rc=$?
    [ "$rc" = 0 ] || fail "$name: ended with status $rc; $(tail -n 5 "$tmp/$name.log")"
}

close_window() { "$wmctl" close "$main" || fail "wmctl close failed"; }

# --- The file ---

ini() { echo "$tmp/$1/gomonets.INI"; }
# The file without the program's own entries: what must survive a save.
ours='^(FormVersion|Flags|ShowCmd|PixelsPerInch|MinMaxPos|NormPos|Visible|Edit1_Text'
ours+='|ComboBox1_Text)(\([0-9]+x[0-9]+\))?='
others() { LC_ALL=C grep -a -v -E "$ours" "$1"; }
entry() { LC_ALL=C grep -a -m 1 -E "^$2=" "$1" | sed -e "s/^$2=//" -e 's/\r$//'; }
binary() { # KIB: that many KiB of every byte value, NUL and line ends among them
    local b=""
    for i in $(seq 0 255); do b+=$(printf '\\x%02x' "$i"); done
    for ((i = 0; i < 4 * $1; i++)); do printf "$b"; done
}

case_dir() { # CASE: a settings directory of its own
    mkdir -p "$tmp/$1"
    cp /dev/null "$tmp/$1.log"
}

expect_texts() { # CASE WANT
    local got
    got=$(texts)
    [ "$got" = "$2" ] || fail "$1: the window shows [$got], not [$2]"
}

expect_others_kept() { # CASE BEFORE
    cmp -s <(others "$2") <(others "$(ini "$1")") ||
        fail "$1: bytes outside the program's entries changed"
}

unwritable="Unable to write to gomonets.INI."

# A file that cannot be written: a read-only file system. It is read, and left as it was.
case_readonly() {
    case_dir readonly
    printf '[Set]\r\nEdit1_Text=10.9.8.7\r\nComboBox1_Text=224.9.8.7\r\n' >"$(ini readonly)"
    cp "$(ini readonly)" "$tmp/readonly.before"
    mount --bind -o ro "$tmp/readonly" "$tmp/readonly"
    if start readonly; then
        expect_texts readonly "10.9.8.7|224.9.8.7"
        close_window
        finish readonly "$unwritable" "$unwritable"
    fi
    umount "$tmp/readonly"
    cmp -s "$(ini readonly)" "$tmp/readonly.before" || fail "readonly: the file changed"
}

# No regular file where the file should be: nothing read, nothing written.
case_directory() {
    case_dir directory
    mkdir "$(ini directory)"
    if start directory; then
        expect_texts directory "169.254.146.31|224.0.0.1"
        close_window
        finish directory "$unwritable" "$unwritable"
    fi
    [ -d "$(ini directory)" ] && [ -z "$(ls -A "$(ini directory)")" ] ||
        fail "directory: the directory changed"
}

# Binary from end to end, without a section "Set": the defaults, and the section added after
# every byte that was there.
case_binary() {
    case_dir binary
    binary 64 >"$(ini binary)"
    cp "$(ini binary)" "$tmp/binary.before"
    if start binary; then
        expect_texts binary "169.254.146.31|224.0.0.1"
        close_window
        finish binary
    fi
    local size
    size=$(stat -c %s "$tmp/binary.before")
    cmp -s -n "$size" "$tmp/binary.before" "$(ini binary)" ||
        fail "binary: the file's bytes changed"
    # The last line had no line end: it gets one before the section.
    tail -c +$((size + 1)) "$(ini binary)" >"$tmp/binary.added"
    [ "$(head -n 2 "$tmp/binary.added" | od -An -c | tr -d ' \n')" = '\r\n[Set]\r\n' ] &&
        [ "$(LC_ALL=C grep -a -c -E "$ours" "$tmp/binary.added")" = 11 ] &&
        [ "$(wc -l <"$tmp/binary.added")" = 13 ] ||
        fail "binary: what the close added is not the section with its eleven entries"
}

# The section among binary lines: unreadable entries give their defaults (the designed
# position among them), readable ones are applied, the binary lines stay.
case_corrupt() {
    case_dir corrupt
    {
        printf '[Before]\r\nKept=1\r\n'
        binary 2
        printf '\r\n[Set]\r\nFormVersion=\x80\xff\r\nShowCmd=\x00\x02\r\n'
        printf 'NormPos(800x600)=\x01\x02,\xfe;;\r\nNormPos=9,9,x\r\nPixelsPerInch=0x\r\n'
        printf 'Edit1_Text=10.1.2.3\r\n'
        binary 4
        printf '\r\nComboBox1_Text=224.1.2.3\r\nOther=kept\r\n[After]\r\n'
        binary 2
        printf '\r\n'
    } >"$(ini corrupt)"
    cp "$(ini corrupt)" "$tmp/corrupt.before"
    if start corrupt; then
        expect_texts corrupt "10.1.2.3|224.1.2.3"
        local position
        position=$(xdotool getwindowgeometry "$main" | awk '/Position/ { print $2 }')
        [ "$position" = 192,109 ] || fail "corrupt: the window is at $position, not 192,109"
        close_window
        finish corrupt
    fi
    expect_others_kept corrupt "$tmp/corrupt.before"
    [ "$(entry "$(ini corrupt)" ShowCmd)" = 1 ] &&
        [ "$(entry "$(ini corrupt)" FormVersion)" = 0 ] ||
        fail "corrupt: the close did not write the entries anew"
}

# other_program_lines COUNT: the lines of another program's section.
other_program_lines() {
    printf '[Other]\r\n'
    yes 'Key=a value of another program' | head -n "$1" | sed 's/$/\r/'
}

# Huge, within the largest file that is read: read and written like any other.
case_huge() {
    case_dir huge
    {
        printf '[Set]\r\nEdit1_Text=10.4.4.4\r\nComboBox1_Text=224.4.4.4\r\nJunk='
        head -c 1048576 /dev/zero | tr '\0' x
        printf '\r\n'
        other_program_lines 450000
    } >"$(ini huge)"
    cp "$(ini huge)" "$tmp/huge.before"
    if start huge; then
        expect_texts huge "10.4.4.4|224.4.4.4"
        local began=${EPOCHREALTIME/./}
        close_window
        finish huge
        echo "huge: $(stat -c %s "$tmp/huge.before") bytes; from the close to the end" \
            "$(((${EPOCHREALTIME/./} - began) / 1000)) ms"
    fi
    expect_others_kept huge "$tmp/huge.before"
}

# Larger than any file that is read: the defaults, a file that cannot be written, kept whole.
case_toolarge() {
    case_dir toolarge
    {
        printf '[Set]\r\nEdit1_Text=10.4.4.4\r\n'
        other_program_lines 600000
    } >"$(ini toolarge)"
    cp "$(ini toolarge)" "$tmp/toolarge.before"
    if start toolarge; then
        expect_texts toolarge "169.254.146.31|224.0.0.1"
        close_window
        finish toolarge "$unwritable" "$unwritable"
    fi
    cmp -s "$(ini toolarge)" "$tmp/toolarge.before" || fail "toolarge: the file changed"
}

# A section of 10 000 keys: the program's two among them are found, the rest kept.
case_manykeys() {
    case_dir manykeys
    {
        printf '[Set]\r\nComboBox1_Text=224.6.6.6\r\n'
        for ((i = 1; i <= 10000; i++)); do printf 'Key%05d=Value %d\r\n' "$i" "$i"; done
        printf 'Edit1_Text=10.6.6.6\r\n'
    } >"$(ini manykeys)"
    cp "$(ini manykeys)" "$tmp/manykeys.before"
    if start manykeys; then
        expect_texts manykeys "10.6.6.6|224.6.6.6"
        close_window
        finish manykeys
    fi
    expect_others_kept manykeys "$tmp/manykeys.before"
    [ "$(LC_ALL=C grep -a -c -E "$ours" "$(ini manykeys)")" = 11 ] ||
        fail "manykeys: the section does not hold the eleven entries once each"
}

shows_channel() { [ "$(texts)" = "169.254.146.31|$1" ]; }
# type_channel TEXT: types TEXT over the channel box's text, as often as a busy display needs.
type_channel() {
    for _ in 1 2 3; do
        xdotool windowfocus --sync "$main" mousemove --window "$main" 110 78 click 1 \
            key --clearmodifiers ctrl+a type --delay 5 "$1"
        until_true 30 shows_channel "$1" && return 0
    done
    return 1
}

# SIGTERM and SIGINT end the program as a close does: the close's save ("Visible" 0, the text
# being typed), then the normal end.
case_signals() {
    local signal name
    for signal in TERM INT; do
        name=sig$signal
        case_dir "$name"
        start "$name" || continue
        type_channel 224.3.3.3 || fail "$name: the channel typed is not in the box: $(texts)"
        kill -"$signal" "$app"
        finish "$name"
        [ "$(entry "$(ini "$name")" Visible)" = 0 ] &&
            [ "$(entry "$(ini "$name")" ComboBox1_Text)" = 224.3.3.3 ] ||
            fail "$name: no close's save with the typed channel"
    done

    # A background command of a shell ignores SIGINT; the program leaves it so.
    case_dir sigignored
    start sigignored background || return
    kill -INT "$app"
    sleep 1
    program_running || fail "sigignored: an ignored SIGINT ended the program"
    close_window
    finish sigignored
}

# ends_soon SECONDS: the program ends within SECONDS, with no box answered.
ends_soon() { until_true $(($1 * 10)) eval '! program_running'; }

# A signal while a box is open ends the program all the same: at a desktop's logout nobody
# answers the box. The box of a failed "Старт" (an address that this host has not), then the
# close's save with the text typed; and the box of a save that fails, at the close.
case_sigbox() {
    case_dir sigbox
    start sigbox || return
    type_channel 224.3.3.4 || fail "sigbox: the channel typed is not in the box: $(texts)"
    xdotool mousemove --window "$main" 61 208 click 1
    until_true 100 eval '[ -n "$(boxes)" ]' || fail "sigbox: no box after Старт"
    kill -TERM "$app"
    ends_soon 5 || fail "sigbox: still running 5 s after SIGTERM with a box open"
    finish sigbox
    [ "$(entry "$(ini sigbox)" Visible)" = 0 ] &&
        [ "$(entry "$(ini sigbox)" ComboBox1_Text)" = 224.3.3.4 ] ||
        fail "sigbox: no close's save with the typed channel"

    case_dir sigsavebox
    mkdir "$(ini sigsavebox)"
    start sigsavebox || return
    close_window
    until_true 100 eval '[ "$(boxes)" = "$unwritable" ]' || fail "sigsavebox: no box at the close"
    kill -TERM "$app"
    ends_soon 5 || fail "sigsavebox: still running 5 s after SIGTERM with the save's box open"
    finish sigsavebox
    grep -q -F "gomonets: $unwritable" "$tmp/sigsavebox.log" ||
        fail "sigsavebox: the second save's error is not on standard error"
}

# A signal while the program sits in the tray: the window is closed all the same, and the
# state saved is the tray's ("ShowCmd" 2).
case_sigtray() {
    case_dir sigtray
    start sigtray || return
    "$wmctl" iconify "$main"
    until_true 50 eval '! windows | grep -q .' ||
        fail "sigtray: the window did not go to the tray"
    kill -TERM "$app"
    finish sigtray
    [ "$(entry "$(ini sigtray)" ShowCmd)" = 2 ] || fail "sigtray: \"ShowCmd\" is not 2"
}

# As a screen reader finds the window: a frame named Гомонец, the channel box named by its
# caption (its text is its value), the link a link.
case_screenreader() {
    case_dir screenreader
    start screenreader || return
    local window="" child link=""
    for child in $(a11y_windows); do
        [ "$(a11y_name "$child")" = Гомонец ] && window=$child
    done
    [ "$(a11y_role "$window")" = frame ] || fail "screenreader: the window reads as '$(a11y_role "$window")'"
    [ "$(a11y_role "$channel_box")" = "combo box" ] && [ "$(a11y_name "$channel_box")" = Канал ] ||
        fail "screenreader: the channel box reads as '$(a11y_role "$channel_box")' '$(a11y_name "$channel_box")'"
    for child in $(a11y_children "$window"); do
        [ "$(a11y_name "$child")" = gomonets.html ] && link=$child
    done
    [ -n "$link" ] && [ "$(a11y_role "$link")" = link ] ||
        fail "screenreader: the link label reads as '$(a11y_role "$link")'"
    close_window
    finish screenreader
}

for c in ${GOMONETS_PROGRAM_TEST_CASES:-readonly directory binary corrupt huge toolarge manykeys \
    signals sigbox sigtray screenreader}; do
    "case_$c"
done
[ -n "${GOMONETS_PROGRAM_TEST_KEEP:-}" ] && mkdir -p "$GOMONETS_PROGRAM_TEST_KEEP" &&
    cp -r "$tmp"/. "$GOMONETS_PROGRAM_TEST_KEEP"
[ "$failures" = 0 ] || exit 1
echo "PASS"
