#!/usr/bin/env bash
# One station of the real program in a call on an office's channel: N other stations that send
# silence (or a room's floor at -60 dBFS) every 120 ms, as every station in a call does, and among
# them 0, 1, 2 or 32 talkers who start after the others run (bench/office.cpp, one process, each
# sender a socket of its own). For each run it prints the station's CPU (window shown, then in the
# tray), wake-ups, memory, the sound server's CPU and streams, the datagrams that the station's
# host dropped, and each talker's correlation and delay in what the station played; then the same
# with another application playing a tone on the station's sink, and last the call benchmark's
# two-station call of ours and of trx. Prints the load beside each figure; asserts nothing.
#
# Usage (as root): bench/run-office-bench.sh [--quick] [--seconds S] [--counts "N..."]
#                  [--talkers "T..."] [--kinds "silence noise"] [--no-call] [--keep DIR]
#   --quick      N = 0, 100, 250 with 0, 1, 2 talkers, 15 s a run (about 8 minutes with the call)
#   --seconds S  length of a run (default 30, at least 12); the others start at 0, the talkers
#                at a fifth of it, the window goes to the tray at its middle
#   --counts, --talkers, --kinds  the set of runs (default 0 8 31 100 250; 0 1 2 32; both kinds);
#                N = 0 is run once, its kind being none
#   --no-call    leaves out the two-station calls (bench/run-call-bench.sh --only server)
#   --keep DIR   leaves the recording, the voices and the logs in DIR
# BUILD_DIR (default build/bench) is a release build of the program and the tools.
# The station and the office live in network namespaces of their own on a bridge (10.67.0.x;
# nothing leaves them); the station has a PulseAudio server of its own (8000 Hz null sinks).
set -u
cd "$(dirname "$0")/.." || exit 1
seconds=30 counts="0 8 31 100 250" talkers="0 1 2 32" kinds="silence noise" keep="" with_call=1
usage() {
    echo "usage: bench/run-office-bench.sh [--quick] [--seconds S] [--counts \"N...\"] [--talkers \"T...\"] [--kinds \"silence noise\"] [--no-call] [--keep DIR]" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case $1 in
    --quick) seconds=15 counts="0 100 250" talkers="0 1 2"; shift ;;
    --seconds) seconds=${2:-}; shift 2 || usage ;;
    --counts) counts=${2:-}; shift 2 || usage ;;
    --talkers) talkers=${2:-}; shift 2 || usage ;;
    --kinds) kinds=${2:-}; shift 2 || usage ;;
    --no-call) with_call=0; shift ;;
    --keep) keep=${2:?--keep needs a directory}; shift 2 ;;
    *) usage ;;
    esac
done
# number VALUE MOST: VALUE is a whole number of at most MOST.
number() { [[ $1 =~ ^[0-9]+$ ]] && [ "$1" -le "$2" ]; }
if ! number "$seconds" 600 || [ "$seconds" -lt 12 ]; then echo "--seconds takes 12 to 600" >&2; exit 2; fi
for n in $counts; do number "$n" 900 || { echo "bad count $n" >&2; exit 2; }; done
for n in $talkers; do number "$n" 64 || { echo "bad talkers $n" >&2; exit 2; }; done
for k in $kinds; do [[ $k =~ ^(silence|noise)$ ]] || { echo "bad kind $k" >&2; exit 2; }; done
[ "$(id -u)" -eq 0 ] || { echo "run-office-bench.sh: needs root (network namespaces)" >&2; exit 1; }

scripts/deps.sh test || exit 1
build=${BUILD_DIR:-build/bench}
if ! cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGOMONETS_TESTS=ON >"/tmp/cmake-$$.log" 2>&1 ||
    ! cmake --build "$build" --target gomonets correlate wmctl office >>"/tmp/cmake-$$.log" 2>&1; then
    cat "/tmp/cmake-$$.log"
    rm -f "/tmp/cmake-$$.log"
    exit 1
