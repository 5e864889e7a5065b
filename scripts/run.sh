#!/usr/bin/env bash
# The demo: installs what is needed, builds the program and the central-unit
# simulator, starts the simulator on 127.0.0.1 with the demo installation,
# starts the panel program with the demo configuration and shows its windows.
# The simulator stops when the program exits (tray menu "Exit", or
# `printf EXIT >/dev/tcp/127.0.0.1/45524`).
#
#   bash scripts/run.sh                 on a desktop (X11 or Wayland with XWayland)
#   bash scripts/run.sh --screenshot F  runs the demo on a virtual X server
#                                       (xvfb-run) for a few seconds and saves a
#                                       screenshot to F (PNG). Without a display
#                                       this is what happens, to build/demo.png.
#
# Environment: BUILD_DIR (default build), SKIP_DEPS=1 to skip the package check.
set -euo pipefail
screenshot=""
if [ "${1:-}" = "--screenshot" ]; then
  screenshot=$(realpath -m "${2:?--screenshot needs a file name}")
fi
cd "$(dirname "$0")/.."
root=$(pwd)

if [ "${SKIP_DEPS:-0}" != 1 ]; then bash scripts/deps.sh; fi
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target brenlo unitsim

control_port=$(sed -n 's/^PORT=\([0-9]*\).*/\1/p' demo/brenlo-demo.ini | head -n1)
app_dir="$root/$build/brenlo/app"
# The program takes its configuration file by name from its own folder: the
# demo configuration is copied there on every run.
cp demo/brenlo-demo.ini "$app_dir/brenlo-demo.ini"

if [ -z "$screenshot" ] && [ -z "${RUN_SH_INSIDE_XVFB:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  screenshot="$root/$build/demo.png"
  cat <<EOF
run.sh: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the panel
cannot be shown here. Running the demo on a virtual X server instead for a few
seconds and saving a screenshot to $screenshot.
From a desktop session, the same command shows the panel and keeps it running.
EOF
fi

# Sends one command text to the program's control port (TCP), waiting up to
# 10 s for the port to listen. Fails when it never does or the program ended.
send_command() {
  local i
  for i in $(seq 1 100); do
    if [ -n "${app_pid:-}" ] && ! kill -0 "$app_pid" 2>/dev/null; then
      echo "run.sh: the program ended before it could be shown (see its messages above)" >&2
      return 1
    fi
    if (exec 3<>"/dev/tcp/127.0.0.1/$control_port" && printf '%s' "$1" >&3) 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  echo "run.sh: the program's control port $control_port never answered" >&2
  return 1
}

if [ -n "$screenshot" ]; then
  # Everything below runs again inside a virtual X server.
  exec xvfb-run -a -s "-screen 0 1280x800x24" env BUILD_DIR="$build" SKIP_DEPS=1 \
    RUN_SH_INSIDE_XVFB="$screenshot" bash "$root/scripts/run.sh"
fi

sim_log=$(mktemp -t unitsim.XXXXXX.log)
"$root/$build/unitsim/unitsim" --listen 127.0.0.1 --scenario unitsim/scenarios/demo.txt >"$sim_log" 2>&1 &
sim_pid=$!
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
}
trap cleanup EXIT
sleep 0.3
if ! kill -0 "$sim_pid" 2>/dev/null; then
  echo "run.sh: the simulator did not start:" >&2
  cat "$sim_log" >&2
  exit 1
fi
echo "Simulator running on 127.0.0.1:5524 (log: $sim_log)"

"$app_dir/brenlo" brenlo-demo.ini &
app_pid=$!
# The program starts hidden in the notification area; show both windows.
send_command "SHOW:RC:SHOW"
echo "Panel shown. Control port: 127.0.0.1:$control_port (TCP), e.g."
echo "  printf 'ROOM:2' >/dev/tcp/127.0.0.1/$control_port     switch to the kitchen"
echo "  printf 'EXIT' >/dev/tcp/127.0.0.1/$control_port       end the demo"

if [ -n "${RUN_SH_INSIDE_XVFB:-}" ]; then
  # Give the panel time to reach its start room, then take the picture.
  sleep 6
  if command -v import >/dev/null 2>&1; then
    import -window root "$RUN_SH_INSIDE_XVFB"
    echo "Screenshot saved: $RUN_SH_INSIDE_XVFB"
  else
    echo "run.sh: no screenshot: ImageMagick's import is not installed" >&2
  fi
  send_command "EXIT"
fi

wait "$app_pid" || true
app_pid=""
echo "Program ended; simulator stopped."
