#!/usr/bin/env bash
# Where a Windows station's CPU goes under Wine, in one call beside a Linux station: the call of
# tests/e2e/windows_call_test.sh, and over its talk the CPU of every thread of every process in
# either station's namespace (the station, the wineserver and Wine's other processes, each
# station's sound server), and a perf profile of the Windows station and its wineserver by
# thread and by module (.exe, Wine's PE DLLs, their unix-side .so's, the kernel).
# Asserts nothing beyond what the call test asserts.
#
# Usage (as root): bench/run-wine-cost.sh [window|console] [rest|away]
# (default window: gomonets.exe, driven through its window; rest: the pointer stays on Старт
# after the click, as a user's may, away: moved off the window).
# BUILD_DIR (build/rel) holds the Linux build, WIN_BUILD_DIR (build/win64) the Windows one;
# WINE (/usr/lib/wine/wine64) the loader. PERF_FREQ (999) the samples a second. With
# PERF_TRACE=1 the station's and wineserver's system calls are counted by thread (perf trace -s)
# instead of sampled: a run to see what the threads ask the kernel for, at a cost in their CPU.
set -u

# probe begin|end NAMESPACE WINDOWS-PID LINUX-PID, called by the call test with STATE exported.
snapshot() { # NAMESPACE-OF-W
    local ns side pid task tcomm pcomm ns_run
    for side in W L; do
        ns=${1%-W}-$side
        for pid in $(ip netns pids "$ns" 2>/dev/null); do
            pcomm=$(tr ' ' _ <"/proc/$pid/comm" 2>/dev/null) || continue
            for task in /proc/"$pid"/task/*; do
                tcomm=$(tr ' ' _ <"$task/comm" 2>/dev/null) || continue
                read -r ns_run _ <"$task/schedstat" 2>/dev/null || continue
                echo "$side $pid $pcomm ${task##*/} $tcomm $ns_run"
            done
        done
    done
}
if [ "${1:-}" = --probe ]; then
    state=$WINE_COST_STATE what=$2 ns=$3 winpid=$4
    case $what in
    begin)
        uptime >"$state/load0"
        date +%s.%N >"$state/t0"
        snapshot "$ns" >"$state/begin"
        server=$(awk '$3 ~ /^wineserver/ { print $2; exit }' "$state/begin")
        echo "$winpid ${server:-}" >"$state/pids"
        if [ -n "${PERF_TRACE:-}" ]; then
            perf trace -s -p "$winpid${server:+,$server}" -o "$state/trace.txt" \
                >"$state/perf.log" 2>&1 </dev/null &
        else
            perf record -q -g -F "${PERF_FREQ:-999}" -p "$winpid${server:+,$server}" \
                -o "$state/perf.data" >"$state/perf.log" 2>&1 </dev/null &
        fi
        echo $! >"$state/perf.pid"
        ;;
    end)
        date +%s.%N >"$state/t1"
        snapshot "$ns" >"$state/end"
        uptime >"$state/load1"
        read -r perf <"$state/perf.pid"
        kill -INT "$perf"
        for ((i = 0; i < 100; i++)); do kill -0 "$perf" 2>/dev/null || break; sleep 0.1; done
        ;;
    esac
    exit 0
fi

cd "$(dirname "$0")/.." || exit 1
[ "$(id -u)" -eq 0 ] || { echo "run-wine-cost.sh: needs root (network namespaces)" >&2; exit 1; }
command -v perf >/dev/null || { echo "run-wine-cost.sh: needs perf" >&2; exit 1; }
mode=${1:-window} pointer=${2:-rest}
rel=${BUILD_DIR:-build/rel} win=${WIN_BUILD_DIR:-build/win64}
exe=$win/app/win32/gomonets.exe
[ "$mode" = window ] || exe=$win/tests/win32_station.exe
for f in "$exe" "$rel/app/gomonets" "$rel/tests/e2e/correlate"; do
    [ -x "$f" ] || [ -f "$f" ] || { echo "run-wine-cost.sh: no $f (build both first)" >&2; exit 1; }
done

