#!/usr/bin/env bash
# Measures the panel program beside a minimal Qt program of the same shape
# (bench/baseline: a frameless 320 x 211 window painting an image, a 110 ms
# timer) in one run, and prints a table:
#   - idle CPU (the scheduler's account of all threads) over SECONDS, both hidden and both shown, the program connected
#     to the central-unit simulator ("!" every second, its own 110 ms tick);
#   - peak resident memory (VmHWM) of both;
#   - start to first paint (median of 7 starts each): the time from the start
#     of the process to its first image put on an X window, taken by a
#     preloaded library (bench/firstpaint) so neither program is changed;
#   - latency medians of the link and the library (kel_latency_bench): a
#     frame's last byte on the socket to the library's invalidation, and a
#     button press to the frame arriving on the unit's socket.
#
#   bash bench/measure.sh [SECONDS]     default 30
#
# Environment: BUILD_DIR (default build-pkg; built with
#   cmake --build BUILD --target brenlo unitsim kel_baseline kel_firstpaint kel_latency_bench),
# MEASURE_ADDRESS (default 127.0.10.2: the simulator listens there on 5524).
# Without a display it runs itself again under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source bench/common.sh

seconds=${1:-30}
build=${BUILD_DIR:-build-pkg}
address=${MEASURE_ADDRESS:-127.0.10.2}
bin_brenlo=$root/$build/brenlo/app/brenlo
bin_unitsim=$root/$build/unitsim/unitsim
bin_baseline=$root/$build/bench/kel_baseline
lib_firstpaint=$root/$build/bench/libkel_firstpaint.so
bin_latency=$root/$build/bench/kel_latency_bench
for f in "$bin_brenlo" "$bin_unitsim" "$bin_baseline" "$lib_firstpaint" "$bin_latency"; do
    [ -e "$f" ] || { echo "measure.sh: $f is missing; build it first:" >&2
        echo "  cmake --build $build --target brenlo unitsim kel_baseline kel_firstpaint kel_latency_bench" >&2; exit 1; }
done

if [ -z "${DISPLAY:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "measure.sh: no display and no xvfb-run" >&2; exit 1; }
    exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb

work=$(mktemp -d /tmp/brenlo-measure.XXXXXX)
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT
started() { pids+=("$1"); }

# The simulator.
"$bin_unitsim" --listen "$address" --port 5524 --trace \
    > >(grep --line-buffered -E 'connected|gone|listening' >"$work/unitsim.log") 2>&1 </dev/null &
started $!
wait_for_line "$work/unitsim.log" listening 10 || { echo "measure.sh: the simulator did not start" >&2; exit 1; }

# The program with its own configuration (unique name: no other instance is closed).
control_port=$(free_port)
ini="measure-$$.ini"
stage_program "$root/$build" "$work"
printf '[STARTUP]\nX=40\nY=40\nRCX=700\nRCY=40\nSTAY_ON_TOP=0\n[CONTROL]\nPORT=%s\nPROTOCOL=UDP\n[NETWORK]\nADDRESS=%s\n' \
    "$control_port" "$address" >"$work/$ini"
command_text() { printf '%s' "$1" >"/dev/udp/127.0.0.1/$control_port"; }

# Start to first paint in milliseconds, one start: NAME COMMAND...
first_paint() {
    local file=$work/paint.$1 t0 pid i
    shift
    rm -f "$file"
    t0=$(date +%s%N)
    KEL_FIRST_PAINT_FILE=$file LD_PRELOAD=$lib_firstpaint "$@" >/dev/null 2>&1 &
    pid=$!
    for ((i = 0; i < 400; ++i)); do [ -s "$file" ] && break; sleep 0.025; done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -s "$file" ] || { echo "nan"; return; }
    echo $((($(cat "$file") - t0) / 1000000))
}
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : "nan") }'; }

echo "measure: start-up (7 starts each)..." >&2
paint_base="" paint_app=""
for _ in 1 2 3 4 5 6 7; do
    paint_base+=" $(first_paint base "$bin_baseline")"
    paint_app+=" $(first_paint app "$work/brenlo" "$ini")"