fi
rm -f "/tmp/cmake-$$.log"
gomonets=$build/app/gomonets correlate=$build/tests/e2e/correlate wmctl=$build/tests/e2e/wmctl
office=$build/bench/office

# shellcheck source=tests/support/netns.sh
. tests/support/netns.sh
# shellcheck source=tests/support/station.sh
. tests/support/station.sh
station_require espeak-ng sox

declare -A addr=([S]=10.67.0.1 [T]=10.67.0.2)
channel=224.5.3.67
port=15382
rate=8000
# The talkers start at a fifth of a run; the window is shown from a second after that to the
# middle of the talk, then in the tray from a second later to half a second before the end.
lead=$((seconds / 5))
shown_from=$((lead + 1)) shown_to=$(((seconds + lead) / 2))
tray_from=$((shown_to + 1)) tray_to=$(awk -v s="$seconds" 'BEGIN { print s - 0.5 }')
gap=3 # between runs: every sender of a run silent for longer than a station keeps a sender

tmp=$(mktemp -d /tmp/gomonets-office-XXXXXX)
# shellcheck disable=SC2317 # called by the trap
cleanup() {
    station_cleanup
    netns_cleanup
    [ -n "$keep" ] && mkdir -p "$keep" && cp -r "$tmp"/. "$keep"
    rm -rf "$tmp"
}
netns_stations "ob$$" S="${addr[S]}/24" T="${addr[T]}/24" || exit 1
trap cleanup EXIT
die() {
    echo "run-office-bench.sh: $*" >&2
    exit 1
}

# Long enough that no talker's stretch repeats: talker N speaks from N * 7 s on.
station_talk "$tmp/speech.raw" $rate 300 3 || die "espeak-ng or sox failed"
sox -n -r $rate -c 1 -b 16 -e signed -t raw "$tmp/tone.raw" synth 600 sine 1000 vol 0.05 ||
    die "sox failed"

station_display "$tmp" || die "no display"
station_sound "$tmp" S || die "no sound server"
station_start S "$gomonets" || die "the station did not start"
station_call S "${addr[S]}" $channel
sleep 3
app=${STATION_APP[S]}
server=$(station_sound_pid S)

$(station_on S) pacat -r --device=spk.monitor --latency-msec=20 --format=s16le --rate=$rate \
    --channels=1 "$tmp/heard.raw" &
recorder=$!
STATION_HELPERS+=("$recorder")
sleep 0.3

