#!/usr/bin/env bash
# A private PulseAudio server with null sinks, so that ALSA's "default" works without sound hardware.
#
#   eval "$(tests/support/pulse-server.sh start DIR [SINK...])"   # sinks default to: spk micsink
#   trap 'tests/support/pulse-server.sh stop DIR' EXIT
#
# A sink given as NAME:CHANNELS has that many channels (one otherwise), all at 8000 Hz.
# Audio goes through the socket unless PULSE_SERVER_SHM=yes: then through shared memory, as on
# a desktop (the benchmarks ask for it; the tests keep to the socket).
# start makes DIR (a fresh directory of the caller's), starts the server and one silent stream
# per sink (an idle null sink stalls a new stream for a second or two), sets the default sink to
# the first sink and the default source to the monitor of the second (the "microphone": what is
# played into that sink is captured), waits until the sinks run, and prints the export lines for
# XDG_RUNTIME_DIR, HOME and PULSE_SERVER (also kept in DIR/env). stop ends, by their ids, the
# processes that start made and removes DIR. Several servers (one per station) need one DIR each.
# Needs pulseaudio and pulseaudio-utils; exits 77 (skip) when they are missing.
set -euo pipefail
cmd=${1:?usage: pulse-server.sh start|stop DIR [SINK...]}
dir=${2:?usage: pulse-server.sh start|stop DIR [SINK...]}
shift 2

case $cmd in
start)
    command -v pulseaudio >/dev/null && command -v pactl >/dev/null && command -v pacat >/dev/null ||
        { echo "pulse-server.sh: pulseaudio or pulseaudio-utils missing" >&2; exit 77; }
    sinks=("$@")
    [ ${#sinks[@]} -gt 0 ] || sinks=(spk micsink)
    mkdir -p "$dir/rt" "$dir/home"
    chmod 700 "$dir/rt"
    dir=$(cd "$dir" && pwd)
    export XDG_RUNTIME_DIR=$dir/rt HOME=$dir/home PULSE_SERVER=unix:$dir/rt/native
    args=(-n --daemonize=no --exit-idle-time=-1 --system=false --disallow-exit
          "--disable-shm=$([ "${PULSE_SERVER_SHM:-}" = yes ] && echo no || echo yes)"
          -L "module-native-protocol-unix socket=$dir/rt/native auth-anonymous=1")
    names=()
    for s in "${sinks[@]}"; do
        channels=1
        [[ $s == *:* ]] && channels=${s#*:}
        names+=("${s%%:*}")
        args+=(-L "module-null-sink sink_name=${s%%:*} rate=8000 channels=$channels")
    done
    pulseaudio "${args[@]}" >"$dir/server.log" 2>&1 &
    echo $! >"$dir/pids"
    for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl info >/dev/null 2>&1 || { echo "pulse-server.sh: server did not start, see $dir/server.log" >&2; exit 1; }
    pactl set-default-sink "${names[0]}"
    pactl set-default-source "${names[1]:-${names[0]}}.monitor"
    for s in "${names[@]}"; do
        pacat -p --device="$s" --latency-msec=20 --format=s16le --rate=8000 --channels=1 /dev/zero \
            >>"$dir/server.log" 2>&1 &
        echo $! >>"$dir/pids"
    done
    sleep 1.5
    printf 'export XDG_RUNTIME_DIR=%q HOME=%q PULSE_SERVER=%q\n' "$XDG_RUNTIME_DIR" "$HOME" "$PULSE_SERVER" |
        tee "$dir/env"
    ;;
stop)
    [ -d "$dir" ] || exit 0
    if [ -f "$dir/pids" ]; then
        while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$dir/pids"
        for _ in $(seq 30); do
            alive=0
            while read -r pid; do kill -0 "$pid" 2>/dev/null && alive=1; done <"$dir/pids"
            [ $alive = 0 ] && break
            sleep 0.1
        done
        while read -r pid; do kill -9 "$pid" 2>/dev/null || true; done <"$dir/pids"
    fi
    rm -rf "$dir"
    ;;
*)
    echo "usage: pulse-server.sh start|stop DIR [SINK...]" >&2
    exit 2
    ;;
esac
