# shellcheck shell=bash
# Stations of the real program for scripts: a virtual display with a tray host, and per station a
# sound server, a settings directory and the program, all in the station's network namespace.
#
# Source it after netns.sh, once netns_stations has made the namespaces:
#   . tests/support/netns.sh; . tests/support/station.sh
#   station_require [TOOL...]             # exit 77 (skipped) when a tool is missing
#   station_display DIR                   # Xvfb and trayer; exports DISPLAY
#   station_sound DIR A B                 # a PulseAudio server per station (pulse-server.sh)
#   station_shared_sound DIR "A B" SINK...  # or one server for all (its sinks as pulse-server.sh
#                                         # takes them); STATION_SINK[S] and STATION_SOURCE[S]
#                                         # then name each station's speaker and microphone
#   $(station_on A) pacat -r ...          # a command on A, with A's server, home and settings
#   station_start A GOMONETS [LEFT]       # the program on A; sets STATION_APP[A], STATION_WIN[A]
#   station_call A 10.77.0.1 224.5.3.2    # types "Ваш IP" and "Канал", clicks "Старт"
#   station_cleanup                       # from the script's EXIT trap, before netns_cleanup
#   trap 'station_teardown DIR' EXIT      # or both, and DIR removed (kept with GOMONETS_E2E_KEEP)
#   fail MESSAGE; die MESSAGE; station_verdict   # a failure counted; one that ends the script;
#                                         # the end: PASS, or the stations' logs and status 1
# Without namespaces, for a display alone: require_tools TOOL..., station_xvfb DIR [SIZE],
# station_cleanup; until_true as below.
# DIR is the script's own temp directory; station S keeps its files in DIR/S (pulse/, config/,
# app.log). The display and tray host run outside the namespaces (Xvfb's abstract socket is per
# namespace, its /tmp/.X11-unix socket is not), so station_cleanup ends them by their ids.

declare -A STATION_APP STATION_WIN STATION_PULSE STATION_SINK STATION_SOURCE
STATION_DIR=""
STATION_HELPERS=()

require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing" >&2; exit 77; }
    done
}

# station_require [TOOL...]: the stations' tools, and those that the script needs besides.
station_require() { require_tools Xvfb trayer xdotool pulseaudio pactl pacat "$@"; }

# until_true TENTHS COMMAND...: runs COMMAND every tenth of a second until it succeeds.
until_true() {
    local tries=$1 i
    shift
    for ((i = 0; i < tries; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# A process that has ended but is not yet reaped still answers kill -0.
station_running() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null)
    [ -n "$state" ] && [[ $state != Z* ]]
}

# station_xvfb DIR [SIZE]: a display of SIZE (1024x768) with no window manager; exports DISPLAY.
# Xvfb picks a free display number itself.
station_xvfb() {
    STATION_DIR=$1
    Xvfb -displayfd 3 -screen 0 "${2:-1024x768}x24" -nolisten tcp 3>"$STATION_DIR/display" \
        2>"$STATION_DIR/xvfb.log" &
    STATION_HELPERS+=($!)
    until_true 100 test -s "$STATION_DIR/display" ||
        { echo "Xvfb did not start: $(cat "$STATION_DIR/xvfb.log")" >&2; return 1; }
    DISPLAY=":$(cat "$STATION_DIR/display")"
    export DISPLAY
}

station_display() {
    station_xvfb "$1" || return 1
    trayer --edge bottom --align right --widthtype pixel --width 100 --heighttype pixel \
        --height 24 >"$STATION_DIR/trayer.log" 2>&1 &
    STATION_HELPERS+=($!)
}

# station_sound DIR STATION...: the servers start in parallel; each runs in its station's
# namespace, so that netns_cleanup takes it along.
station_sound() {
    STATION_DIR=$1
    shift
    local s rc here
    here=$(dirname "${BASH_SOURCE[0]}")
    declare -A job
    for s in "$@"; do
        mkdir -p "$STATION_DIR/$s/config"
        STATION_PULSE[$s]=$STATION_DIR/$s/pulse
        ip netns exec "$(netns_name "$s")" bash "$here/pulse-server.sh" start \
            "$STATION_DIR/$s/pulse" >/dev/null 2>"$STATION_DIR/$s/pulse.err" &
        job[$s]=$!
    done
    for s in "$@"; do
        wait "${job[$s]}"
        rc=$?
        [ $rc = 77 ] && exit 77
        [ $rc = 0 ] || { echo "station $s: sound server: $(cat "$STATION_DIR/$s/pulse.err")" >&2; return 1; }
    done
}

# station_shared_sound DIR "STATION..." SINK...: one server in the bridge's namespace, reached by
# every station through its socket (a file, the same in every network namespace).
station_shared_sound() {
    STATION_DIR=$1
    local s here
    here=$(dirname "${BASH_SOURCE[0]}")
    for s in $2; do
        mkdir -p "$STATION_DIR/$s/config"
        STATION_PULSE[$s]=$STATION_DIR/pulse
    done
    shift 2
    ip netns exec "$(netns_name br)" bash "$here/pulse-server.sh" start "$STATION_DIR/pulse" "$@" \
        >/dev/null 2>"$STATION_DIR/pulse.err"
    case $? in
    0) ;;
    77) exit 77 ;;
    *) echo "sound server: $(cat "$STATION_DIR/pulse.err")" >&2; return 1 ;;
    esac
}

# The id of station S's sound server (the first process that pulse-server.sh started).
station_sound_pid() { head -n 1 "${STATION_PULSE[$1]}/pids"; }