state=$(mktemp -d /tmp/gomonets-winecost-XXXXXX)
trap '[ -n "${WINE_COST_KEEP:-}" ] || rm -rf "$state"' EXIT
export WINE_COST_STATE=$state GOMONETS_WINCALL_NET=10.68.0 GOMONETS_WINCALL_POINTER=$pointer
export GOMONETS_WINCALL_PROBE="$PWD/bench/run-wine-cost.sh --probe"
WINEDEBUG=-all tests/e2e/windows_call_test.sh "${WINE:-/usr/lib/wine/wine64}" "$exe" \
    "$rel/app/gomonets" "$rel/tests/e2e/correlate" "$mode" | tee "$state/call.log"
[ -s "$state/end" ] || { echo "run-wine-cost.sh: the call ended before its talk was measured" >&2; exit 1; }

echo
echo "load at the talk's start: $(sed 's/.*load average: //' "$state/load0")"
echo "load at its end:          $(sed 's/.*load average: //' "$state/load1")"
read -r t0 <"$state/t0"
read -r t1 <"$state/t1"
# CPU per thread, then per process, in % of one core over the talk; threads below 0.05 % are
# summed into the process's line only.
awk -v t0="$t0" -v t1="$t1" '
    FNR == NR { begin[$1 " " $2 " " $4] = $6; next }
    {
        key = $1 " " $2 " " $4; d = ($6 - (key in begin ? begin[key] : 0)) / 1e9
        p = $1 " " $3 " " $2; proc[p] += d
        if (d * 100 / (t1 - t0) >= 0.05) thread[p] = thread[p] sprintf("    %-16s %-6s %6.2f %%\n", $5, $4, d * 100 / (t1 - t0))
        side[$1] += d
    }
    END {
        printf "\nCPU over the talk (%.1f s), %% of one core:\n", t1 - t0
        for (p in proc) printf "%s %8.2f %%\n%s", p, proc[p] * 100 / (t1 - t0), thread[p] | "cat"
        close("cat")
        for (s in side) printf "all of station %s: %.2f %%\n", s, side[s] * 100 / (t1 - t0)
    }' "$state/begin" "$state/end"

read -r winpid server <"$state/pids"
if [ -n "${PERF_TRACE:-}" ]; then
    echo
    echo "system calls of the Windows station (pid $winpid) and its wineserver, by thread:"
    cat "$state/trace.txt"
    exit 0
fi
# Samples are taken per second of a thread's CPU, so samples / rate / talk is % of one core.
secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
report() { # PID SORT-KEYS...
    local pid=$1
    shift
    perf report -i "$state/perf.data" --stdio -q -n --no-children --pid "$pid" --sort "$1" \
        2>/dev/null | awk -v hz="${PERF_FREQ:-999}" -v t="$secs" '
        $2 ~ /^[0-9]+$/ {
            core = $2 / hz / t * 100; $1 = $2 = ""; sub(/^ +/, "")
            if (core >= 0.05) printf "  %6.2f %%  %s\n", core, $0
        }'
}
# The modules summed as Windows-side (the program and Wine's PE DLLs), unix-side, kernel.
sides() {
    perf report -i "$state/perf.data" --stdio -q -n --no-children --pid "$1" --sort dso \
        2>/dev/null | awk -v hz="${PERF_FREQ:-999}" -v t="$secs" -v exe="$(basename "$exe")" '
        $2 ~ /^[0-9]+$/ {
            if ($3 == exe) side = "the program itself (" exe ")"
            else if ($3 ~ /^\[/) side = "kernel"
            else if (tolower($3) ~ /\.(dll|drv|acm|exe|sys)$/) side = "Wine PE modules (DLLs, drivers)"
            else side = "unix-side libraries (.so)"
            sum[side] += $2
        }
        END { for (s in sum) printf "  %6.2f %%  %s\n", sum[s] / hz / t * 100, s }'
}
echo
echo "perf: the Windows station (pid $winpid), % of one core by side:"
sides "$winpid"
echo "... by module:"
report "$winpid" dso
echo "... by thread and module:"
report "$winpid" pid,dso
if [ -n "$server" ]; then
    echo
    echo "perf: its wineserver (pid $server), by module and symbol:"
    report "$server" dso,sym | head -n 15
fi
