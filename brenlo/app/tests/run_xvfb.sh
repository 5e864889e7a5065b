#!/bin/sh
# Runs a test program on a private X server. Exits 77 (skipped) when none can
# be started here.
marker=$(mktemp)
rm -f "$marker"
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "SKIPPED: xvfb-run is not installed; this test needs a real X server"
  exit 77
fi
export QT_QPA_PLATFORM=xcb
# Under LeakSanitizer: what the system's D-Bus library keeps is not ours.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export KEL_XVFB_MARKER="$marker"
xvfb-run -a -s "-screen 0 1280x1024x24 -br -nolisten tcp" "$@"
rc=$?
if [ $rc -ne 0 ] && [ ! -e "$marker" ]; then
  echo "SKIPPED: no X server could be started here (xvfb-run exit $rc)"
  exit 77
fi
rm -f "$marker"
exit $rc