done
paint_base_median=$(echo "$paint_base" | median)
paint_app_median=$(echo "$paint_app" | median)

# Idle cost: both programs at the same time, first hidden, then shown.
# cpu_percent PID SECONDS-OF-WINDOW NANOSECONDS-BEFORE
cpu_percent() { awk -v a="$3" -v b="$(cpu_ns "$1")" -v s="$2" 'BEGIN { printf "%.3f", (b - a) * 100 / 1e9 / s }'; }

connections_before=$(grep -c 'connected from' "$work/unitsim.log" || true)
"$work/brenlo" "$ini" >"$work/brenlo.log" 2>&1 &
app=$!; started $app
"$bin_baseline" --hidden >/dev/null 2>&1 &
base=$!; started $base
end=$((SECONDS + 15))
while (($(grep -c 'connected from' "$work/unitsim.log" || true) <= connections_before)); do
    ((SECONDS < end)) || { echo "measure.sh: the program did not connect to the simulator" >&2; exit 1; }
    sleep 0.1
done
sleep 3  # pages drawn, start timers done
command_text HIDE
sleep 2

echo "measure: idle, hidden, ${seconds} s..." >&2
a0=$(cpu_ns $app); b0=$(cpu_ns $base)
sleep "$seconds"
cpu_app_hidden=$(cpu_percent $app "$seconds" "$a0")
cpu_base_hidden=$(cpu_percent $base "$seconds" "$b0")
kill $base; wait $base 2>/dev/null || true

"$bin_baseline" >/dev/null 2>&1 &
base_shown=$!; started $base_shown
command_text SHOW
sleep 3
echo "measure: idle, shown, ${seconds} s..." >&2
a0=$(cpu_ns $app); b0=$(cpu_ns $base_shown)
sleep "$seconds"
cpu_app_shown=$(cpu_percent $app "$seconds" "$a0")
cpu_base_shown=$(cpu_percent $base_shown "$seconds" "$b0")
rss_app=$(status_kb $app VmHWM)
rss_base=$(status_kb $base_shown VmHWM)
connected=$(grep -c 'connected from' "$work/unitsim.log" || true)

echo "measure: latency benchmark..." >&2
"$bin_latency" --benchmark_format=json >"$work/latency.json" 2>"$work/latency.err"
latency() {
    /usr/bin/python3 -c 'import json,sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b["name"].startswith(sys.argv[2]): print("%.1f" % b[sys.argv[3]])' "$work/latency.json" "$1" "$2"
}
lat_frame=$(latency BM_FrameToInvalidate median_us)
lat_press=$(latency BM_PressToFrame median_us)
lat_frame90=$(latency BM_FrameToInvalidate p90_us)
lat_press90=$(latency BM_PressToFrame p90_us)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
row() { printf '| %-44s | %10s | %10s | %6s | %-14s |\n' "$@"; }
echo
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); idle windows ${seconds} s"
row "" baseline brenlo ratio "limit"
row "--------------------------------------------" ---------- ---------- ------ --------------
row "idle CPU, hidden (%)" "$cpu_base_hidden" "$cpu_app_hidden" "$(ratio "$cpu_app_hidden" "$cpu_base_hidden")" "ratio <= 2.5"
row "idle CPU, shown (%)" "$cpu_base_shown" "$cpu_app_shown" "$(ratio "$cpu_app_shown" "$cpu_base_shown")" ""
row "peak memory VmHWM (kB)" "$rss_base" "$rss_app" "$(ratio "$rss_app" "$rss_base")" "ratio <= 1.5"
row "start to first paint, median of 7 (ms)" "$paint_base_median" "$paint_app_median" \
    "$(ratio "$paint_app_median" "$paint_base_median")" "ratio <= 1.5"
row "frame's last byte -> invalidate, median (us)" "" "$lat_frame" "" "< 50"
row "press -> frame on the socket, median (us)" "" "$lat_press" "" "< 50"
echo
echo "start-up samples (ms): baseline$paint_base; brenlo$paint_app"
echo "latency 90th percentile (us): frame -> invalidate $lat_frame90, press -> frame $lat_press90"
echo "connections from the program during the idle run: $((connected - connections_before)) (1 expected)"
