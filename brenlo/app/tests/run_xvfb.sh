#!/bin/sh
# Runs a test program on a private X server. Exits 77 (skipped) when none can
# be started here.
export QT_QPA_PLATFORM=xcb
# Under LeakSanitizer: what the system's D-Bus library keeps is not ours.
here=$(dirname "$0")
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
exec "$here/../../../tests/with_xvfb.sh" "$@"
