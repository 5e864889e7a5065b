#!/usr/bin/env bash
# Endurance run: the panel program against a central-unit simulator that
# misbehaves in turn (closing, silent, refusing, one-byte pieces, noise and
# floods of packets), for many reconnect cycles. Open file descriptors and
# memory of the program are sampled after the first connection and at the
# end (and every 50 cycles on the way); at the end the program must still
# connect and talk at once.
#
#   bash bench/soak.sh [CYCLES]         default 1000 (each cycle takes 3 to 7 s:
#                                       the panel rebuilds a lost link after its
#                                       3000 ms keep-alive watchdog)
#
# Environment: BUILD_DIR (default build-pkg), SOAK_ADDRESS (default
# 127.0.10.1; the simulator listens there on port 5524). Runs the program on
# the offscreen platform: no display needed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source bench/common.sh

cycles=${1:-1000}
build=${BUILD_DIR:-build-pkg}
address=${SOAK_ADDRESS:-127.0.10.1}
for f in "$build/brenlo/app/brenlo" "$build/unitsim/unitsim"; do
    [ -x "$f" ] || { echo "soak.sh: $f is missing: cmake --build $build --target brenlo unitsim" >&2; exit 1; }
done

work=$(mktemp -d /tmp/brenlo-soak.XXXXXX)
sim_pid="" app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    exec 3>&- 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

# The simulator reads its commands from a pipe; its trace keeps only the
# connection events and the packets from the panel.
mkfifo "$work/console"
exec 3<>"$work/console"
"$root/$build/unitsim/unitsim" --listen "$address" --port 5524 --trace <"$work/console" \
    > >(grep --line-buffered -E 'connected|gone|<- |listening' >"$work/unitsim.log") 2>&1 &
sim_pid=$!
wait_for_line "$work/unitsim.log" 'listening' 10 || { echo "soak.sh: the simulator did not start" >&2; exit 1; }

# A unique configuration name, so that no other running instance is closed.
ini="soak-$$.ini"
stage_program "$root/$build" "$work"
printf '[STARTUP]\nROOM=1\nSTAY_ON_TOP=0\n[NETWORK]\nADDRESS=%s\n' "$address" >"$work/$ini"
QT_QPA_PLATFORM=offscreen "$work/brenlo" "$ini" >"$work/brenlo.log" 2>&1 &
app_pid=$!

sim() { printf '%s\n' "$*" >&3; }
connections() { grep -c 'connected from' "$work/unitsim.log" || true; }
# Waits (up to 20 s) until more than N connections were seen.
wait_connection() {
    local want=$(($1 + 1)) start=$SECONDS
    while (($(connections) < want)); do
        ((SECONDS - start < 20)) || return 1
        kill -0 "$app_pid" 2>/dev/null || { echo "soak.sh: the program has ended" >&2; exit 1; }
        sleep 0.05
    done
}
sample() { printf '%-10s %6s fds %8s kB RSS %8s kB peak\n' "$1" "$(fd_count "$app_pid")" \
    "$(status_kb "$app_pid" VmRSS)" "$(status_kb "$app_pid" VmHWM)"; }
flood() { local i; for i in $(seq 1 200); do sim send FF FF F1 48 69 00; done; }

# One reconnect with the simulator behaving: milliseconds from the new
# connection to the panel's first packet on it.
probe() {
    local n t0 before
    n=$(connections)
    sim close
    wait_connection "$n" || { echo timeout; return; }
    t0=$(date +%s%N)
    before=$(grep -c '<- ' "$work/unitsim.log" || true)
    while (($(grep -c '<- ' "$work/unitsim.log" || true) <= before)); do
        (($(date +%s%N) - t0 < 10000000000)) || { echo timeout; return; }
        sleep 0.005
    done
    echo $((($(date +%s%N) - t0) / 1000000))
}

wait_connection 0 || { echo "soak.sh: the program never connected" >&2; exit 1; }
sleep 5  # the first pages and polls
probe0=$(probe)
sleep 2
echo "soak: $cycles reconnect cycles against $address:5524 (log in $work)"
sample start
fd0=$(fd_count "$app_pid"); rss0=$(status_kb "$app_pid" VmRSS)
failed=0
start_time=$SECONDS
for ((i = 1; i <= cycles; ++i)); do
    n=$(connections)
    case $((i % 6)) in
        0) sim close ;;
        1) sim silent ;;                                  # the watchdog gives up after 3 s
        2) sim refuse; sim close; sleep 3.3; sim accept ;;  # one attempt is refused first
        3) sim pieces on; sim close ;;                    # the next greeting arrives byte by byte
        4) sim pieces off; sim garbage on; flood; sim close ;;
        5) sim garbage off; flood; sim keepalive; sim close ;;
    esac
    if ! wait_connection "$n"; then
        failed=$((failed + 1))
        sim accept; sim keepalive; sim pieces off; sim garbage off
    fi
    ((i % 6 == 1)) && sim keepalive
    ((i % 50)) || sample "cycle $i"
done
sim pieces off; sim garbage off; sim keepalive
elapsed=$((SECONDS - start_time))
sleep 5
sample end
fd1=$(fd_count "$app_pid"); rss1=$(status_kb "$app_pid" VmRSS)

# Still responsive: the same reconnect as at the start.
probe1=$(probe)

echo
echo "cycles:            $cycles in ${elapsed} s ($failed without a reconnect within 20 s)"
echo "connections seen:  $(connections)"
echo "open descriptors:  $fd0 at start, $fd1 at the end"
echo "resident memory:   $rss0 kB at start, $rss1 kB at the end (peak $(status_kb "$app_pid" VmHWM) kB)"
echo "first packet after a reconnect: $probe0 ms at start, $probe1 ms at the end"
[ "$failed" -eq 0 ] && [ "$probe1" != timeout ]
