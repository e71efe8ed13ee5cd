#!/usr/bin/env bash
# A private PipeWire with its pulse service and null sinks, taken as pulse-server.sh takes them:
#
#   eval "$(tests/support/pipewire-server.sh start DIR [SINK...])"   # sinks default to: spk micsink
#   trap 'tests/support/pipewire-server.sh stop DIR' EXIT
#
# start makes DIR, then runs a session bus of its own (dbus-daemon), pipewire, wireplumber and
# pipewire-pulse, all with XDG_RUNTIME_DIR, HOME and the configuration under DIR (nothing of the
# machine's own services or of the user's configuration is read). The pulse service listens on
# DIR/rt/native, where pulse-server.sh's server listens, so the same clients reach it the same way.
# The sinks are the pulse service's module-null-sink, 8000 Hz, NAME:CHANNELS as in pulse-server.sh,
# each kept running by a silent stream; the default sink and source are set as there. The graph
# keeps PipeWire's own clock settings, as a desktop runs it: 48000 Hz (the 8000 Hz streams and
# sinks are resampled to it) and a quantum that follows what the clients ask for. DIR/pids lists
# what start made, pipewire, pipewire-pulse and wireplumber first (the sound server's share of
# the CPU is theirs), DIR/bus.pid the session bus; stop ends them by those ids and removes DIR. Exits 77 (skip) when a program
# is missing.
set -euo pipefail
cmd=${1:?usage: pipewire-server.sh start|stop DIR [SINK...]}
dir=${2:?usage: pipewire-server.sh start|stop DIR [SINK...]}
shift 2

# waited TENTHS COMMAND...: runs COMMAND every tenth of a second until it succeeds.
waited() {
    local tries=$1 i
    shift
    for ((i = 0; i < tries; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# stop: every id in DIR/pids, the last started first (clients before the graph they use), and
# the session bus after them all.
stop() {
    local pid ids
    ids=$(tac "$dir/pids" 2>/dev/null; cat "$dir/bus.pid" 2>/dev/null) || true
    for pid in $ids; do
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 30); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    done
}

case $cmd in
start)
    for tool in dbus-daemon pipewire wireplumber pipewire-pulse pactl pacat; do
        command -v $tool >/dev/null || { echo "pipewire-server.sh: $tool is missing" >&2; exit 77; }
    done
    sinks=("$@")
    [ ${#sinks[@]} -gt 0 ] || sinks=(spk micsink)
    mkdir -p "$dir/rt" "$dir/home" "$dir/config/pipewire/pipewire-pulse.conf.d"
    chmod 700 "$dir/rt"
    dir=$(cd "$dir" && pwd)
    export XDG_RUNTIME_DIR=$dir/rt HOME=$dir/home XDG_CONFIG_HOME=$dir/config
    export XDG_STATE_HOME=$dir/home/state XDG_DATA_HOME=$dir/home/data
    export PULSE_SERVER=unix:$dir/rt/native
    unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR PIPEWIRE_CONFIG_DIR DISPLAY
    printf 'pulse.properties = {\n    server.address = [ "unix:%s/rt/native" ]\n}\n' "$dir" \
        >"$dir/config/pipewire/pipewire-pulse.conf.d/address.conf"
    : >"$dir/pids"
    # A failure from here on leaves nothing running.
    trap 'stop' EXIT

    dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/rt/bus" \
        >"$dir/dbus.log" 2>&1 &
    echo $! >"$dir/bus.pid"
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/rt/bus
    waited 100 test -S "$dir/rt/bus" ||
        { echo "pipewire-server.sh: dbus-daemon did not start: $(cat "$dir/dbus.log")" >&2; exit 1; }
    pipewire >"$dir/pipewire.log" 2>&1 &
    echo $! >>"$dir/pids"
    waited 100 test -S "$dir/rt/pipewire-0" ||
        { echo "pipewire-server.sh: pipewire did not start, see $dir/pipewire.log" >&2; exit 1; }
    pipewire-pulse >"$dir/pipewire-pulse.log" 2>&1 &
    echo $! >>"$dir/pids"
    wireplumber >"$dir/wireplumber.log" 2>&1 &
    echo $! >>"$dir/pids"
    waited 100 pactl info ||
        { echo "pipewire-server.sh: the pulse service does not answer, see $dir/pipewire-pulse.log" >&2; exit 1; }

    names=()
    for s in "${sinks[@]}"; do
        channels=1
        [[ $s == *:* ]] && channels=${s#*:}
        names+=("${s%%:*}")
        pactl load-module module-null-sink sink_name="${s%%:*}" rate=8000 channels="$channels" >/dev/null ||
            { echo "pipewire-server.sh: module-null-sink ${s%%:*} failed" >&2; exit 1; }
    done
    for s in "${names[@]}"; do
        waited 50 eval "pactl list short sinks | grep -q '[[:space:]]${s}[[:space:]]'" ||
            { echo "pipewire-server.sh: sink $s does not appear" >&2; exit 1; }
    done
    pactl set-default-sink "${names[0]}"
    pactl set-default-source "${names[1]:-${names[0]}}.monitor"
    for s in "${names[@]}"; do
        pacat -p --device="$s" --latency-msec=20 --format=s16le --rate=8000 --channels=1 /dev/zero \
            >>"$dir/pacat.log" 2>&1 &
        echo $! >>"$dir/pids"
    done
    sleep 1.5
    trap - EXIT
    printf 'export XDG_RUNTIME_DIR=%q HOME=%q PULSE_SERVER=%q\n' "$XDG_RUNTIME_DIR" "$HOME" "$PULSE_SERVER" |
        tee "$dir/env"
    ;;
stop)
    [ -d "$dir" ] || exit 0
    stop
    rm -rf "$dir"
    ;;
*)
    echo "usage: pipewire-server.sh start|stop DIR [SINK...]" >&2
    exit 2
    ;;
esac
