#!/usr/bin/env bash
# Runs a command on a private X server. The server picks a free display number
# itself (-displayfd), so tests running at the same time never race for one,
# and stays up between clients (-noreset): a client that ends (the
# accessibility bus launcher does at start) never makes the next one meet a
# server in the middle of a reset.
# Exits 77 (skipped) with the reason when no server can be started.
# Usage: with_xvfb.sh COMMAND [ARGS...]
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIPPED: Xvfb is not installed; this test needs an X server"
  exit 77
fi
dir=$(mktemp -d) || exit 77
Xvfb -displayfd 3 -screen 0 1280x1024x24 -br -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
xpid=$!
for _ in $(seq 150); do
  [ -s "$dir/display" ] && break
  kill -0 "$xpid" 2>/dev/null || break
  sleep 0.1
done
display=$(tr -dc '0-9' <"$dir/display")
if [ -z "$display" ]; then
  echo "SKIPPED: no X server could be started here:"
  tail -n 5 "$dir/log"
  kill "$xpid" 2>/dev/null
  wait "$xpid" 2>/dev/null
  rm -rf "$dir"
  exit 77
fi
DISPLAY=":$display" "$@"
rc=$?
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
rm -rf "$dir"
exit $rc
