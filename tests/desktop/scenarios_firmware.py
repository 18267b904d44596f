"""The firmware upgrade of a USB logger as a user goes through it, on the real program with its
simulated USB logger (a model that takes new firmware): the logger is stopped and reset from the
toolbar's shortcuts, the Settings view is reached and its Firmware Upgrade button pressed from the
keyboard, the firmware file is typed into Qt's own file panel, and the user watches the upload's
progress window until the notice that the logger has the new firmware.
"""

import os

from desktop_session import ScenarioFailure, wait_for

# The simulated logger pauses after every firmware block, so that the upload lasts long enough to
# be seen; the image has this many blocks of 48 bytes.
BLOCK_PAUSE_MS = 20
BLOCKS = 150

PANEL_TITLE = "Choose the firmware file for the upgrade"
DIALOG_TITLE = "Firmware Upgrade"


def settled(s, what):
    """Only the main window is on screen, and it has the keyboard."""
    wait_for(lambda: s.windows() == {s.main}, "only the main window to be left " + what)
    wait_for(lambda: s.active() == s.main, "the main window to have the keyboard " + what)


def new_active_window(s, before, what):
    window = s.new_window(before, what)
    wait_for(lambda: s.active() == window, what + " to take the keyboard")
    return window


def confirm(s, key, what):
    """A command that asks first: its question's default answer is Cancel, so the user moves to
    the OK button and presses it."""
    before = s.windows()
    s.key(key)
    question = new_active_window(s, before, "the question of " + what)
    s.key("Tab", "space")
    s.gone(question, "the question of %s to close" % what)
    return before


def write_image(s):
    path = os.path.join(s.root, "firmware", "logger-update.bin")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as image:
        image.write(bytes((i * 7) & 0xFF for i in range(BLOCKS * 48)))
    return path


def firmware_upgrade(s):
    image = write_image(s)
    s.simulate = "usb"
    s.launch(extra_env={"QUILLMERE_SIMULATE_FIRMWARE_BLOCK_MS": str(BLOCK_PAUSE_MS)})
    wait_for(lambda: s.reads_saved() >= 1, "the read at plug-in to be saved")
    settled(s, "after the first read")

    # A logger that records takes no firmware: Stop Logging, then Quick Reset, which ends with a
    # notice closed with Return.
    confirm(s, "ctrl+shift+t", "Stop Logging")
    settled(s, "after Stop Logging")
    before = confirm(s, "ctrl+shift+r", "Quick Reset")
    notice = new_active_window(s, before, "the notice that the quick reset is done")
    s.key("Return")
    s.gone(notice, "the quick reset's notice to close")
    settled(s, "after Quick Reset")

    # The Settings view is the logger tab's last view: into the tab's views with Tab, to the last
    # one with Ctrl+Shift+Tab. Its buttons end its keyboard order, after the tab bars: Save,
    # Import template, Export template and then Firmware Upgrade, pressed with Space.
    s.key("Tab", "ctrl+shift+Tab")
    s.key("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "space")
    panel = new_active_window(s, {s.main}, "the firmware file panel")
    if s.name(panel) != PANEL_TITLE:
        raise ScenarioFailure("Firmware Upgrade opened %r, not the firmware file panel"
                              % s.name(panel))

    # The file typed into the panel, and Return: the panel closes and the upgrade's progress
    # window shows.
    s.key("ctrl+a")
    s.type(image)
    s.key("Return")
    s.gone(panel, "the file panel to close on Return")
    progress = s.new_window({s.main}, "the upgrade's progress window")
    if s.name(progress) != DIALOG_TITLE:
        raise ScenarioFailure("after the panel came %r, not the firmware progress window"
                              % s.name(progress))

    # The upload ends: the progress window closes by itself and a notice says the logger took
    # the firmware; it has the keyboard and Return closes it.
    s.gone(progress, "the progress window to close at the end of the upload")
    outcome = new_active_window(s, {s.main}, "the notice of the upgrade's outcome")
    if s.name(outcome) != DIALOG_TITLE:
        raise ScenarioFailure("the upgrade ended with %r" % s.name(outcome))
    # It tells of a success: the program logs every other outcome of an upload.
    if "firmware dialog: upload ended" in s.program_log():
        raise ScenarioFailure("the upload did not succeed:\n" + s.program_log()[-1500:])
    s.key("Return")
    s.gone(outcome, "the upgrade's notice to close")
    settled(s, "after the firmware upgrade")


SCENARIOS = [firmware_upgrade]