# snap PID FILE: "time cpu_ns switches rss_kB" of the process, over all its threads: the time on
# a CPU from the scheduler's own count (to the nanosecond: a stretch of a few seconds is a few
# hundred of /proc's ticks), the context switches voluntary and not.
snap() {
    local task ns=0 sw=0 v
    [ -d /proc/"$1" ] || { echo "- - - -" >"$2"; return 0; }
    for task in /proc/"$1"/task/*; do
        read -r v _ <"$task/schedstat" 2>/dev/null && ns=$((ns + v))
        v=$(awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }' "$task/status" 2>/dev/null)
        sw=$((sw + ${v:-0}))
    done
    echo "$(date +%s.%N) $ns $sw $(awk '/^VmRSS/ { print $2 }' /proc/"$1"/status 2>/dev/null)" >"$2"
}
# rate_of FROM TO: "CPU% wake-ups/s RSS_MB" between two snapshots.
rate_of() {
    local t0 c0 w0 m0 t1 c1 w1 m1
    read -r t0 c0 w0 m0 <"$1"
    read -r t1 c1 w1 m1 <"$2"
    if [ "$t0" = - ] || [ "$t1" = - ]; then echo "- - -"; return 0; fi
    awk -v t0="$t0" -v t1="$t1" -v c0="$c0" -v c1="$c1" -v w0="$w0" -v w1="$w1" -v m="$m1" \
        'BEGIN { d = t1 - t0; printf "%.2f %.0f %.1f\n", (c1 - c0) / 1e9 / d * 100, (w1 - w0) / d, m / 1024 }'
}
# udp: the station's host's "InErrors RcvbufErrors".
udp() {
    # shellcheck disable=SC2016 # awk's fields
    ip netns exec "$(netns_name S)" awk '/^Udp:/ { if (!h) { for (i = 2; i <= NF; i++) k[$i] = i; h = 1 }
        else print $k["InErrors"], $k["RcvbufErrors"] }' /proc/net/snmp
}
load() { cut -d' ' -f1-3 /proc/loadavg; }
# sink_inputs FILE: the server's playback streams, once a second, until stopped.
sink_inputs() {
    while :; do
        $(station_on S) pactl list short sink-inputs 2>/dev/null | wc -l >>"$1"
        sleep 1
    done
}
# shellcheck disable=SC2317 # called through until_true
shown() { [ -n "$(station_window "$app")" ]; }
# Back from the tray: a click on the icon (a few, the tray host takes a moment).
restore() {
    local icon _
    icon=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n 1)
    [ -n "$icon" ] || return 1
    for _ in 1 2 3; do
        xdotool mousemove --window "$icon" 8 8 click 1
        until_true 10 shown && break
    done
    STATION_WIN[S]=$(station_window "$app")
    [ -n "${STATION_WIN[S]}" ]
}

# one_run NAME N KIND TALKERS [tone]: a run of the office; its figures in $tmp/NAME.*.
runs=()
one_run() {
    local name=$1 n=$2 kind=$3 t=$4 senders=() sampler player=""
    runs+=("$name")
    [ "$n" -gt 0 ] && senders+=("$kind:$n")
    [ "$t" -gt 0 ] && senders+=("speech:$t@$lead")
    [ ${#senders[@]} -gt 0 ] || senders=("silence:1@$seconds") # nobody: a sender that never starts
    echo "$n $kind $t ${5:-}" >"$tmp/$name.what"
    mkdir -p "$tmp/$name.voices"
    if [ "${5:-}" = tone ]; then
        $(station_on S) pacat -p --latency-msec=20 --format=s16le --rate=$rate --channels=1 \
            "$tmp/tone.raw" &
        player=$!
        STATION_HELPERS+=("$player")
        sleep 1
    fi
    udp >"$tmp/$name.udp0"
    OFFICE_VOICES=$tmp/$name.voices ip netns exec "$(netns_name T)" "$office" $channel $port \
        "${addr[T]}" "$tmp/speech.raw" "$tmp/$name.mix.raw" "$seconds" "${senders[@]}" \
        >"$tmp/$name.out" 2>&1 &
    local pid=$!
    STATION_HELPERS+=("$pid")
    until_true 20 grep -qs '^start=' "$tmp/$name.out" || die "the office did not start: $(cat "$tmp/$name.out")"
    local start
    start=$(sed -n 's/^start=//p' "$tmp/$name.out")
    at() { local r; r=$(awk -v s="$start" -v a="$1" -v n="$(date +%s.%N)" 'BEGIN { d = s + a - n; print (d > 0 ? d : 0) }'); sleep "$r"; }
    : >"$tmp/$name.inputs"
    at $shown_from
    sink_inputs "$tmp/$name.inputs" &
    sampler=$!
    snap "$app" "$tmp/$name.shown0"
    snap "$server" "$tmp/$name.server0"
    at $shown_to
    snap "$app" "$tmp/$name.shown1"
    "$wmctl" iconify "${STATION_WIN[S]}" >/dev/null 2>&1
    until_true 30 eval '! shown' || echo "$name: the window does not hide" >>"$tmp/notes"
    at $tray_from
    snap "$app" "$tmp/$name.tray0"
    at "$tray_to"
    snap "$app" "$tmp/$name.tray1"
    snap "$server" "$tmp/$name.server1"
    kill "$sampler"
    wait "$sampler" 2>/dev/null
    load >"$tmp/$name.load"
    wait "$pid" || echo "$name: the office failed: $(cat "$tmp/$name.out")" >>"$tmp/notes"
    udp >"$tmp/$name.udp1"
    [ -n "$player" ] && kill "$player" && wait "$player" 2>/dev/null
    station_running "$app" || die "the station ended in run $name"
    restore || die "the window does not come back from the tray"
    sleep $gap
}

echo "Office benchmark: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), Linux $(uname -r)"
echo "Гомонец at $(git rev-parse --short HEAD 2>/dev/null)$(git diff --quiet HEAD -- app audio net platform 2>/dev/null || echo ' with changes')"
echo "Runs of $seconds s: the talkers from $lead s, the window shown over $shown_from..$shown_to s, in the tray over $tray_from..$tray_to s"
echo "Load at the start: $(load)"
for n in $counts; do
    for kind in $([ "$n" = 0 ] && echo none || echo "$kinds"); do
        for t in $talkers; do one_run "$n.$kind.$t" "$n" "$kind" "$t"; done
    done
done
# Another application on the station's sink: a tone, all through the run.
tone_n=100
[[ " $counts " == *" 100 "* ]] || tone_n=$(echo "$counts" | tr ' ' '\n' | sort -n | tail -n 1)
one_run "$tone_n.silence.1.tone" "$tone_n" silence 1 tone
kill -INT "$recorder"
stopped_at=$(date +%s.%N)
wait "$recorder"
# The recording's start: its length back from its end (its stream takes a while to open).
recorded_at=$(awk -v e="$stopped_at" -v n="$(stat -c %s "$tmp/heard.raw")" -v r=$rate \
    'BEGIN { printf "%.4f", e - n / 2 / r }')

value() { sed -n "s/.*$1=\([-0-9.]*\).*/\1/p" <<<"$2"; }
cut_raw() { # FILE FROM_SECONDS SECONDS OUT
    local from len
    from=$(awk -v a="$2" -v r=$rate 'BEGIN { printf "%d", a * r }')
    len=$(awk -v a="$3" -v r=$rate 'BEGIN { printf "%d", a * r }')
    tail -c +$((from * 2 + 1)) "$1" | head -c $((len * 2)) >"$4"
}
# The tone's run: its frequency notched out of both sides before comparing.
notch() { sox "${raw[@]}" "$1" "${raw[@]}" "$1.n" bandreject 1000 100h 2>/dev/null && mv "$1.n" "$1"; }
raw=(-t raw -r "$rate" -e signed -b 16 -c 1)
# heard NAME: each talker's voice in what the station played, then all of them summed, each at
# the lag where it was found (the sound server starts each stream with a latency of its own):
# "sum C; voices C@DELAY_ms ...", the delay from the voice's send to its sound.
heard() {
    local name=$1 t tone start base r len v lags=() cs=() least args=() list=""
    read -r _ _ t tone <"$tmp/$name.what"
    [ "$t" -gt 0 ] || { echo "-"; return 0; }
    start=$(sed -n 's/^start=//p' "$tmp/$name.out")
    base=$(awk -v s="$start" -v r="$recorded_at" -v a="$lead" 'BEGIN { printf "%.4f", s + a - r }')
    len=$((seconds - lead - 3))
    cut_raw "$tmp/heard.raw" "$base" $((len + 2)) "$tmp/stretch.raw"
    [ "${tone:-}" = tone ] && notch "$tmp/stretch.raw"
    for ((v = 0; v < t; v++)); do
        cut_raw "$tmp/$name.voices/$v.raw" "$lead" $len "$tmp/voice.$v.raw"
        [ "${tone:-}" = tone ] && notch "$tmp/voice.$v.raw"
        r=$("$correlate" "$tmp/voice.$v.raw" "$tmp/stretch.raw" 0 $((2 * rate)))
        lags+=("$(value lag "$r")") cs+=("$(value correlation "$r")")
        list+=" ${cs[v]}@$(awk -v l="${lags[v]}" -v r=$rate 'BEGIN { printf "%.0f", l / r * 1000 }')"
    done
    least=$(printf '%s\n' "${lags[@]}" | sort -n | head -n 1)
    for ((v = 0; v < t; v++)); do
        sox "${raw[@]}" "$tmp/voice.$v.raw" "${raw[@]}" "$tmp/shifted.$v.raw" pad "$((lags[v] - least))s" 2>/dev/null
        args+=(-v 1 "${raw[@]}" "$tmp/shifted.$v.raw")
    done
    if [ "$t" -gt 1 ]; then sox -m "${args[@]}" "${raw[@]}" "$tmp/sum.raw" 2>/dev/null
    else cp "$tmp/shifted.0.raw" "$tmp/sum.raw"; fi
    r=$("$correlate" "$tmp/sum.raw" "$tmp/stretch.raw" 0 $((2 * rate)))
    # A voice among T equal ones that is played correlates about 1/sqrt(T) with the speaker; one
    # that is not, near 0: heard counts those over half of that.
    local count
    count=$(printf '%s\n' "${cs[@]}" | awk -v t="$t" '$1 >= 0.5 / sqrt(t) { n++ } END { print n + 0 }')
    echo "$count of $t heard, sum $(value correlation "$r"); voices$list"
}
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) printf "%s/%s", v[int((NR + 1) / 2)], v[NR]; else print "-" }'; }

