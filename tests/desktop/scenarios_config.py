"""The configuration page of a logger, as a user reads down it with the mouse wheel: the page
scrolls, and no setting changes under the pointer on the way.

The page is reached by a click on the last of the logger's view tabs (summary, chart, readings,
configuration), found on a picture of the window; the wheel is turned through XTest with the
pointer resting over a pop-up that was never clicked, and what happened is read off pictures of
the window taken from outside.
"""

import os
import subprocess

from desktop_session import DEADLINE, ScenarioFailure, wait_for

# Where the start mode pop-up lies on the configuration page of the simulated USB logger, in the
# main window's own coordinates, with the page at its top: the row of the start mode in the
# "start and stop" group (it spans the width of the form from its label on). A point in the left
# margin of the page on the same row holds nothing that takes the wheel.
START_MODE = (300, 616)
PAGE_MARGIN = (5, 616)
# The row of the logger's view tabs, below the tab of the logger: a line across their upper part,
# above the titles, where only the tabs' edges are dark, and a line through their middle.
VIEW_TAB_EDGES_ROW = 90
VIEW_TAB_ROW = 98


def pointer_to(s, x, y):
    """Rests the pointer on a point of the main window without clicking."""
    subprocess.run(["xdotool", "mousemove", "--window", str(s.main), str(x), str(y)],
                   env=s.env, check=True, timeout=DEADLINE)


def wheel(s, notches):
    """Turns the wheel where the pointer is: positive notches down the page (button 5), negative
    up it (button 4), one click of the wheel each."""
    button = "5" if notches > 0 else "4"
    subprocess.run(["xdotool", "click", "--repeat", str(abs(notches)), "--delay", "50", button],
                   env=s.env, check=True, timeout=DEADLINE)


def picture(s, name):
    path = os.path.join(s.root, name + ".png")
    s.run(["import", "-window", str(s.main), path])
    return path


def differing_pixels(s, a, b):
    """How many pixels differ clearly between two pictures of the main window (all of them when
    the pictures cannot be compared)."""
    out = s.run_both(["compare", "-metric", "AE", "-fuzz", "15%", a, b, "null:"])
    try:
        return float(out.split()[0])
    except (IndexError, ValueError):
        return float("inf")


def pixels(s, path):
    size = s.run(["identify", "-format", "%w %h", path]).split()
    return int(size[0]) * int(size[1])


def settled_picture(s, name):
    """A picture of the main window once it has stopped changing (two pictures in a row alike)."""
    shots = [picture(s, name + "-0")]

    def settled():
        shots.append(picture(s, "%s-%d" % (name, len(shots))))
        return shots[-1] if differing_pixels(s, shots[-2], shots[-1]) == 0 else None

    return wait_for(settled, "the window to settle (" + name + ")")


def view_tab_centres(s, path):
    """The middles of the logger's view tabs on a picture of the main window, left to right: the
    tabs lie between the dark edges on the row across their upper part."""
    width = int(s.run(["identify", "-format", "%w", path]).split()[0])
    row = s.run(["convert", path, "-crop", "%dx1+0+%d" % (width, VIEW_TAB_EDGES_ROW), "+repage",
                 "-depth", "8", "gray:-"])
    edges = [x for x in range(len(row)) if row[x] < 200 and (x == 0 or row[x - 1] >= 200)]
    return [(a + b) // 2 for a, b in zip(edges, edges[1:])]


def read_over(s):
    wait_for(lambda: s.reads_saved() >= 1, "the read at plug-in to be saved")
    wait_for(lambda: s.windows() == {s.main}, "the progress window of the read to close")
    wait_for(lambda: s.active() == s.main, "the main window to have the keyboard after the read")


def config_wheel(s):
    s.simulate = "usb"
    s.launch()
    read_over(s)
    summary = settled_picture(s, "summary")
    # The logger's views: summary, chart, readings, configuration.
    tabs = view_tab_centres(s, summary)
    if len(tabs) != 4:
        raise ScenarioFailure("the logger's four view tabs are not where they were looked for: "
                              + repr(tabs))
    s.click(s.main, tabs[-1], VIEW_TAB_ROW)
    whole = pixels(s, summary)
    wait_for(lambda: differing_pixels(s, summary, picture(s, "page")) > 0.03 * whole,
             "the configuration page to show")
    pointer_to(s, *PAGE_MARGIN)
    before = settled_picture(s, "before")

    # One notch with the pointer over the start mode pop-up, never clicked: the page scrolls (the
    # whole form moves up, not just one pop-up's text).
    pointer_to(s, *START_MODE)
    wheel(s, 1)
    wait_for(lambda: differing_pixels(s, before, picture(s, "scrolled")) > 0.02 * whole,
             "the page to scroll under the wheel turned over the start mode pop-up")
    # Back up with the pointer where nothing takes the wheel: the page is as it was, so nothing
    # the pointer rested on changed its setting.
    pointer_to(s, *PAGE_MARGIN)
    wheel(s, -1)
    wait_for(lambda: differing_pixels(s, before, picture(s, "back")) == 0,
             "the page to come back as it was, the start mode unchanged")


SCENARIOS = [config_wheel]
