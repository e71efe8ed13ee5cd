#!/usr/bin/env bash
# A flood during a call: while station A talks to station B, a third host of the channel sends
# 10 000 datagrams a second of random sizes and random bytes to the group. Neither program may
# crash, B's memory must stay bounded, B's window must go on answering and drawing, B's
# received counter must hold exactly the bytes of the datagrams that B read whole (the flood's
# short ones and the call's own; longer ones are failed reads), A's speech must be heard at B
# again once the flood is over, and Стоп must end B's traffic at once.
# Usage: flood_test.sh GOMONETS CORRELATE WMCTL FLOOD READ_TALLY
# GOMONETS_FLOOD_SECONDS sets how long the flood lasts (default 10, which keeps the test well
# under a minute; 30 for the full length). Exits 77 (skipped) when not root or a tool is
# missing. With GOMONETS_E2E_KEEP=DIR it leaves the recordings and logs in DIR.
set -u
gomonets=$1 correlate=$2 wmctl=$3 flood=$4 tally=$5
seconds=${GOMONETS_FLOOD_SECONDS:-10}
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../support
# shellcheck source=../support/netns.sh
. "$support/netns.sh"
# shellcheck source=../support/station.sh
. "$support/station.sh"
# shellcheck source=../support/a11y.sh
. "$support/a11y.sh"
netns_require
station_require espeak-ng sox import
a11y_require

declare -A addr=([A]=10.82.0.1 [B]=10.82.0.2 [F]=10.82.0.3)
channel=224.5.3.2
port=15382
rate=8000
# A's talk: before the flood, during it, and after it.
before=5 after=9
talk_seconds=$((before + seconds + after))
# A's speech through both stations measures 0.96 (e2e_test); one lost block in a stretch brings
# it to 0.6-0.8, unrelated speech gives about 0.1.
heard=0.6
# How long the window may take to answer a reader during the flood; measured 20-50 ms, most of
# it gdbus starting.
answer_limit_ms=1000
# The pace the flood must reach for the test to tell anything (10 000/s asked, reached here).
least_rate=5000
# What a flood may make B hold: its one sender (one address and port) gets one playback
# component, which holds at most 1 s of sound (16 kB) and its blocks; even 32 senders would be
# about 1 MB. The socket buffers are the kernel's. Measured: +0.1 MB over a 60 s flood. With the
# sanitizers, ASan's allocator grows by itself: +6-11 MB over 10-60 s, ever slower. A queue
# without a bound would hold the flood's decoded sound, 3 MB a second.
growth_limit_kb=2048 growth_limit_sanitized_kb=16384

tmp=$(mktemp -d /tmp/gomonets-flood-XXXXXX)
netns_stations "flood$$" A="${addr[A]}/24" B="${addr[B]}/24" F="${addr[F]}/24" || exit 1
trap 'a11y_cleanup; station_teardown "$tmp"' EXIT

# Links that carry the largest datagram whole. At 1500 bytes each large datagram leaves in up to
# 45 fragments, the kernels of this one machine spend the flood splitting and joining them, and
# the flooder reached 4 000 a second instead of 10 000. The programs read the same datagrams.
for s in A B F; do
    ip -n "$(netns_name br)" link set "v$s-br" mtu 65535 &&
        ip -n "$(netns_name $s)" link set "v$s" mtu 65535 || die "the links take no MTU of 65535"
done

station_talk "$tmp/talk.raw" $rate $talk_seconds 0 || die "espeak-ng or sox failed"

station_display "$tmp" || die "no display"
station_sound "$tmp" A B || die "no sound servers"
# B is read through its accessibility interface, and what it reads from its sockets is tallied
# by the library preloaded into it (as cut short beyond the program's 2048 bytes a datagram: its
# sockets layer reads ahead into more). ASan's hold of freed memory is kept small, so that RSS
# tells.
a11y_bus "$tmp/a11y" "$(netns_name B)" || die "no session bus"
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=4 \
    station_start A "$gomonets" 0 || die "station A did not start"
DBUS_SESSION_BUS_ADDRESS=$A11Y_BUS QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LD_PRELOAD=$tally \
    READ_TALLY=$tmp/B/tally READ_TALLY_LONGEST=2048 READ_TALLY_SOURCE=${addr[A]} \
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=4:verify_asan_link_order=0 \
    station_start B "$gomonets" 320 || die "station B did not start"
for s in A B; do station_call $s "${addr[$s]}" "$channel"; done

program_b=${STATION_APP[B]}
rss() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$1/status"; }
received=""
until_true 100 eval 'received=$(a11y_labelled Гомонец "Байт получено")' ||
    die "B's received counter cannot be found through its accessibility interface"
