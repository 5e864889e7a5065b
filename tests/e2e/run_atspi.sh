#!/bin/sh
# Runs the AT-SPI end-to-end check in a private D-Bus session on a private X
# server. Exits 77 (skipped) with the reason when one of them cannot start.
# Usage: run_atspi.sh BRENLO UNITSIM
here=$(dirname "$0")
if ! command -v dbus-run-session >/dev/null 2>&1; then
  echo "SKIPPED: dbus-run-session is not installed (dbus-daemon); this test needs a D-Bus session"
  exit 77
fi
if [ ! -x /usr/bin/python3 ]; then
  echo "SKIPPED: /usr/bin/python3 is not installed"
  exit 77
fi
# Under LeakSanitizer: what the system's D-Bus library keeps is not ours.
export LSAN_OPTIONS="suppressions=$here/../../brenlo/app/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
exec dbus-run-session -- "$here/../with_xvfb.sh" /usr/bin/python3 "$here/atspi_e2e.py" "$@"
