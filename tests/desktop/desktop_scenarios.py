#!/usr/bin/env python3
"""Scenarios a user goes through with the keyboard, run on the real program under Xvfb and a
window manager (desktop_session.py). Usage: desktop_scenarios.py PROGRAM SCENARIO [WM]
(WM: openbox, the default, or icewm).

Each scenario starts the program with simulated loggers in a home of its own, presses keys
through XTest and checks what a user would see: the window a command opens, the window that has
the keyboard afterwards, the reads the program saved, the file an export wrote.
"""

import glob
import importlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import DesktopSession, ScenarioFailure, wait_for  # noqa: E402

# Toolbar shortcuts that open a window (a dialog, a question or a notice) on a tab of a connected
# USB logger after its read; Escape closes each again. Not here: the shadow read, closing the tab
# (off while the logger is connected), cancelling a filter (off without one), and the compliance
# commands (hidden without compliance mode).
WINDOW_SHORTCUTS = [
    ("ctrl+s", "save"),
    ("ctrl+e", "export"),
    ("ctrl+f", "filter"),
    ("ctrl+shift+t", "stop logging"),
    ("ctrl+shift+r", "quick reset"),
    ("ctrl+m", "mail"),
    ("ctrl+h", "history"),
    ("ctrl+o", "import"),
    ("ctrl+comma", "settings"),
    ("F1", "help"),
    ("ctrl+q", "exit"),
]


def opens_window(s, key, what):
    """The key opens a window of the program that takes the keyboard; Escape closes it and the
    main window has the keyboard again."""
    before = s.windows()
    s.key(key)
    window = s.new_window(before, "%s (%s) to open a window" % (what, key))
    wait_for(lambda: s.active() == window, "the %s window to take the keyboard" % what)
    s.key("Escape")
    s.gone(window, "the %s window to close on Escape" % what)
    wait_for(lambda: s.active() == s.main, "the main window to have the keyboard after " + what)
    return window


def read_over(s):
    """A read is over for the user once its progress window has gone: the read is saved before
    that, and while the window is up (it is modal to the main window) the main window's keys
    reach nothing. On a busy machine the two can be far apart."""
    wait_for(lambda: s.windows() == {s.main}, "the progress window of the read to close")
    wait_for(lambda: s.active() == s.main, "the main window to have the keyboard after the read")


def reads_again(s, key="F5"):
    saved = s.reads_saved()
    s.key(key)
    wait_for(lambda: s.reads_saved() > saved, "the read started by %s to be saved" % key)
    read_over(s)


def first_read(s):
    wait_for(lambda: s.reads_saved() >= 1, "the read at plug-in to be saved")
    read_over(s)


def usb_shortcuts(s):
    s.simulate = "usb"
    s.launch()
    first_read(s)
    reads_again(s)
    for key, what in WINDOW_SHORTCUTS:
        opens_window(s, key, what)


def usb_reread(s):
    s.simulate = "usb"
    s.launch()
    first_read(s)
    for _ in range(3):
        reads_again(s)
        opens_window(s, "ctrl+h", "history")


def serial_read(s):
    s.simulate = "serial"
    s.launch()
    first_read(s)
    opens_window(s, "ctrl+h", "history")
    reads_again(s)
    opens_window(s, "ctrl+h", "history")


FAILURE_LINE = "usb: record download chunk"


def failed_read_notice(s, before, failures_before, what):
    """The notice of a failed read. A read that retries before it fails shows its progress
    window first, titled as the notice is: the notice is the window that comes after the
    logger's failure was logged, stays once every other window of the read has gone, and has
    the keyboard."""
    # The windows of the read while it was still going (looked at before the log is read, so
    # that none of them can be the notice that follows the failure).
    during = set()

    def failed():
        windows = s.windows()
        if s.program_log().count(FAILURE_LINE) > failures_before:
            return True
        during.update(windows)
        return False

    wait_for(failed, "the read to fail at the logger")

    def notice():
        extra = s.windows() - before
        fresh = extra - during
        active = s.active()
        return active if len(extra) == 1 and active in fresh else None

    return wait_for(notice, what)


def failed_read(s):
    s.simulate = "usb-failing"
    s.launch(wait_active=False)
    # The read fails: the program says so in a notice over the window, which takes the keys.
    notice = failed_read_notice(s, {s.main}, 0, "the notice of the failed read")
    s.key("Return")
    s.gone(notice, "the notice to close")
    wait_for(lambda: s.active() == s.main, "the main window to have the keyboard")
    opens_window(s, "ctrl+h", "history")
    # Read again (it fails again) and the keyboard still works.
    failures = s.program_log().count(FAILURE_LINE)
    before = s.windows()
    s.key("F5")
    notice = failed_read_notice(s, before, failures, "the notice of the failed re-read")
    s.key("Return")
    s.gone(notice, "the notice to close")
    opens_window(s, "ctrl+h", "history")