counter() { a11y_name "$received"; }
# A station's sends, as the kernel of its namespace counts them.
udp_out() { ip netns exec "$(netns_name "${1:-B}")" awk '/^Udp:/ && $2 ~ /^[0-9]+$/ { print $5 }' /proc/net/snmp; }
tally_counts() { od -An -t u8 -w40 "$tmp/B/tally"; }
until_true 50 eval '[ "$(counter)" -gt 0 ] 2>/dev/null' || die "B's received counter stays at $(counter)"
# Playback holds the first blocks back, and a new sound stream settles.
sleep 2

$(station_on B) pacat -r --device=spk.monitor --latency-msec=20 --format=s16le --rate=$rate \
    --channels=1 "$tmp/heard.raw" &
recorder=$!
STATION_HELPERS+=("$recorder")
sleep 0.3
$(station_on A) pacat -p --device=micsink --latency-msec=20 --format=s16le --rate=$rate \
    --channels=1 "$tmp/talk.raw" &
talker=$!
talk_start=$(date +%s.%N)
sleep $before

rss_before=$(rss "$program_b")
read -r _ _ _ a_read_before _ < <(tally_counts)
a_sent_before=$(udp_out A)
grep -q libasan "/proc/$program_b/maps" && growth_limit_kb=$growth_limit_sanitized_kb
ip netns exec "$(netns_name F)" "$flood" $channel $port "${addr[F]}" "$seconds" \
    >"$tmp/flood.out" 2>&1 &
flooder=$!
# While the flood lasts: B's memory every half second; B's counter as a screen reader reads it
# (the answer comes from the window's own thread) and as it is drawn, every second.
rss_max=$rss_before rss_mid="" rss_series="" answers=() looks=0 drawn=0
crop() { import -silent -window "${STATION_WIN[B]}" -crop 109x21+100+156 "rgb:$tmp/counter.$1"; }
crop 0
tick=$(date +%s%N)
for ((i = 1; i <= 2 * seconds + 10; i++)); do
    # On the half seconds from the flood's start, however long a look took.
    rest=$((tick + i * 500000000 - $(date +%s%N)))
    [ $rest -gt 0 ] && sleep "$(printf '%d.%09d' $((rest / 1000000000)) $((rest % 1000000000)))"
    station_running $flooder && station_running "$program_b" || break
    r=$(rss "$program_b")
    rss_series+=" ${r:-?}"
    [ "${r:-0}" -gt "$rss_max" ] && rss_max=$r
    [ $i = "$seconds" ] && rss_mid=$r
    ((i % 2 == 0)) || continue
    asked=$(date +%s%N)
    value=$(counter)
    answers+=("$((($(date +%s%N) - asked) / 1000000)):${value:-none}")
    looks=$((looks + 1))
    crop $looks && ! cmp -s "$tmp/counter.$looks" "$tmp/counter.$((looks - 1))" &&
        drawn=$((drawn + 1))
done
rss_end=$(rss "$program_b")
[ "${rss_end:-0}" -gt "$rss_max" ] && rss_max=$rss_end
wait $flooder || fail "the flooder failed: $(cat "$tmp/flood.out")"
read -r _ _ _ a_read_after _ < <(tally_counts)
a_sent_after=$(udp_out A)
flood_end=$(date +%s.%N)
station_running "$program_b" || die "station B's program ended during the flood"
station_running "${STATION_APP[A]}" || die "station A's program ended during the flood"
echo "flood: $(cat "$tmp/flood.out")"
a_sent=$((a_sent_after - a_sent_before)) a_read=$((a_read_after - a_read_before))
awk -v s=$a_sent -v r=$a_read 'BEGIN { printf "A'"'"'s datagrams during the flood: %d sent, %d read at B: %.1f %% lost\n", s, r, s ? (s - r) / s * 100 : 0 }'
sent=$(sed -n 's/^sent=\([0-9]*\) .*/\1/p' "$tmp/flood.out")
[ "${sent:-0}" -ge $((least_rate * seconds)) ] ||
    fail "the flood reached only ${sent:-0} datagrams in $seconds s (at least $least_rate a second wanted)"
# An error box would be one more window of the program titled so.
for s in A B; do
    boxes=$(xdotool search --all --onlyvisible --pid "${STATION_APP[$s]}" --name '^Гомонец$' | wc -l)
    [ "$boxes" = 1 ] || fail "station $s shows $((boxes - 1)) box(es) after the flood"
done

