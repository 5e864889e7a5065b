#!/bin/sh
# Runs the AT-SPI end-to-end check in a private D-Bus session on a private X
# server. Exits 77 (skipped) with the reason when one of them cannot start.
# Usage: run_atspi.sh BRENLO UNITSIM
here=$(dirname "$0")
for tool in xvfb-run dbus-run-session; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (xvfb, dbus-daemon); this test needs an X server and a D-Bus session"
    exit 77
  fi
done
if [ ! -x /usr/bin/python3 ]; then
  echo "SKIPPED: /usr/bin/python3 is not installed"
  exit 77
fi
marker=$(mktemp)
rm -f "$marker"
# Under LeakSanitizer: what the system's D-Bus library keeps is not ours.
export LSAN_OPTIONS="suppressions=$here/../../brenlo/app/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export KEL_XVFB_MARKER="$marker"
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  sh -c 'touch "$KEL_XVFB_MARKER"; exec /usr/bin/python3 "$0" "$@"' "$here/atspi_e2e.py" "$@"
rc=$?
if [ $rc -ne 0 ] && [ $rc -ne 77 ] && [ ! -e "$marker" ]; then
  echo "SKIPPED: no X server or D-Bus session could be started here (exit $rc)"
  exit 77
fi
rm -f "$marker"
exit $rc