def window_picture(s, name):
    path = os.path.join(s.root, name + ".png")
    s.run(["import", "-window", str(s.main), path])
    return path


def pictures_differ(s, a, b):
    """The share of pixels that differ clearly between two pictures of the main window."""
    out = s.run_both(["compare", "-metric", "AE", "-fuzz", "15%", a, b, "null:"])
    try:
        differing = float(out.split()[0])
    except (IndexError, ValueError):
        return 1.0
    identify = s.run(["identify", "-format", "%w %h", a]).split()
    return differing / (int(identify[0]) * int(identify[1]))


def history_export_close(s):
    # A read to find in the history.
    s.simulate = "usb"
    s.launch()
    first_read(s)
    s.quit()
    # Without a logger: the window shows how to start.
    s.simulate = ""
    s.launch()
    empty = window_picture(s, "empty")
    # The history picker, from the keyboard: the list has the keyboard, Space picks the first
    # read and Return views it (the default button).
    before = s.windows()
    s.key("ctrl+h")
    picker = s.new_window(before, "the history picker")
    wait_for(lambda: s.active() == picker, "the picker to take the keyboard")
    s.key("space", "Return")
    s.gone(picker, "the picker to close once a read is opened")
    wait_for(lambda: s.active() == s.main, "the main window to have the keyboard")
    wait_for(lambda: pictures_differ(s, empty, window_picture(s, "tab")) > 0.01,
             "the saved read to show in a tab")
    # Export from the keyboard: the save dialog, a file name typed, Return.
    target = os.path.join(s.home, "Documents", "exported.pdf")
    before = s.windows()
    s.key("ctrl+e")
    dialog = s.new_window(before, "the export's save dialog")
    wait_for(lambda: s.active() == dialog, "the save dialog to take the keyboard")
    s.key("ctrl+a")
    s.type(target)
    s.key("Return")
    wait_for(lambda: os.path.isfile(target) and os.path.getsize(target) > 0,
             "the export to write " + target)
    wait_for(lambda: dialog not in s.windows(), "the save dialog to close")
    # The notice that says it is done, closed with Return.
    notice = wait_for(lambda: next(iter(s.windows() - before - {dialog}), None),
                      "the notice that the export is done")
    wait_for(lambda: s.active() == notice, "the notice to take the keyboard")
    s.key("Return")
    s.gone(notice, "the export's notice to close")
    wait_for(lambda: s.active() == s.main, "the main window to have the keyboard after export")
    # Closing the tab from the keyboard brings back the window without tabs.
    s.key("ctrl+w")
    wait_for(lambda: pictures_differ(s, empty, window_picture(s, "closed")) < 0.002,
             "the window to look as it did before the tab opened")
    opens_window(s, "ctrl+h", "history")


SCENARIOS = {f.__name__: f for f in (usb_shortcuts, usb_reread, serial_read, failed_read,
                                     history_export_close)}
# Scenarios of one subject each live in scenarios_*.py beside this file, each listing its own in
# SCENARIOS.
for _path in sorted(glob.glob(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                           "scenarios_*.py"))):
    _module = importlib.import_module(os.path.basename(_path)[:-3])
    SCENARIOS.update({f.__name__: f for f in _module.SCENARIOS})


def main(argv):
    if len(argv) not in (3, 4) or argv[2] not in SCENARIOS:
        print("usage: %s PROGRAM {%s} [openbox|icewm]" % (argv[0], ",".join(SCENARIOS)))
        return 2
    wm = argv[3] if len(argv) == 4 else "openbox"
    session = DesktopSession(os.path.abspath(argv[1]), name=argv[2], wm=wm)
    ok = False
    try:
        session.start()
        SCENARIOS[argv[2]](session)
        ok = True
    except ScenarioFailure as failure:
        print("FAILED: %s" % failure)
        named = {}
        for what, command in (("active", "getactivewindow"), ("keyboard", "getwindowfocus")):
            out = session.run(["xdotool", command], check=False).strip()
            named[what] = session.name(int(out)) if out else None
        print("windows on screen:", [session.name(w) for w in session.windows()],
              "active:", named["active"], "keyboard:", named["keyboard"])
        print("program output:\n" + session.program_log()[-3000:])
        session.run(["import", "-window", "root", os.path.join(session.root, "failure.png")],
                    check=False)
    finally:
        session.stop(keep=not ok)
        if not ok:
            print("kept for a look:", session.root)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
