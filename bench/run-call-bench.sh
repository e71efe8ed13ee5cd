#!/usr/bin/env bash
# A call of two stations, Гомонец through the sound server's API, then through ALSA, then trx (Opus
# over RTP multicast) on the same harness, and
# their figures side by side: mouth-to-ear delay, CPU per station, wake-ups of an idle station and of
# one whose window is in the tray, memory over the call. Prints a table; asserts nothing.
#
# Usage (as root): bench/run-call-bench.sh [--minutes N] [--only server|alsa] [--no-trx]
#                                          [--server pulseaudio|pipewire] [--keep DIR]
#   --minutes N  how long each call lasts (default 1); memory, CPU and open files are sampled
#                every second through it, and a call of 2 minutes or more prints them minute by
#                minute with the delay of that minute's utterances
#   --only NAME  one call of ours: through the sound server's API (server) or ALSA (alsa)
#   --no-trx     leaves out trx (with --only, an hour-long call then takes an hour, not three)
#   --server S   the sound server of the harness: PulseAudio (default), or PipeWire with its pulse
#                service and wireplumber (tests/support/pipewire-server.sh), the same sinks on it
#   --keep DIR   leaves the recordings, samples and logs in DIR
# BUILD_DIR (default build/bench) is a release build of the program and the test tools.
#
# Both stations live in network namespaces of their own on a bridge (addresses 10.81.0.x; nothing
# leaves them); one virtual display with a tray host shows both windows. One PulseAudio server
# (8000 Hz null sinks; or PipeWire's pulse service, with --server pipewire) serves both: A's
# microphone and B's speaker are the left and right channel of one sink, "air", so that one
# recording of it holds what was said and what was heard on one
# clock, and the delay comes to the sample (recordings from two servers differ by up to a period
# of each server's sink, 20 ms, as much as the goal). A's speaker and B's microphone are sinks of
# their own. A's microphone gets the same utterance every few seconds; cross-correlation finds it
# on both channels. CPU comes from /proc/PID/stat (every thread of the process, the sound
# server's client thread included), wake-ups from the threads' voluntary context switches, memory
# from VmRSS and VmHWM.
set -u
cd "$(dirname "$0")/.." || exit 1
minutes=1 keep="" with_trx=1 calls="server alsa" sound_server=pulseaudio
while [ $# -gt 0 ]; do
    case $1 in
    --minutes) minutes=${2:?--minutes needs a number}; shift 2 ;;
    --keep) keep=${2:?--keep needs a directory}; shift 2 ;;
    --no-trx) with_trx=0; shift ;;
    --server)
        case ${2:-} in pulseaudio | pipewire) sound_server=$2 ;; *) echo "--server takes pulseaudio or pipewire" >&2; exit 2 ;; esac
        shift 2 ;;
    --only)
        case ${2:-} in server | alsa) calls=$2 ;; *) echo "--only takes server or alsa" >&2; exit 2 ;; esac
        shift 2 ;;
    *) echo "usage: bench/run-call-bench.sh [--minutes N] [--only server|alsa] [--no-trx] [--server pulseaudio|pipewire] [--keep DIR]" >&2
       exit 2 ;;
    esac
done
[[ $minutes =~ ^[1-9][0-9]*$ ]] && [ "$minutes" -le 120 ] ||
    { echo "--minutes takes 1 to 120" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "run-call-bench.sh: needs root (network namespaces)" >&2; exit 1; }