# station_on STATION: the words that run a command on the station (a command line, not a
# function, so that $! is the command's own id: env and ip netns exec both exec).
station_on() {
    local p=${STATION_PULSE[$1]} device=()
    [ -n "${STATION_SINK[$1]:-}" ] && device+=("PULSE_SINK=${STATION_SINK[$1]}")
    [ -n "${STATION_SOURCE[$1]:-}" ] && device+=("PULSE_SOURCE=${STATION_SOURCE[$1]}")
    echo env "XDG_RUNTIME_DIR=$p/rt" "HOME=$p/home" "PULSE_SERVER=unix:$p/rt/native" \
        "${device[@]}" "XDG_CONFIG_HOME=$STATION_DIR/$1/config" ip netns exec "$(netns_name "$1")"
}

station_window() {
    xdotool search --all --onlyvisible --pid "$1" --name '^Гомонец$' 2>/dev/null | head -n 1
}

# station_start STATION GOMONETS [LEFT]: starts the program and, with LEFT, moves its window there.
station_start() {
    local s=$1 i
    QT_QPA_PLATFORM=xcb $(station_on "$s") "$2" >>"$STATION_DIR/$s/app.log" 2>&1 &
    STATION_APP[$s]=$!
    STATION_WIN[$s]=""
    for ((i = 0; i < 150; i++)); do
        station_running "${STATION_APP[$s]}" ||
            { echo "station $s: the program ended at start-up" >&2; return 1; }
        STATION_WIN[$s]=$(station_window "${STATION_APP[$s]}")
        [ -n "${STATION_WIN[$s]}" ] && break
        sleep 0.1
    done
    [ -n "${STATION_WIN[$s]}" ] || { echo "station $s: no window" >&2; return 1; }
    [ -z "${3:-}" ] || xdotool windowmove "${STATION_WIN[$s]}" "$3" 109
}

# station_close WMCTL STATION: closes the window; the program must end by itself, with status 0
# (the sanitizers' leak check included when built so).
station_close() {
    local s=$2
    "$1" close "${STATION_WIN[$s]}"
    if ! until_true 100 eval '! station_running "${STATION_APP[$s]}"'; then
        fail "station $s: closing does not end the program"
        return 0
    fi
    wait "${STATION_APP[$s]}" || fail "station $s: the program exits with status $?"
}

# station_speech RAW RATE TEXT: TEXT spoken into RAW, 16-bit mono samples at RATE.
station_speech() {
    espeak-ng -w "$1.wav" "$3" && sox "$1.wav" -r "$2" -c 1 -b 16 -e signed -t raw "$1"
} >/dev/null 2>&1

# station_talk RAW RATE SECONDS SEED: SECONDS of talk that never repeats, so that a stretch of it
# is found in one place only; each SEED talks differently.
station_talk() {
    local words=(apple river mountain seven golden window quiet thunder silver garden orange
        winter paper yellow morning candle forest ocean marble purple engine basket copper violin
        rocket lemon)
    local i j text=""
    for ((i = 1; i <= $3 / 2 + 12; i++)); do
        for ((j = 0; j < 5; j++)); do
            text+="${words[$(((i * 7 + j * 11 + $4 * 13 + i * j) % 26))]} "
        done
        text+="number $((i * 37 + $4 * 101)). "
    done
    station_speech "$1.full" "$2" "$text" &&
        head -c $(($3 * $2 * 2)) "$1.full" >"$1" &&
        [ "$(stat -c %s "$1")" = $(($3 * $2 * 2)) ]
}

# Client positions of the controls (the window has no frame: Xvfb runs no window manager).
# shellcheck disable=SC2034 # STATION_STOP is for the scripts that source this file
STATION_EDIT1=(124 38) STATION_COMBO1=(110 78) STATION_START=(61 208) STATION_STOP=(165 208)

station_click() { xdotool mousemove --window "${STATION_WIN[$1]}" "$2" "$3" click 1; }

# station_type STATION X Y TEXT: replaces the text of the box at X,Y.
station_type() {
    station_click "$1" "$2" "$3"
    xdotool key --clearmodifiers ctrl+a type --delay 5 "$4"
}

# station_call STATION ADDRESS CHANNEL: fills in the window and clicks "Старт".
station_call() {
    station_type "$1" "${STATION_EDIT1[@]}" "$2"
    station_type "$1" "${STATION_COMBO1[@]}" "$3"
    station_click "$1" "${STATION_START[@]}"
}

station_cleanup() {
    local pid
    for pid in "${STATION_HELPERS[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${STATION_HELPERS[@]}"; do wait "$pid" 2>/dev/null; done
    STATION_HELPERS=()
}

# station_teardown DIR: the helpers, then the namespaces with the programs and sound servers in
# them, then DIR, first copied to $GOMONETS_E2E_KEEP when that is set.
station_teardown() {
    station_cleanup
    netns_cleanup
    [ -n "${GOMONETS_E2E_KEEP:-}" ] && mkdir -p "$GOMONETS_E2E_KEEP" &&
        cp -r "$1"/. "$GOMONETS_E2E_KEEP"
    rm -rf "$1"
}

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The end of the log of every station that has one.
station_logs() {
    local log
    [ -n "$STATION_DIR" ] || return 0
    for log in "$STATION_DIR"/*/app.log; do
        [ -s "$log" ] && { echo "--- station $(basename "$(dirname "$log")"):"; tail -n 30 "$log"; }
    done
    return 0
}

die() {
    echo "FAIL: $*"
    station_logs
    exit 1
}

station_verdict() {
    [ "$failures" = 0 ] && { echo "PASS"; exit 0; }
    station_logs
    echo "$failures failure(s)"
    exit 1
}