echo "B's counter during the flood (ms to answer:value): ${answers[*]}"
previous=-1 slow=0 stuck=0
for a in "${answers[@]}"; do
    ms=${a%%:*} value=${a#*:}
    [ "$ms" -le $answer_limit_ms ] || slow=$((slow + 1))
    [[ $value =~ ^[0-9]+$ ]] && [ "$value" -gt "$previous" ] || stuck=$((stuck + 1))
    [[ $value =~ ^[0-9]+$ ]] && previous=$value
done
[ $slow = 0 ] || fail "B's window took more than $answer_limit_ms ms to answer $slow time(s)"
[ $stuck = 0 ] || fail "B's counter did not grow between $stuck reading(s) during the flood"
echo "B's counter was drawn anew at $drawn of $looks looks"
# A look (a reader's call and a picture) takes a few hundred ms on a busy machine, and the looks
# run late behind a slow one: one every two seconds is enough to tell.
[ $looks -ge $((seconds / 2)) ] || fail "B's window was looked at only $looks times during the flood"
[ $drawn -ge $((looks - 1)) ] || fail "B's window did not draw its counter anew at $((looks - drawn)) of $looks looks"

wait $talker || fail "the talk could not be played into A's microphone"
sleep 1
kill -INT $recorder
wait $recorder

# Стоп on B: its sends end at once, and so do its reads.
out_before=$(udp_out)
station_click B "${STATION_STOP[@]}"
stop_clicked=$(date +%s%N)
until_true 20 eval 'o1=$(udp_out); sleep 0.3; [ "$(udp_out)" = "$o1" ]' ||
    fail "B still sends 2 s after Стоп"
echo "B's sends ended $((($(date +%s%N) - stop_clicked) / 1000000)) ms after Стоп" \
    "($(($(udp_out) - out_before)) datagrams after the click)"

# Every datagram read counted: the counter against what the preloaded library saw B read.
read -r whole whole_bytes cut _ last_read < <(tally_counts)
shown=$(counter)
read -r flood_short flood_long < <(sed -n 's/.*sent=\([0-9]*\).*short=\([0-9]*\) .*/\2 \1/p' "$tmp/flood.out")
flood_long=$((${flood_long:-0} - ${flood_short:-0}))
echo "B read $whole datagrams whole ($whole_bytes bytes) and $cut too long;" \
    "the flood sent $flood_short short and $flood_long long; B's counter shows $shown"
ip netns exec "$(netns_name B)" awk '/^(Udp|Ip):/ { if (!n[$1]++) { split($0, h); next }
    for (i = 2; i <= NF; i++) if (h[i] ~ /RcvbufErrors|ReasmFails|InDatagrams/) printf "%s%s %s", sep, h[i], $i; sep = ", " }
    END { print "" }' /proc/net/snmp | sed 's/^/B'"'"'s kernel: /'
# What the sockets layer had read ahead of the window when Стоп closed the socket is dropped with
# it, as Windows drops what waits at a close: at most the last read's datagrams.
[ "$shown" -le "$whole_bytes" ] && [ $((whole_bytes - shown)) -le "$last_read" ] ||
    fail "B's received counter shows $shown, but B read $whole_bytes bytes in whole datagrams" \
        "(the last read $last_read)"
[ "$cut" -gt 0 ] && [ "$cut" -le "$flood_long" ] ||
    fail "B read $cut datagrams too long for its buffer, of $flood_long sent"

# A's speech at B, before the flood and once it is over (the flood's own noise, at most the
# 1 s bound of its sender's playback, has been played by then).
value() { sed -n "s/.*$1=\([-0-9.]*\).*/\1/p" <<<"$2"; }
# heard_from AT: the correlation of A's talk from AT seconds on (4 s) with B's speaker, searched
# from AT seconds on through the 5 s after.
heard_from() {
    tail -c +$(($1 * rate * 2 + 1)) "$tmp/talk.raw" | head -c $((4 * rate * 2)) >"$tmp/piece.raw"
    tail -c +$(($1 * rate * 2 + 1)) "$tmp/heard.raw" | head -c $((9 * rate * 2)) >"$tmp/stretch.raw"
    value correlation "$("$correlate" "$tmp/piece.raw" "$tmp/stretch.raw" 0 $((5 * rate)))"
}
resumed=$(awk -v e="$flood_end" -v t="$talk_start" 'BEGIN { printf "%d", e - t + 2.999 }')
[ $((resumed + 4)) -le $talk_seconds ] || die "the talk ended too soon after the flood"
declare -A when=([0]="before the flood" [$((before + seconds / 2 - 2))]="during it, with its noise"
    [$resumed]="after it")
for at in 0 $((before + seconds / 2 - 2)) $resumed; do
    c=$(heard_from "$at")
    echo "A's speech at B from $at s, ${when[$at]}: correlation $c (threshold $heard)"
    [ "$at" = $((before + seconds / 2 - 2)) ] && continue
    awk -v c="$c" -v t=$heard 'BEGIN { exit !(c >= t) }' ||
        fail "A's speech is not heard at B ${when[$at]}"
done

echo "B's memory: ${rss_before} kB before the flood, ${rss_mid:-?} kB halfway, ${rss_end} kB at" \
    "its end, at most ${rss_max} kB; every half second:$rss_series"
[ $((rss_max - rss_before)) -le $growth_limit_kb ] ||
    fail "B's memory grew by $((rss_max - rss_before)) kB during the flood (limit $growth_limit_kb kB)"

# Closing each window ends its program cleanly.
for s in A B; do station_close "$wmctl" $s; done

station_verdict
