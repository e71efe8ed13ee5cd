#!/usr/bin/env bash
# The speech gate on speech from espeak-ng (several voices and speeds, a whisper; quiet, normal,
# loud, and clipped by 20 dB of gain) alone and over steady floors (white and pink noise at
# -60, -50 and -45 dBFS, a 100 Hz hum), coded by libgsm as a station sends it. Prints, per
# condition, the speech that the gate with the listener's hang-over cuts and the noise it takes
# for a talker; then what garbage does to a decoder, and the gate's cost. Asserts nothing.
#
# Usage: bench/run-speech-gate-bench.sh
# BUILD_DIR (default build/bench) is a release build of the tools. Touches no network.
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/bench}
for tool in espeak-ng sox; do
    command -v "$tool" >/dev/null || { echo "run-speech-gate-bench.sh: needs $tool" >&2; exit 1; }
done
log=$(mktemp)
work=$(mktemp -d)
trap 'rm -rf "$work" "$log"' EXIT
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$build" --target speech_gate_bench; } >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
bench=$build/bench/speech_gate_bench

sentences=(
    "The meeting starts at nine, please bring the quarterly figures."
    "Could somebody check whether the printer on the second floor is working?"
    "Yes. No. Maybe later, after lunch."
    "I will call you back in five minutes, the line to the warehouse is busy."
)
# One recording per voice: 4 s of nothing (the floor is learnt), the sentences 3 s apart, 4 s
# of nothing at the end; 8000 Hz mono like a station's capture.
speak() { # name espeak-arguments...
    local name=$1 i=0
    shift
    sox -n -r 8000 -c 1 -b 16 -e signed "$work/gap.raw" trim 0 3
    sox -n -r 8000 -c 1 -b 16 -e signed "$work/lead.raw" trim 0 4
    cp "$work/lead.raw" "$work/$name.raw"
    for text in "${sentences[@]}"; do
        espeak-ng "$@" -w "$work/s$i.wav" "$text"
        sox -D "$work/s$i.wav" -r 8000 -c 1 -b 16 -e signed "$work/s$i.raw"
        cat "$work/s$i.raw" "$work/gap.raw" >>"$work/$name.raw"
        i=$((i + 1))
    done
    cat "$work/lead.raw" >>"$work/$name.raw"
}
speak male -v en
speak female -v en-us+f3 -s 150
speak fast -v en+m3 -s 260
speak whisper -v en+whisper
# Levels: espeak-ng's own, 20 dB under it, peaks at -1 dBFS, and 20 dB of gain clipped.
level() { # from to sox-effects...
    local from=$1 to=$2
    shift 2
    sox -D -t raw -r 8000 -c 1 -b 16 -e signed "$work/$from.raw" \
        -t raw -r 8000 -c 1 -b 16 -e signed "$work/$to.raw" "$@"
}
for voice in male female fast whisper; do
    level "$voice" "$voice-quiet" vol 0.1
    level "$voice" "$voice-loud" norm -1
    level "$voice" "$voice-clipped" gain -l 0 gain 20 2>/dev/null
done
level whisper whisper-soft vol 0.03
# A minute of nothing spoken: the floors alone, for the rate of false talkers.
sox -n -r 8000 -c 1 -b 16 -e signed "$work/nobody.raw" trim 0 60

"$bench" header
for speech in nobody male female fast whisper male-quiet female-quiet fast-quiet whisper-quiet \
    whisper-soft male-loud whisper-loud male-clipped female-clipped whisper-clipped; do
    "$bench" judge "$speech" "$work/$speech.raw"
    for floor in "white -60" "pink -60" "white -50" "pink -50" "white -45" "pink -45" \
        "hum -40"; do
        # shellcheck disable=SC2086 # the kind and the level are two arguments
        "$bench" judge "$speech, ${floor/ /@}" "$work/$speech.raw" $floor
    done
done
echo
"$bench" garble
echo
"$bench" cost "$work/male.raw"
"$bench" cost "$work/male-loud.raw"
