"""The real program under a real X server (Xvfb) and window manager (openbox), driven as a user
drives it: key presses and clicks go through XTest (xdotool), and every outcome is looked at from
outside (the windows that open, the active window, the files written, the database).

Each session has a display, a home and a database of its own, so sessions run side by side. Every
wait is for a condition; the deadline only turns a hang into a failure.
"""

import os
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import time

# A hang, not a slow machine: conditions are met within seconds even on a loaded one.
DEADLINE = 60.0


class ScenarioFailure(Exception):
    pass


def wait_for(condition, what, deadline=DEADLINE):
    """Polls `condition` until it answers something true, and returns that."""
    end = time.monotonic() + deadline
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise ScenarioFailure("gave up waiting for " + what)
        time.sleep(0.05)


class DesktopSession:
    def __init__(self, program, simulate="", language="en", name="session", wm="openbox"):
        self.program = program
        self.wm = wm
        self.simulate = simulate
        self.language = language
        self.root = tempfile.mkdtemp(prefix="quillmere-desktop-" + name + "-")
        self.home = os.path.join(self.root, "home")
        self.processes = []
        self.display = None
        self.app = None
        self.main = None
        self.log_path = os.path.join(self.root, "program.log")

    # ---- the desktop ----
    def start(self):
        for sub in ("config", "data", "cache", "Documents"):
            os.makedirs(os.path.join(self.home, sub), exist_ok=True)
        runtime = os.path.join(self.root, "runtime")
        os.makedirs(runtime, mode=0o700)
        # Xvfb picks a free display number itself and writes it down once it listens.
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise ScenarioFailure("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_RUNTIME_DIR": runtime,
            "QT_QPA_PLATFORM": "xcb",
            "QUILLMERE_LANGUAGE": self.language,

            "LANG": "C.UTF-8",
        }
        self.processes.append(
            subprocess.Popen([self.wm], env=self.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL))
        wait_for(lambda: b"window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                  check=False),
                 "the window manager")

    def launch(self, extra_env=None, wait_active=True):
        env = dict(self.env)
        # No browser or document viewer of the machine opens for the help: the program's own
        # notice that it could not be opened shows instead, the same on every machine.
        env["BROWSER"] = "false"
        env["XDG_DATA_DIRS"] = os.path.join(self.root, "no-applications")
        if self.simulate:
            env["QUILLMERE_SIMULATE"] = self.simulate
        env.update(extra_env or {})
        self.log = open(self.log_path, "wb")
        self.app = subprocess.Popen([self.program], env=env, stdout=self.log,
                                    stderr=subprocess.STDOUT)
        self.processes.append(self.app)
        self.main = wait_for(lambda: self.find_window("^Quillmere$"), "the main window")
        if wait_active:
            wait_for(lambda: self.active() == self.main, "the main window to become active")
        return self.main

    def start_other_program(self, path):
        """Another program's window on screen and in front of the program's: an xterm whose
        typing goes into the file `path` (line by line, as the terminal hands lines over), so
        what reached it can be read back. Answers its window."""
        other = subprocess.Popen(
            ["xterm", "-title", "Other program", "-geometry", "80x20+40+40", "-e", "sh", "-c",
             'exec cat > "$0"', path],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(other)

        def shown():
            out = self.run(["xdotool", "search", "--onlyvisible", "--pid", str(other.pid)],
                           check=False)
            return next((int(line) for line in out.split()), None)

        window = wait_for(shown, "the other program's window")
        self.bring_to_front(window, "the other program")
        return window

    def bring_to_front(self, window, what):
        """Makes a window the active one, as a click on its task-bar button would, and waits
        until it has the keyboard."""
        # A pager's request (xdotool's), which every window manager grants.
        self.run(["xdotool", "windowactivate", str(window)], check=False)
        wait_for(lambda: self.active() == window,
                 what + " to come to the front and take the keyboard")

    def keyboard_window(self):
        """The window that has the X server's input focus (whatever program it belongs to)."""
        out = self.run(["xdotool", "getwindowfocus"], check=False).strip()
        return int(out) if out else None

    def quit(self):
        """Ends the program (as a session ending would) and waits for it."""
        self.app.send_signal(signal.SIGTERM)
        self.app.wait(timeout=DEADLINE)
        self.processes.remove(self.app)
        self.app = None
        self.log.close()
        self.log = None

    def stop(self, keep=False):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=DEADLINE)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if getattr(self, "log", None):
            self.log.close()
        if not keep:
            shutil.rmtree(self.root, ignore_errors=True)

    def program_log(self):
        try:
            with open(self.log_path, "rb") as log:
                return log.read().decode(errors="replace")
        except OSError:
            return ""

    # ---- looking from outside ----
    def run(self, argv, check=True):
        result = subprocess.run(argv, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, timeout=DEADLINE)
        if check and result.returncode != 0:
            return b""
        return result.stdout

    def run_both(self, argv):
        """Runs a tool and answers what it wrote on either stream (compare writes to stderr)."""
        result = subprocess.run(argv, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=DEADLINE)
        return result.stdout

    def windows(self):
        """The program's windows that are on screen now."""
        if not self.app:
            return set()
        out = self.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid)],
                       check=False)
        return {int(line) for line in out.split()}

    def find_window(self, name_pattern):
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", name_pattern], check=False)
        mine = self.windows()
        for line in out.split():
            if int(line) in mine:
                return int(line)
        return None

    def name(self, window):
        return self.run(["xdotool", "getwindowname", str(window)], check=False).decode(
            errors="replace").strip()

    def active(self):
        """The window that has the keyboard: the one the window manager shows as active, once
        the X server's input focus is there too. The window manager announces a window active
        before it moves the input focus, and keys pressed in between go to the window before."""
        out = self.run(["xdotool", "getactivewindow"], check=False).strip()
        focus = self.run(["xdotool", "getwindowfocus"], check=False).strip()
        return int(out) if out and out == focus else None

    def new_window(self, before, what, deadline=DEADLINE):
        """Waits for a window of the program that was not on screen before."""
        return wait_for(lambda: next(iter(self.windows() - before), None), what, deadline)

    def gone(self, window, what, deadline=DEADLINE):
        wait_for(lambda: window not in self.windows(), what, deadline)

    def reads_saved(self):
        """How many reads the program's database holds."""
        for folder, _, files in os.walk(os.path.join(self.home, "data")):
            if "database.db" in files:
                path = os.path.join(folder, "database.db")
                try:
                    with sqlite3.connect("file:" + path + "?mode=ro", uri=True, timeout=1) as db:
                        return db.execute("SELECT COUNT(*) FROM DeviceLog").fetchone()[0]
                except sqlite3.Error:
                    return 0
        return 0

    # ---- acting as a user ----
    def key(self, *keys):
        # To whatever window has the keyboard, as a keyboard would.
        subprocess.run(["xdotool", "key", "--delay", "20"] + list(keys), env=self.env,
                       check=True, timeout=DEADLINE)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "20", text], env=self.env, check=True,
                       timeout=DEADLINE)

    def click(self, window, x, y):
        subprocess.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click",
                        "1"], env=self.env, check=True, timeout=DEADLINE)
