#!/usr/bin/python3
"""The panel through AT-SPI, as a screen reader sees it.

Runs inside a private D-Bus session on a virtual X server (see run_atspi.sh):
starts the accessibility bus, the central-unit simulator and the program, then
lists the panel's buttons by name, reads the display's text, presses a soft key
by its accessible action and checks that its packet reaches the simulator and
that the display's text follows the page change.

Exit status: 0 passed, 1 failed, 77 skipped (what it needs cannot start).
"""
import os
import subprocess
import sys
import tempfile
import time

SKIP = 77
ADDRESS = "127.0.77.1"  # a loopback address of its own: demos and other tests use others

SCENARIO = """
name "Reader House"
partner 255
room 0 "Main Room" power=on volume=14 source=17
source 17 "Tuner"
softkey 17 1 15 prev "Preset"
softkey 17 2 16 next "Preset"
softkey 17 3 29 voldown "Volume"
softkey 17 4 30 volup "Volume"
softkey 17 5 31 mute "Mute"
softkey 17 6 59 sources "Sources"
softkey 17 7 24 menu "Menu"
softkey 17 8 32 off "Off"
entry 17 "Radio Nova" "FM 98.40" "Morning show"
"""


def skip(why):
    print("SKIP: " + why)
    sys.exit(SKIP)


TRACE = None
APP_LOG = None
APP = None


def fail(why):
    print("FAIL: " + why)
    if APP is not None and APP.poll() is not None:
        print("the program ended with exit status %d" % APP.returncode)
    for title, path in (("program output", APP_LOG), ("simulator trace", TRACE)):
        if path and os.path.exists(path):
            with open(path, errors="replace") as f:
                print(title + " (last lines):\n" + "".join(f.readlines()[-40:]))
    sys.exit(1)


def wait_for(what, check, seconds=20.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            value = check()
        except Exception:  # the tree changes under us while the program starts
            value = None
        if value:
            return value
        time.sleep(0.2)
    fail("timed out waiting for " + what)


def walk(node, depth=0):
    if node is None or depth > 12:
        return
    yield node
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def main():
    if len(sys.argv) != 3:
        print("usage: atspi_e2e.py BRENLO UNITSIM")
        return 2
    brenlo, unitsim = sys.argv[1], sys.argv[2]

    launcher = "/usr/libexec/at-spi-bus-launcher"
    if not os.access(launcher, os.X_OK):
        skip("at-spi-bus-launcher not found (at-spi2-core)")
    try:
        import pyatspi  # noqa: F401  (needs the accessibility bus only when used)
    except Exception as e:  # ImportError, or a GI error without a session bus
        skip("python3-pyatspi cannot be loaded: %s" % e)

    work = tempfile.mkdtemp(prefix="brenlo-atspi-")
    procs = []
    try:
        procs.append(subprocess.Popen([launcher, "--launch-immediately"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL))
        # The program looks for the accessibility bus once, at start: wait
        # until the launcher answers on the session bus.
        def a11y_bus():
            if procs[0].poll() is not None:
                skip("the accessibility bus did not start")
            return subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                   "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        wait_for("the accessibility bus", a11y_bus, 30)

        scenario = os.path.join(work, "reader.txt")
        with open(scenario, "w") as f:
            f.write(SCENARIO)
        global TRACE
        trace_path = TRACE = os.path.join(work, "trace.txt")
        trace = open(trace_path, "w")
        sim = subprocess.Popen([unitsim, "--listen", ADDRESS, "--port", "5524", "--scenario", scenario, "--trace"],
                               stdin=subprocess.PIPE, stdout=trace, stderr=subprocess.STDOUT)
        procs.append(sim)
        time.sleep(0.5)
        if sim.poll() is not None:
            skip("the simulator could not listen on %s:5524" % ADDRESS)

        config_home = os.path.join(work, "config")
        os.makedirs(os.path.join(config_home, "brenlo"))
        with open(os.path.join(config_home, "brenlo", "atspi-e2e.ini"), "w") as f:
            f.write("[STARTUP]\nX=0\nY=0\nRCX=400\nRCY=0\n[NETWORK]\nADDRESS=%s\n" % ADDRESS)
        env = dict(os.environ, XDG_CONFIG_HOME=config_home, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_ACCESSIBILITY="1", QT_QPA_PLATFORM="xcb")
        global APP, APP_LOG
        APP_LOG = os.path.join(work, "program.log")
        app_log = open(APP_LOG, "w")
        app = APP = subprocess.Popen([brenlo, "--verbose", "atspi-e2e.ini"], env=env, stdout=app_log,
                                     stderr=subprocess.STDOUT)
        procs.append(app)

        import pyatspi

        def panel_app():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                if a is not None and a.name and "brenlo" in a.name.lower():
                    return a
            return None

        application = wait_for("the program on the accessibility bus", panel_app, 60)

        def buttons():
            found = {}
            for n in walk(application):
                if n.getRoleName() == "push button" and n.name:
                    found[n.name] = n
            return found

        def display():
            for n in walk(application):
                if n.name == "Display":
                    return n
            return None

        def display_text():
            d = display()
            if d is None:
                return None
            t = d.queryText()
            return t.getText(0, t.characterCount)

        # The page of the unit: the soft keys carry its labels.
        names = wait_for("named soft keys", lambda: (lambda b: b if "Soft key 4: Menu" in b else None)(buttons()), 40)
        for expected in ("Power", "Local", "- Volume", "Volume +", "Timer", "Mute", "Soft key 1: Preset",
                         "Soft key 8: Off"):
            if expected not in names:
                fail("no button named %r among %s" % (expected, sorted(names)))
        print("buttons: " + ", ".join(sorted(names)))

        before = wait_for("the display's text", lambda: (lambda t: t if t and "Tuner" in t else None)(display_text()))
        print("display:\n" + before)

        # Press "Menu" by its action: the packet reaches the unit, which draws its menu page.
        menu = names["Soft key 4: Menu"]
        action = menu.queryAction()
        press = [i for i in range(action.nActions) if action.getName(i) == "Press"]
        if not press:
            fail("the soft key has no Press action")
        start = os.path.getsize(trace_path)
        action.doAction(press[0])

        def menu_packet():
            trace.flush()
            with open(trace_path) as f:
                f.seek(start)
                # The soft key's own command: action (40) "menu" (07) to the unit's pages (01).
                return [line for line in f if " <- " in line and " 01 FF 40 07" in line]
        lines = wait_for("the soft key's packet at the simulator", menu_packet, 8)
        print("simulator: " + lines[0].strip())

        after = wait_for("the display's text after the page change",
                         lambda: (lambda t: t if t and t != before and "Sources" in t else None)(display_text()))
        print("display after Menu:\n" + after)

        # The page change was announced: the notification element carries it.
        def announcement():
            for n in walk(application):
                if n.getRoleName() == "notification" and n.name and "Sleep timer" in n.name:
                    return n.name
            return None
        print("announced: " + wait_for("the announcement of the new page", announcement, 5))
        print("PASS")
        return 0
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()


if __name__ == "__main__":
    sys.exit(main())
