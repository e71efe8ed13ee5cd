# shellcheck shell=bash
# Reading what a program's window shows through its accessibility interface (AT-SPI over D-Bus),
# as a screen reader does, for scripts that must know a control's text without a hook in the
# program.
#
# Source it from a bash script:
#   . tests/support/a11y.sh
#   a11y_require                      # exit 77 (skipped) when dbus-daemon, gdbus or AT-SPI is missing
#   a11y_bus DIR [NETNS]              # a session bus of the script's own, its socket in DIR
#   DBUS_SESSION_BUS_ADDRESS=$A11Y_BUS QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 program &
#                                     # a Qt program started so is readable on that bus
#   obj=$(a11y_labelled 'Гомонец' 'Байт получено')   # what that label labels, in that window
#   a11y_name "$obj"                  # its accessible name: for a label, its text
# The bus, and the accessibility bus that it starts on demand, run in NETNS when given; their
# sockets are files, so they are reached from every namespace. a11y_cleanup ends the bus, and
# the accessibility bus goes with it (netns_cleanup ends whatever is left in NETNS). A11Y_TIMEOUT (seconds, default 5) bounds each call, so that a
# program that does not answer fails the read instead of holding the script.

A11Y_DIR=""
A11Y_BUS=""
A11Y_PID=""
A11Y_TIMEOUT=${A11Y_TIMEOUT:-5}

a11y_require() {
    local tool
    for tool in dbus-daemon gdbus /usr/libexec/at-spi-bus-launcher; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing" >&2; exit 77; }
    done
}

a11y_bus() {
    A11Y_DIR=$1
    mkdir -p "$A11Y_DIR/home"
    rm -f "$A11Y_DIR/address" "$A11Y_DIR/a11y-address"
    chmod 700 "$A11Y_DIR"
    local run=()
    [ -n "${2:-}" ] && run=(ip netns exec "$2")
    # The launcher puts the accessibility bus's socket under XDG_RUNTIME_DIR, else under HOME.
    env HOME="$A11Y_DIR/home" XDG_RUNTIME_DIR="$A11Y_DIR" "${run[@]}" dbus-daemon --session \
        --nofork --address="unix:path=$A11Y_DIR/bus" --print-address=3 3>"$A11Y_DIR/address" \
        2>"$A11Y_DIR/dbus.log" &
    A11Y_PID=$!
    local i
    for ((i = 0; i < 50; i++)); do
        [ -s "$A11Y_DIR/address" ] && break
        sleep 0.1
    done
    [ -s "$A11Y_DIR/address" ] || { echo "dbus-daemon: $(cat "$A11Y_DIR/dbus.log")" >&2; return 1; }
    A11Y_BUS=unix:path=$A11Y_DIR/bus
}

a11y_cleanup() {
    [ -n "$A11Y_PID" ] && kill "$A11Y_PID" 2>/dev/null && wait "$A11Y_PID" 2>/dev/null
    A11Y_PID=""
}

# The accessibility bus's address, asked of the session bus (which starts it on the first ask).
a11y_address() {
    [ -s "$A11Y_DIR/a11y-address" ] ||
        timeout "$A11Y_TIMEOUT" gdbus call --address "$A11Y_BUS" --dest org.a11y.Bus \
            --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress 2>/dev/null |
        sed -n "s/^('\(.*\)',)$/\1/p" >"$A11Y_DIR/a11y-address"
    [ -s "$A11Y_DIR/a11y-address" ] && cat "$A11Y_DIR/a11y-address"
}

# a11y_call OBJECT METHOD ARGS...: OBJECT is "BUS|PATH" as the functions here print it.
a11y_call() {
    local address
    address=$(a11y_address) || return 1
    timeout "$A11Y_TIMEOUT" gdbus call --address "$address" --dest "${1%%|*}" \
        --object-path "${1#*|}" --method "${@:2}" 2>/dev/null
}

# The objects in a reply of references, one "BUS|PATH" a line. gdbus names the type of the
# first element of an array only: "[(':1.0', objectpath '/a'), (':1.0', '/b')]".
a11y_refs() {
    grep -o "('[^']*', \(objectpath \)\?'[^']*')" |
        sed "s/^('\([^']*\)', \(objectpath \)\?'\([^']*\)')$/\1|\3/"
}

a11y_children() { a11y_call "$1" org.a11y.atspi.Accessible.GetChildren | a11y_refs; }

a11y_name() {
    local reply
    reply=$(a11y_call "$1" org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible Name) &&
        sed -n "s/^(<'\(.*\)'>,)$/\1/p" <<<"$reply"
}

# a11y_labelled WINDOW LABEL: the object that the label named LABEL labels (relation 1,
# ATSPI_RELATION_LABEL_FOR), in a top-level window named WINDOW of any program on the bus.
a11y_labelled() {
    local app window child
    for app in $(a11y_children "org.a11y.atspi.Registry|/org/a11y/atspi/accessible/root"); do
        for window in $(a11y_children "$app"); do
            [ "$(a11y_name "$window")" = "$1" ] || continue
            for child in $(a11y_children "$window"); do
                [ "$(a11y_name "$child")" = "$2" ] || continue
                a11y_call "$child" org.a11y.atspi.Accessible.GetRelationSet |
                    grep -o "uint32 1, \[([^]]*" | a11y_refs | head -n 1 | grep . && return 0
            done
        done
    done
    return 1
}