scripts/deps.sh bench || exit 1
build=${BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGOMONETS_TESTS=ON >"/tmp/cmake-$$.log" 2>&1 &&
    cmake --build "$build" --target gomonets correlate wmctl >>"/tmp/cmake-$$.log" 2>&1 ||
    { cat "/tmp/cmake-$$.log"; rm -f "/tmp/cmake-$$.log"; exit 1; }
rm -f "/tmp/cmake-$$.log"
gomonets=$build/app/gomonets correlate=$build/tests/e2e/correlate wmctl=$build/tests/e2e/wmctl

# shellcheck source=../tests/support/netns.sh
. tests/support/netns.sh
# shellcheck source=../tests/support/station.sh
. tests/support/station.sh
station_require
for tool in espeak-ng sox $([ $with_trx = 1 ] && echo trx-tx trx-rx); do
    command -v "$tool" >/dev/null || { echo "run-call-bench.sh: $tool is missing" >&2; exit 1; }
done

# CALL_BENCH_NET: the first three parts of the stations' addresses, for a caller with a range of
# its own (bench/run-office-bench.sh).
net=${CALL_BENCH_NET:-10.81.0}
declare -A addr=([A]=$net.1 [B]=$net.2)
channel=224.5.3.81
# trx plays one stream per receiver: each direction gets a group of its own.
declare -A trx_group=([A]=239.81.0.1 [B]=239.81.0.2) trx_peer=([A]=B [B]=A)
trx_port=15390
# trx's own defaults but one channel (the microphone is mono) and a voice bitrate near GSM's 13
# kbit/s; at 8000 Hz its receiver loses step every half second (timestamp jumps), so it runs at
# its 48000 Hz, which the sound server converts.
trx_rate=48000 trx_frame=960 trx_bitrate=16 trx_buffer=16 trx_jitter=16
rate=8000
period=6 # seconds from one utterance to the next
hz=$(getconf CLK_TCK)

tmp=$(mktemp -d /tmp/gomonets-bench-XXXXXX)
jobs_here=() # recorders, players, samplers and tcpdump: ended by their ids, each in its turn
cleanup() {
    declare -F stop_jobs >/dev/null && stop_jobs
    if [ "$sound_server" = pipewire ] && [ -d "$tmp/pulse" ]; then
        cp "$tmp"/pulse/*.log "$tmp" 2>/dev/null
        ip netns exec "$(netns_name br)" bash tests/support/pipewire-server.sh stop "$tmp/pulse"
    fi
    station_cleanup
    netns_cleanup
    [ -n "$keep" ] && mkdir -p "$keep" && cp -r "$tmp"/. "$keep"
    rm -rf "$tmp"
}
netns_stations "cb$$" A="${addr[A]}/24" B="${addr[B]}/24" || exit 1
trap cleanup EXIT
die() {
    echo "run-call-bench.sh: $*" >&2
    exit 1
}

station_display "$tmp" || die "no display"
if [ "$sound_server" = pipewire ]; then
    # The stations reach it where station_on looks for a server, DIR/rt/native.
    for s in A B; do mkdir -p "$tmp/$s/config"; STATION_PULSE[$s]=$tmp/pulse; done
    STATION_DIR=$tmp
    ip netns exec "$(netns_name br)" bash tests/support/pipewire-server.sh start "$tmp/pulse" spkA micB air:2 \
        >/dev/null 2>"$tmp/pulse.err" || die "no PipeWire: $(cat "$tmp/pulse.err")"
    mapfile -t server_pids < <(head -n 3 "$tmp/pulse/pids") # pipewire, pipewire-pulse, wireplumber
    server_version="PipeWire $(dpkg-query -W -f='${Version}' pipewire) with pipewire-pulse and wireplumber $(dpkg-query -W -f='${Version}' wireplumber)"
else
    # Audio through shared memory, as a desktop's server takes it.
    PULSE_SERVER_SHM=yes station_shared_sound "$tmp" "A B" spkA micB air:2 || die "no sound server"
    server_pids=("$(station_sound_pid A)")
    server_version="PulseAudio $(dpkg-query -W -f='${Version}' pulseaudio)"
fi
# The remapped halves of "air" pass audio straight through to it, on its clock.
remap() { $(station_on A) pactl load-module "$@" >/dev/null || die "pactl load-module $1 failed"; }
remap module-remap-sink sink_name=mouthA master=air channels=1 master_channel_map=front-left \
    channel_map=mono remix=no
remap module-remap-source source_name=micA master=air.monitor channels=1 \
    master_channel_map=front-left channel_map=mono remix=no
remap module-remap-sink sink_name=earB master=air channels=1 master_channel_map=front-right \
    channel_map=mono remix=no
STATION_SOURCE[A]=micA STATION_SINK[A]=spkA
STATION_SOURCE[B]=micB.monitor STATION_SINK[B]=earB

# The utterance, then silence up to the period, as many times as the longest call needs.
espeak-ng -w "$tmp/s.wav" "The quick brown fox jumps over the lazy dog. Seven silver spoons." 2>/dev/null &&
    sox "$tmp/s.wav" -r $rate -c 1 -b 16 -e signed -t raw "$tmp/speech.raw" || die "espeak-ng or sox failed"
speech_samples=$(($(stat -c %s "$tmp/speech.raw") / 2))
head -c $((period * rate * 2)) /dev/zero >"$tmp/pad.raw"
cat "$tmp/speech.raw" "$tmp/pad.raw" | head -c $((period * rate * 2)) >"$tmp/one.raw"
call_seconds=$((minutes * 60))
reps=$(((call_seconds + 40) / period + 1))
for ((i = 0; i < reps; i++)); do cat "$tmp/one.raw"; done >"$tmp/talk.raw"

now() { date +%s.%N; }

# snap PID: one line per thread, "tid ticks switches name", then "total ticks" for the whole
# process (its stat counts threads that have ended too).
snap() {
    local pid=$1 task stat rest name vol fields
    for task in /proc/"$pid"/task/*; do
        stat=$(cat "$task/stat" 2>/dev/null) || continue
        name=${stat#*(} name=${name%)*} rest=${stat##*) }
        read -r -a fields <<<"$rest"
        vol=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null)
        echo "${task##*/} $((fields[11] + fields[12])) ${vol:-0} ${name// /_}"
    done
    stat=$(cat /proc/"$pid"/stat 2>/dev/null) || return 0
    rest=${stat##*) }
    read -r -a fields <<<"$rest"
    echo "total $((fields[11] + fields[12]))"
}
# snap_all LABEL PID...: the snapshots of several processes at one moment, in $tmp/LABEL.PID.
snap_all() {
    local label=$1 pid
    shift
    for pid in "$@"; do snap "$pid" >"$tmp/$label.$pid"; done
    now >"$tmp/$label.time"
}
# cpu FROM TO PID...: percent of one core that the processes used between two snapshots.
cpu() {
    local from=$1 to=$2 pid ticks=0 a b
    shift 2
    for pid in "$@"; do
        a=$(awk '$1 == "total" { print $2 }' "$tmp/$from.$pid")
        b=$(awk '$1 == "total" { print $2 }' "$tmp/$to.$pid")
        ticks=$((ticks + ${b:-0} - ${a:-0}))
    done
    awk -v t=$ticks -v hz="$hz" -v t0="$(cat "$tmp/$from.time")" -v t1="$(cat "$tmp/$to.time")" \
        'BEGIN { printf "%.2f", t / hz / (t1 - t0) * 100 }'
}
# wakeups FROM TO PID WHAT: between two snapshots, "count" the process's wake-ups a second;
# "cpu" the percent of a core by thread name, "switches" the wake-ups a second by thread name,
# busiest first.
wakeups() {
    awk -v t0="$(cat "$tmp/$1.time")" -v t1="$(cat "$tmp/$2.time")" -v what="$4" -v hz="$hz" '
        FNR == NR { if ($1 != "total") { ticks[$1] = $2; switches[$1] = $3 } next }
        $1 != "total" {
            d = $3 - ($1 in switches ? switches[$1] : 0); sum += d
            if (what == "cpu") d = ($2 - ($1 in ticks ? ticks[$1] : 0)) / hz * 100
            byname[$4] += d
        }
        END {
            s = t1 - t0
            if (what == "count") { printf "%.1f wake-ups/s", sum / s; exit }
            for (name in byname) if (byname[name] > 0) n++
            while (n-- > 0) {
                best = ""
                for (name in byname) if (byname[name] > 0 && (best == "" || byname[name] > byname[best])) best = name
                line = line sprintf("%s%s %.2f", (first++ ? ", " : ""), best, byname[best] / s)
                delete byname[best]
            }
            print first ? line : "none"
        }' "$tmp/$1.$3" "$tmp/$2.$3"
}

# sample_memory NAME PID...: every second, "second VmRSS VmHWM open-files CPU-ticks" of each
# process into $tmp/mem.NAME.PID, until stopped or the call's length and a minute more have passed.
sample_memory() {
    local name=$1 i pid fds stat rest fields
    shift
    for ((i = 0; i < call_seconds + 60; i++)); do
        for pid in "$@"; do
            fds=$(ls /proc/"$pid"/fd 2>/dev/null | wc -l)
            stat=$(cat /proc/"$pid"/stat 2>/dev/null) || continue
            rest=${stat##*) }
            read -r -a fields <<<"$rest"
            awk -v t="$i" -v n="$fds" -v c=$((fields[11] + fields[12])) \
                '/^VmRSS/ { r = $2 } /^VmHWM/ { h = $2 } END { if (r) print t, r, h, n, c }' \
                /proc/"$pid"/status 2>/dev/null >>"$tmp/mem.$name.$pid"
        done
        sleep 1
    done
}
# memory NAME PID: RSS at the start / steady (median of the second half) / at the end, and the peak.
memory() {
    local f=$tmp/mem.$1.$2 n steady
    [ -s "$f" ] || { echo "no samples"; return 0; }
    sort -n "$f" >"$tmp/mem.sorted"
    n=$(wc -l <"$tmp/mem.sorted")
    steady=$(tail -n $(((n + 1) / 2)) "$tmp/mem.sorted" | median 2)
    awk -v s="$steady" 'NR == 1 { a = $2 } { e = $2; h = $3 }
        END { printf "%.1f / %.1f / %.1f MB, peak %.1f", a / 1024, s / 1024, e / 1024, h / 1024 }' \
        "$tmp/mem.sorted"
}
# median FIELD: the median of that field of the lines read.
median() {
    sort -g -k"$1,$1" | awk -v f="$1" '{ v[NR] = $f } END { if (NR) print v[int((NR + 1) / 2)] }'
}

# record NAME: "air" (both channels) from now on, with the utterances into A's microphone.
record() {
    $(station_on A) pacat -r --device=air.monitor --latency-msec=20 --format=s16le --rate=$rate \
        --channels=2 "$tmp/$1.air.raw" &
    jobs_here+=($!)
    sleep 0.3
    # shellcheck disable=SC2046 # station_on prints a command line, to be split into its words
    timeout $((call_seconds + 60)) $(station_on A) pacat -p --device=mouthA --latency-msec=20 \
        --format=s16le --rate=$rate --channels=1 "$tmp/talk.raw" &
    jobs_here+=($!)
}
# Ends the recorders (pacat writes out what it has on SIGINT), players and samplers.
stop_jobs() {
    local pid
    for pid in "${jobs_here[@]}"; do kill -INT "$pid" 2>/dev/null; done
    for pid in "${jobs_here[@]}"; do
        until_true 30 eval '! station_running "$pid"' || kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    jobs_here=()
}

# window FILE FROM COUNT: COUNT samples of FILE from sample FROM on, as a file of its own.
window() {
    tail -c +$(($2 * 2 + 1)) "$1" | head -c $(($3 * 2)) >"$tmp/window.raw"
}
value() { sed -n "s/.*$1=\([-0-9.]*\).*/\1/p" <<<"$2"; }

# delays NAME: one line per utterance heard, "delay_ms correlation index", from A's microphone to B's
# speaker. Each utterance is found on the left channel first, then within three seconds after it
# on the right. An utterance that B's speaker does not carry (correlation under 0.5, as in the
# end-to-end test) is left out.
delays() {
    local said=$tmp/$1.said.raw heard=$tmp/$1.heard.raw said_len first k s m c
    sox -t raw -r $rate -e signed -b 16 -c 2 "$tmp/$1.air.raw" -t raw "$said" remix 1 &&
        sox -t raw -r $rate -e signed -b 16 -c 2 "$tmp/$1.air.raw" -t raw "$heard" remix 2 ||
        return 0
    said_len=$(($(stat -c %s "$said") / 2))
    window "$said" 0 $((period * rate * 2))
    m=$("$correlate" "$tmp/speech.raw" "$tmp/window.raw" 0 $((period * rate)))
    first=$(value lag "$m")
    for ((k = 0; ; k++)); do
        s=$((first + k * period * rate - rate / 10))
        [ $((s + 3 * rate + speech_samples)) -le "$said_len" ] || break
        window "$said" $s $((speech_samples + rate / 5))
        m=$("$correlate" "$tmp/speech.raw" "$tmp/window.raw" 0 $((rate / 5)))
        s=$((s + $(value lag "$m")))
        window "$heard" $s $((3 * rate + speech_samples))
        m=$("$correlate" "$tmp/speech.raw" "$tmp/window.raw" 0 $((3 * rate)))
        c=$(value correlation "$m")
        awk -v c="$c" 'BEGIN { exit !(c >= 0.5) }' || continue
        awk -v l="$(value lag "$m")" -v r=$rate -v c="$c" -v k=$k 'BEGIN { printf "%.1f %s %d\n", l / r * 1000, c, k }'
    done
}
# delay_summary NAME: "median min max first last count median-correlation", or "nothing".
delay_summary() {
    local f=$tmp/$1.delays
    delays "$1" >"$f"
    [ -s "$f" ] || { echo nothing; return 0; }
    echo "$(median 1 <"$f") $(sort -g "$f" | head -n 1 | cut -d' ' -f1)" \
        "$(sort -g "$f" | tail -n 1 | cut -d' ' -f1) $(head -n 1 "$f" | cut -d' ' -f1)" \
        "$(tail -n 1 "$f" | cut -d' ' -f1) $(wc -l <"$f") $(median 2 <"$f")"
}

echo "Call benchmark: $minutes min per call; $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), Linux $(uname -r), Debian $(cat /etc/debian_version)"
echo "Гомонец at $(git rev-parse --short HEAD 2>/dev/null)$(git diff --quiet HEAD -- app audio net platform settings 2>/dev/null || echo ' with changes'), $server_version"
echo "Load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

# --- Гомонец: ours_call NAME SOUND, a call with GOMONETS_SOUND=SOUND (empty: the program's own
# choice, the sound server here; alsa: ALSA's default device, which reaches the same server
# through its pulse plugin).
declare -A APP # the program's pid by call and station: APP[server.A]
ours_call() {
local n=$1
# Fresh settings: A leaves the first call from the tray, and would start the second there.
rm -f "$tmp"/[AB]/config/gomonets.INI
GOMONETS_SOUND=$2 station_start A "$gomonets" || die "station A did not start"
GOMONETS_SOUND=$2 station_start B "$gomonets" 450 || die "station B did not start"
sleep 3
snap_all "$n.idle0" "${STATION_APP[A]}" "${STATION_APP[B]}"
sleep 10
snap_all "$n.idle1" "${STATION_APP[A]}" "${STATION_APP[B]}"

# A's first datagrams on the wire: B's playback of A holds back from the first of them that B
# receives, so B starts first and gets them all.
ip netns exec "$(netns_name br)" tcpdump -i br0 -n -l -tt -c 6 udp dst port 15382 and src host "${addr[A]}" \
    >"$tmp/$n.first.txt" 2>"$tmp/$n.first.err" &
jobs_here+=($!)
until_true 50 grep -qs "listening on" "$tmp/$n.first.err" || die "tcpdump: $(cat "$tmp/$n.first.err")"
for s in B A; do station_call $s "${addr[$s]}" $channel; done
sample_memory "$n" "${STATION_APP[A]}" "${STATION_APP[B]}" &
sampler=$!
jobs_here+=("$sampler")
# The hold-back of the first datagrams, and the sound servers' streams, settle first.
sleep 3
for s in A B; do
    station_running "${STATION_APP[$s]}" || die "station $s ended at Старт: $(tail -n 5 "$tmp/$s/app.log")"
done
record "$n"
snap_all "$n.call0" "${STATION_APP[A]}" "${STATION_APP[B]}" "${server_pids[@]}"
sleep $call_seconds
snap_all "$n.call1" "${STATION_APP[A]}" "${STATION_APP[B]}" "${server_pids[@]}"
sleep 10
snap_all "$n.shown" "${STATION_APP[A]}"
"$wmctl" iconify "${STATION_WIN[A]}" >/dev/null || die "wmctl iconify failed"
until_true 30 test -z "$(station_window "${STATION_APP[A]}")" || die "the window of A does not hide"
sleep 1
snap_all "$n.tray0" "${STATION_APP[A]}"
sleep 10
snap_all "$n.tray1" "${STATION_APP[A]}"
kill "$sampler" 2>/dev/null
stop_jobs
# A's window is in the tray; B's shows the idle station after a call.
for s in A B; do station_click $s "${STATION_STOP[@]}"; done
sleep 3
snap_all "$n.after0" "${STATION_APP[B]}"
sleep 10
snap_all "$n.after1" "${STATION_APP[B]}"
for s in A B; do
    "$wmctl" close "${STATION_WIN[$s]}" >/dev/null
    until_true 100 eval '! station_running "${STATION_APP[$s]}"' || kill "${STATION_APP[$s]}"
    APP[$n.$s]=${STATION_APP[$s]}
    mv "$tmp/$s/app.log" "$tmp/$n.$s.app.log"
done
}
for n in $calls; do ours_call "$n" "$([ "$n" = alsa ] && echo alsa)"; done

declare -A trx_tx=([A]=0 [B]=0) trx_rx=([A]=0 [B]=0)
if [ $with_trx = 1 ]; then
    # --- trx, on the same stations and sound servers
    for s in A B; do ip -n "$(netns_name $s)" route add 224.0.0.0/4 dev "v$s"; done
    for s in A B; do
        $(station_on $s) trx-tx -h "${trx_group[$s]}" -p $trx_port -r $trx_rate -c 1 -f $trx_frame \
            -b $trx_bitrate -m $trx_buffer -v 0 >"$tmp/$s/trx-tx.log" 2>&1 &
        trx_tx[$s]=$!
        $(station_on $s) trx-rx -h "${trx_group[${trx_peer[$s]}]}" -p $trx_port -r $trx_rate -c 1 \
            -m $trx_buffer -j $trx_jitter -v 0 >"$tmp/$s/trx-rx.log" 2>&1 &
        trx_rx[$s]=$!
    done
    sleep 3
    sample_memory trx "${trx_tx[A]}" "${trx_rx[A]}" "${trx_tx[B]}" "${trx_rx[B]}" &
    sampler=$!
    jobs_here+=("$sampler")
    for p in "${trx_tx[@]}" "${trx_rx[@]}"; do
        station_running "$p" || die "trx ended at start: $(cat "$tmp"/?/trx-*.log)"
    done
    record trx
    snap_all trx0 "${trx_tx[A]}" "${trx_rx[A]}" "${trx_tx[B]}" "${trx_rx[B]}" "${server_pids[@]}"
    sleep $call_seconds
    snap_all trx1 "${trx_tx[A]}" "${trx_rx[A]}" "${trx_tx[B]}" "${trx_rx[B]}" "${server_pids[@]}"
    sleep 10
    kill "$sampler" 2>/dev/null
    stop_jobs
    for p in "${trx_tx[@]}" "${trx_rx[@]}"; do kill "$p" 2>/dev/null; done
fi

# --- Figures
declare -A o_med o_min o_max o_first o_last o_n o_corr held spacing
for n in $calls; do
    read -r "o_med[$n]" "o_min[$n]" "o_max[$n]" "o_first[$n]" "o_last[$n]" "o_n[$n]" "o_corr[$n]" \
        <<<"$(delay_summary "$n")"
    # The hold-back in effect: from A's first datagram to its fifth, which releases the first.
    read -r "held[$n]" "spacing[$n]" <<<"$(awk '{ t[NR] = $1 } END {
        if (NR < 5) { print "-"; exit }
        line = ""
        for (i = 2; i <= NR; i++) line = line sprintf("%s%.0f", i > 2 ? "," : "", (t[i] - t[i - 1]) * 1000)
        printf "%.0f %s\n", (t[5] - t[1]) * 1000, line }' "$tmp/$n.first.txt")"
done
read -r t_med t_min t_max t_first t_last t_n t_corr <<<"$([ $with_trx = 1 ] && delay_summary trx || echo nothing)"
# trx_figure COMMAND...: what COMMAND prints, or "-" without trx.
trx_figure() { if [ $with_trx = 1 ]; then "$@"; else echo -; fi; }
ours_design=600 trx_design=$((trx_frame * 1000 / trx_rate + trx_jitter))
added() { awk -v m="$1" -v d="$2" 'BEGIN { if (m == "nothing" || m == "" || m == "-") print "-"; else printf "%+.0f ms", m - d }'; }
row() { printf '%-44s %-36s %-36s %s\n' "$1" "$2" "$3" "$4"; }
per_s() { awk -v p="$1" 'BEGIN { printf "%s %% (%.1f ms/s)", p, p * 10 }'; }
both() { row "$1" "$("${@:2}" server)" "$("${@:2}" alsa)" "${TRX_CELL:-}"; }
echo
row "" "Гомонец, sound server's API" "Гомонец, ALSA" "trx $(dpkg-query -W -f='${Version}' trx 2>/dev/null)"
row "mouth-to-ear delay, A to B (median)" "${o_med[server]:--} ms" "${o_med[alsa]:--} ms" "$t_med ms"
row "  that the design must buffer" "$ours_design ms (120 capture + 480 hold-back)" "" \
    "$trx_design ms ($((trx_frame * 1000 / trx_rate)) frame + $trx_jitter jitter)"
row "  added beyond it (goal: +6 ms)" "$(added "${o_med[server]:--}" $ours_design)" \
    "$(added "${o_med[alsa]:--}" $ours_design)" "$(added "$t_med" "$trx_design")"
row "  hold-back in effect, A's first datagrams" "${held[server]:--} ms (apart: ${spacing[server]:--} ms)" \
    "${held[alsa]:--} ms (apart: ${spacing[alsa]:--} ms)" ""
row "  min..max, first -> last utterance" "${o_min[server]:--}..${o_max[server]:--}, ${o_first[server]:--} -> ${o_last[server]:--}" \
    "${o_min[alsa]:--}..${o_max[alsa]:--}, ${o_first[alsa]:--} -> ${o_last[alsa]:--}" "$t_min..$t_max, $t_first -> $t_last"
row "  utterances heard, median correlation" "${o_n[server]:--}, ${o_corr[server]:--}" "${o_n[alsa]:--}, ${o_corr[alsa]:--}" "$t_n, $t_corr"
# ours_figure CALL COMMAND...: what COMMAND prints, or "-" for a call left out.
ours_figure() { if [[ " $calls " == *" $1 "* ]]; then "${@:2}"; else echo -; fi; }
for s in A B; do
    row "CPU of station $s, of one core (per s)" \
        "$(ours_figure server per_s "$(ours_figure server cpu server.call0 server.call1 "${APP[server.$s]:-}")")" \
        "$(ours_figure alsa per_s "$(ours_figure alsa cpu alsa.call0 alsa.call1 "${APP[alsa.$s]:-}")")" \
        "$(trx_figure per_s "$(trx_figure cpu trx0 trx1 "${trx_tx[$s]}" "${trx_rx[$s]}")")"
done
row "CPU of the sound server (both stations)" \
    "$(ours_figure server per_s "$(ours_figure server cpu server.call0 server.call1 "${server_pids[@]}")")" \
    "$(ours_figure alsa per_s "$(ours_figure alsa cpu alsa.call0 alsa.call1 "${server_pids[@]}")")" \
    "$(trx_figure per_s "$(trx_figure cpu trx0 trx1 "${server_pids[@]}")")"
for s in A B; do
    row "memory of $s: start / steady / end" "$(ours_figure server memory server "${APP[server.$s]:-}")" \
        "$(ours_figure alsa memory alsa "${APP[alsa.$s]:-}")" \
        "$(trx_figure echo "tx $(trx_figure memory trx "${trx_tx[$s]}"), rx $(trx_figure memory trx "${trx_rx[$s]}")")"
done
echo "(In a call a station of ours plays two streams, its own and the peer's; one of trx plays one.)"
echo
echo "Гомонец by thread: CPU of one core, then wake-ups (voluntary context switches) a second"
threads() { # FROM TO PID
    printf '%-44s %s\n' "$4" "$(cpu "$1" "$2" "$3") %, $(wakeups "$1" "$2" "$3" count)"
    echo "      CPU by thread: $(wakeups "$1" "$2" "$3" cpu)"
    echo "      wake-ups by thread: $(wakeups "$1" "$2" "$3" switches)"
}
for n in $calls; do
    echo "$n:"
    threads "$n.idle0" "$n.idle1" "${APP[$n.A]}" "  A started, no call (10 s)"
    threads "$n.call0" "$n.call1" "${APP[$n.A]}" "  A in the call, window shown"
    threads "$n.tray0" "$n.tray1" "${APP[$n.A]}" "  A in the call, window in the tray (10 s)"
    threads "$n.call0" "$n.call1" "${APP[$n.B]}" "  B in the call, window shown"
    threads "$n.after0" "$n.after1" "${APP[$n.B]}" "  B after Стоп (10 s)"
done
if [ "$minutes" -ge 2 ]; then
    for n in $calls; do
        echo
        echo "$n, minute by minute (memory and open files at the minute's end, CPU over it, the"
        echo "median delay of the utterances said in it):"
        printf '%-7s %-19s %-13s %-15s %s\n' minute "RSS A / B, MB" "files A / B" "CPU A / B, %" \
            "delay, ms (utterances)"
        for ((m = 0; m < minutes; m++)); do
            # The sampler starts 3 s before the recording and ends with the call's figures.
            awk -v b=$(((m + 1) * 60)) '$1 == b { found = 1 } END { exit !found }' \
                "$tmp/mem.$n.${APP[$n.A]}" || break
            line=$(printf '%-7s' $((m + 1)))
            rss="" files="" load=""
            for s in A B; do
                f=$tmp/mem.$n.${APP[$n.$s]}
                read -r r k c0 c1 <<<"$(awk -v a=$((m * 60)) -v b=$(((m + 1) * 60)) '
                    $1 == a { c0 = $5 } $1 == b { r = $2; n = $4; c1 = $5 }
                    END { printf "%.1f %s %s %s\n", r / 1024, n, c0, c1 }' "$f")"
                rss+="${rss:+ / }$r" files+="${files:+ / }$k"
                load+="${load:+ / }$(awk -v a="$c0" -v b="$c1" -v hz="$hz" 'BEGIN {
                    if (a == "" || b == "") print "-"; else printf "%.2f", (b - a) / hz / 60 * 100 }')"
            done
            d=$(awk -v m=$m -v p=$period 'int($3 * p / 60) == m' "$tmp/$n.delays" | median 1)
            k=$(awk -v m=$m -v p=$period 'int($3 * p / 60) == m' "$tmp/$n.delays" | wc -l)
            printf '%s %-19s %-13s %-15s %s\n' "$line" "$rss" "$files" "$load" "${d:--} ($k)"
        done
    done
fi
for n in $calls; do
    for s in A B; do
        grep -v '^$' "$tmp/$n.$s.app.log" 2>/dev/null | head -n 5 | sed "s/^/$n, station $s said: /"
    done
done
echo "Load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
exit 0
