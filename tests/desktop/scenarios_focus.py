"""Who has the keyboard when the program works by itself: a read that runs while the user types in
another program leaves the keyboard there, and the windows the program asks the user in (a
password prompt, a notice) take the keys once they are on screen.
"""

import os
import threading
import time

from desktop_session import DEADLINE, ScenarioFailure, wait_for


class KeyboardWatch:
    """Looks, over and over until stopped, at which window is active and which has the X input
    focus, and remembers every time one of them was a window of the program."""

    def __init__(self, s):
        self.s = s
        self.taken = []
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def watch(self):
        while not self.done.is_set():
            mine = self.s.windows()
            for what, window in (("active", self.s.run(["xdotool", "getactivewindow"],
                                                       check=False).strip()),
                                 ("keyboard", self.s.keyboard_window())):
                try:
                    window = int(window) if window else None
                except ValueError:
                    window = None
                if window in mine:
                    self.taken.append("%s: %s" % (what, self.s.name(window)))
            time.sleep(0.02)

    def stop(self):
        self.done.set()
        self.thread.join()
        return self.taken


class Typist:
    """Types numbered lines, one after the other, until stopped: whatever window has the
    keyboard gets them, as it would get a user's typing."""

    def __init__(self, s):
        self.s = s
        self.lines = []
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.type, daemon=True)
        self.thread.start()

    def type(self):
        while not self.done.is_set():
            line = "line%04d" % len(self.lines)
            self.s.type(line + "\n")
            self.lines.append(line)

    def typed(self):
        return len(self.lines)

    def stop(self):
        self.done.set()
        self.thread.join()
        return list(self.lines)


def file_lines(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as typed:
            return typed.read().splitlines()
    except OSError:
        return []


def read_behind_other_program(s):
    """The read at plug-in runs while the user types in another program: every key reaches that
    program, before, during and after the read, and no window of the program ever becomes active
    or takes the keyboard."""
    typed_path = os.path.join(s.root, "typed.txt")
    other = s.start_other_program(typed_path)
    s.simulate = "usb"
    # The user turns to the other program as soon as the window is there, seconds before the
    # logger is read (it is read a second after it was found, found a second after the window
    # was painted). A machine so busy that the read was over first starts the program again.
    for attempt in range(3):
        if attempt:
            s.quit()
        saved = s.reads_saved()
        s.launch(wait_active=False)
        s.bring_to_front(other, "the other program")
        if s.reads_saved() == saved:
            break
    else:
        raise ScenarioFailure("the read was over before the other program came to the front")
    watch = KeyboardWatch(s)
    typist = Typist(s)
    try:
        wait_for(lambda: typist.typed() >= 2, "a few lines typed before the read ends")
        wait_for(lambda: s.reads_saved() > saved, "the read at plug-in to be saved")
        wait_for(lambda: s.windows() == {s.main}, "the read's windows to close")
        after = typist.typed()
        wait_for(lambda: typist.typed() >= after + 5, "a few lines typed after the read")
    finally:
        lines = typist.stop()
        taken = watch.stop()
    # One more line, to know when everything typed has arrived.
    s.type("end\n")
    try:
        arrived = wait_for(lambda: "end" in file_lines(typed_path) and file_lines(typed_path),
                           "the last line typed to reach the other program",
                           deadline=DEADLINE / 4)
    except ScenarioFailure:
        if not taken:
            raise
        arrived = file_lines(typed_path)
    if taken:
        raise ScenarioFailure("the program took the keyboard from the other program (%s); "
                              "%d of %d lines reached it" %
                              (", ".join(sorted(set(taken))), len(arrived), len(lines)))
    if arrived != lines + ["end"]:
        missing = [line for line in lines if line not in arrived]
        raise ScenarioFailure("typing went astray: %d of %d lines did not reach the other "
                              "program (%s)" % (len(missing), len(lines), ", ".join(missing[:5])))
    if s.active() != other:
        raise ScenarioFailure("the other program lost the keyboard")


# Where the configuration page's controls are in the main window on the session's 1280x1024
# screen, from its top left; the save button, with the page scrolled to its end, from its
# bottom right (the window is as high as the window manager's task bar leaves room for).
SETTINGS_TAB = (254, 97)
SET_PASSWORD = (28, 729)
PASSWORD_FIELD = (195, 729)
PAGE_BLANK = (900, 729)
SAVE_BUTTON_FROM_CORNER = (63, 21)


def window_size(s, window):
    out = s.run(["xdotool", "getwindowgeometry", "--shell", str(window)]).decode()
    size = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(size["WIDTH"]), int(size["HEIGHT"])


def asking_window(s, before, what):
    """The one window the program asks the user in now: it has the keyboard, and no second one
    of the program's windows is open beside it."""
    def asking():
        extra = s.windows() - before
        active = s.active()
        return active if len(extra) == 1 and active in extra else None

    return wait_for(asking, what)


def password_prompt_over_message(s):
    """A configuration write that sets a password: the message that it was written is answered
    first, then the read that follows asks for the new password in a prompt that takes the
    keys, and the read goes on with it. One window at a time asks the user, and it has the
    keyboard."""
    s.simulate = "usb"
    s.launch()
    wait_for(lambda: s.reads_saved() >= 1, "the read at plug-in to be saved")
    wait_for(lambda: s.windows() == {s.main}, "the read's windows to close")
    wait_for(lambda: s.active() == s.main, "the main window to have the keyboard")
    s.click(s.main, *SETTINGS_TAB)
    s.click(s.main, *SET_PASSWORD)
    s.click(s.main, *PASSWORD_FIELD)
    s.type("471100")
    s.run(["xdotool", "mousemove", "--window", str(s.main), str(PAGE_BLANK[0]),
           str(PAGE_BLANK[1]), "click", "--repeat", "40", "--delay", "20", "5"])
    width, height = window_size(s, s.main)
    before = s.windows()
    s.click(s.main, width - SAVE_BUTTON_FROM_CORNER[0], height - SAVE_BUTTON_FROM_CORNER[1])
    # The question before the write, answered with Return.
    question = asking_window(s, before, "the question before the write to take the keyboard")
    s.key("Return")
    s.gone(question, "the question to close")
    # The message that the settings were written, answered with Return.
    message = asking_window(s, before, "the message that the settings were written")
    s.key("Return")
    s.gone(message, "the message to close")
    # The read that follows asks for the password the logger now has.
    prompt = asking_window(s, before, "the password prompt of the read after the write")
    saved = s.reads_saved()
    s.type("471100")
    s.key("Return")
    s.gone(prompt, "the password prompt to close")
    wait_for(lambda: s.reads_saved() > saved, "the read with the new password to be saved")
    wait_for(lambda: s.windows() == {s.main}, "the read's windows to close")
    wait_for(lambda: s.active() == s.main, "the main window to have the keyboard after the read")


SCENARIOS = [read_behind_other_program, password_prompt_over_message]