echo
echo "Per run: CPU of one core (window shown / in the tray), wake-ups a second (voluntary and"
echo "involuntary context switches, shown / tray), RSS; the sound server's CPU and its playback"
echo "streams (median/most, 2 of them the sinks' keep-alive ones); the station's host's UDP InErrors"
echo "and RcvbufErrors over the run; the load (1, 5, 15 min) at the run's end; what the station"
echo "played: the talkers heard, the correlation of their sum, each talker's correlation@delay (ms)."
printf '%-6s %-13s %-7s %-15s %-11s %-6s %-8s %-8s %-6s %-6s %s\n' others kind talkers "CPU %" \
    "wake-ups/s" "RSS MB" "server %" streams "drops" load "heard"
for name in "${runs[@]}"; do
    read -r n kind t tone <"$tmp/$name.what"
    read -r c0 w0 m0 <<<"$(rate_of "$tmp/$name.shown0" "$tmp/$name.shown1")"
    read -r c1 w1 _ <<<"$(rate_of "$tmp/$name.tray0" "$tmp/$name.tray1")"
    read -r sc _ _ <<<"$(rate_of "$tmp/$name.server0" "$tmp/$name.server1")"
    read -r e0 b0 <"$tmp/$name.udp0"
    read -r e1 b1 <"$tmp/$name.udp1"
    printf '%-6s %-13s %-7s %-15s %-11s %-6s %-8s %-8s %-6s %-6s %s\n' "$n" "$kind${tone:+ +tone}" "$t" \
        "$c0 / $c1" "$w0 / $w1" "$m0" "$sc" "$(median <"$tmp/$name.inputs")" \
        "$((e1 - e0))/$((b1 - b0))" "$(cut -d' ' -f1 "$tmp/$name.load")" "$(heard "$name")"
done
for name in "${runs[@]}"; do
    grep -H -v -e '^start=' -e 'failed=0 late=0$' "$tmp/$name.out" 2>/dev/null | sed 's/^/office said: /'
done
[ -s "$tmp/notes" ] && sed 's/^/note: /' "$tmp/notes"
grep -v '^$' "$tmp/S/app.log" 2>/dev/null | head -n 5 | sed 's/^/station said: /'
echo "Load at the end of the office runs: $(load)"

if [ $with_call = 1 ]; then
    # Its namespaces are its own; this run's are gone first.
    station_cleanup
    netns_cleanup
    echo
    echo "The two-station call of ours and of trx (bench/run-call-bench.sh --only server), load $(load):"
    CALL_BENCH_NET=10.67.0 BUILD_DIR=$build bench/run-call-bench.sh --only server 2>&1
fi
exit 0
