#!/usr/bin/python3
"""Runs the real program against the independent serial logger emulator, many times over, as a
user would: the program starts on a desktop of its own (Xvfb and openbox, its own home and XDG
folders) with the emulator's pty as its only serial port, finds the logger and reads it; the
emulator misbehaves along a schedule drawn from a seed. Every run is judged by what the user ends
with:

  EXACT               the read saved equals what the emulator says a host should decode
  FAILED-WITH-NOTICE  a notice is on screen, and nothing is saved, or only an exact prefix of the
                      readings, marked incomplete
  WRONG               a read saved as complete that differs, or a saved prefix that is not exact
  SILENT              nothing saved and no notice: the read ended (or hangs) without a word

Usage:
  serial-emulator-soak.py [-n 200] [-j 4] [--first-seed 1] [--build DIR]
  serial-emulator-soak.py --only SEED [--build DIR]      one schedule again; its files are kept

A logger holding no readings has nothing to save: its run is EXACT when nothing is saved, no
notice shows and the emulator sent its count whole.

Each run has its own display, pty, home and database. The driver waits on conditions (a saved
read, a notice, a logger that is gone or quiet while no progress window shows); the cap only turns
a hang into a verdict. The files of a WRONG or SILENT run (program output, emulator log,
expect.json, database, a screenshot) are kept and named in its line. Exits 1 if any run ends
WRONG or SILENT. Python 3 standard library only; needs Xvfb, openbox, xdotool, xprop and
ImageMagick's import.
"""

import argparse
import collections
import concurrent.futures
import json
import math
import os
import plistlib
import random
import re
import runpy
import select
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_BUILD = os.path.join(ROOT, "build-e")
DEFAULT_EMULATOR = os.path.normpath(os.path.join(ROOT, "..", "shared", "tools", "serial-logger"))

# Seconds from 1970 to 2001-01-01 UTC, the origin of an archived date's NS.time.
ARCHIVE_EPOCH = 978307200.0
POLL = 0.25
# How long a saved read or a notice must stand before the run is judged: the save of a prefix and
# its notice come one after the other.
SETTLE = 2.5
# No request reached the logger for this long and no progress window shows: nothing more happens.
QUIET = 25.0
# The logger is gone (unplugged) and no progress window shows: time left for the program to say so.
GONE_GRACE = 12.0

STOP = threading.Event()
LIVE = set()            # every child process still running, for the last-resort cleanup
LIVE_LOCK = threading.Lock()


def load_models(emulator_dir):
    """The emulator's own model table: {serial code: (class, name, capacity, humidity, additional,
    readings per group)}."""
    path = os.path.join(emulator_dir, "serial_logger.py")
    # The emulator's folder is read from, never written to.
    sys.dont_write_bytecode = True
    return runpy.run_path(path)["MODELS"]


# ---- schedules ------------------------------------------------------------------------------

KIND_QUERIES = ["handshake", "setting-query", "additional-query", "statistics-query"]
# The lengths of the emulator's replies, for cutting them short.
REPLY_LENGTH = {"handshake": 3, "setting-query": 160, "additional-query": 32,
                "statistics-query": 10}


class Context:
    def __init__(self, rng, model, info, readings):
        self.rng = rng
        self.model = model
        self.per = info[5]
        self.additional = info[4]
        self.record_bytes = 4 if info[3] else 2
        self.readings = readings
        self.groups = (readings + self.per - 1) // self.per if readings > 0 else 0
        self.group_reply = 2 + self.per * self.record_bytes
        # The requests of a clean read: handshake, settings, additional block, statistics, groups.
        self.requests = 3 + (1 if self.additional else 0) + self.groups


def seconds(rng, low, high):
    return round(rng.uniform(low, high), 2)


def kind_delay(kind):
    def make(c):
        d = seconds(c.rng, 0.3, 6.0)
        # The first one or two replies of the kind are late, or every one.
        times = c.rng.choice([None, 1, 2])
        count = "" if times is None else "x%d" % times
        label = "%s-delay(%.2fs%s)" % (kind.split("-")[0], d, " " + count if count else "")
        return label, {"kind-delays": ["%s=%s%s" % (kind, d, count)]}
    return make


def slow_logger(c):
    d = seconds(c.rng, 0.3, 3.5)
    return "slow(%.2fs)" % d, ["--reply-delay", str(d), "--group-delay", str(d)]


def late_groups(c):
    groups = sorted(c.rng.sample(range(c.groups), min(c.groups, c.rng.choice([1, 1, 2]))))
    d = seconds(c.rng, 1.0, 7.5)
    text = ",".join(str(g) for g in groups)
    return "late-groups(%s, %.2fs)" % (text, d), ["--late-groups", text, "--late-delay", str(d)]


def dup_delay(c):
    return c.rng.choice([0.0, 0.02, 0.2, 0.8, 2.0, 4.0])


def dup_kind(c):
    kinds = [k for k in KIND_QUERIES if c.additional or k != "additional-query"]
    kind = c.rng.choice(kinds)
    d = dup_delay(c)
    return "dup-kind(%s, %.2fs)" % (kind, d), ["--dup-kind", kind, "--dup-delay", str(d)]


def dup_group(c):
    g = c.rng.randrange(c.groups)
    d = dup_delay(c)
    return "dup-group(%d, %.2fs)" % (g, d), ["--dup-group", str(g), "--dup-delay", str(d)]


def dup_all(c):
    d = dup_delay(c)
    return "dup-all(%.2fs)" % d, ["--dup-all", "--dup-delay", str(d)]


def split(c):
    if c.rng.random() < 0.3:
        size, gap = 100, 0.06
    else:
        size = c.rng.choice([1, 3, 8, 16, 33, 64, 100, 160, 256])
        # A reply must not take minutes to trickle in: at most about 6 s for the largest.
        chunks = math.ceil(max(c.group_reply, 160) / size)
        gap = round(min(c.rng.uniform(0.005, 0.4), 6.0 / chunks), 3)
    return "split(%d B, %.3fs)" % (size, gap), ["--split", str(size), "--split-gap", str(gap)]


def jitter(c):
    j = seconds(c.rng, 0.2, 3.0)
    return "jitter(%.2fs)" % j, ["--jitter", str(j)]


def silence(c):
    after = c.rng.randint(1, c.groups)
    d = seconds(c.rng, 1.0, 20.0)
    return "silence(after %d groups, %.1fs)" % (after, d), \
        ["--silent-after-groups", str(after), "--silent-for", str(d)]


def stale(c):
    g = c.rng.randrange(c.groups)
    d = seconds(c.rng, 0.5, 8.0)
    return "stale(group %d, %.2fs)" % (g, d), ["--stale-group", str(g), "--stale-after", str(d)]


def wrong_group(c):
    choices = [(g, -1) for g in range(1, c.groups)] + [(g, 1) for g in range(0, c.groups - 1)]
    g, off = c.rng.choice(choices)
    return "wrong-group(%d as %d)" % (g, g + off), \
        ["--wrong-group", str(g), "--wrong-off", str(off)]


def bad_checksum(c):
    k = c.rng.randint(1, 3)
    return "bad-checksum(%d)" % k, ["--fault-checksum-groups", str(k)]


def empty_reads(c):
    k = c.rng.randint(1, 3)
    return "empty-reads(%d)" % k, ["--fault-empty-reads", str(k)]


def unplug_groups(c):
    n = c.rng.randint(1, c.groups)
    return "unplug(after %d groups)" % n, ["--close-after-groups", str(n)]


def unplug_time(c):
    d = seconds(c.rng, 0.3, 20.0)
    return "unplug(after %.1fs)" % d, ["--close-after-secs", str(d)]


def drop_after(c):
    n = c.rng.randint(0, c.requests + 2)
    return "drop-after(%d)" % n, ["--drop-after", str(n)]


def garbage(c):
    n = c.rng.randint(0, c.requests + 1)
    return "garbage(after %d)" % n, ["--fault-garbage", str(n)]


def truncate(c):
    kinds = [k for k in KIND_QUERIES if c.additional or k != "additional-query"]
    if c.groups:
        kinds.append("group")
    kind = c.rng.choice(kinds)
    full = c.group_reply if kind == "group" else REPLY_LENGTH[kind]
    length = c.rng.randint(0 if kind != "group" else 1, full - 1)
    return "truncate(%s to %d)" % (kind, length), ["--fault-truncate", "%s=%d" % (kind, length)]


def bad_handshake(c):
    how = c.rng.choice(["wrong", "silent"])
    return "handshake-%s" % how, ["--fault-handshake", how]


# name: (maker, family, groups the logger must hold, needs the additional block). One fault of a
# family at most.
FAULTS = {
    "handshake-delay": (kind_delay("handshake"), "handshake-delay", False, False),
    "setting-delay": (kind_delay("setting-query"), "setting-delay", False, False),
    "additional-delay": (kind_delay("additional-query"), "additional-delay", False, True),
    "statistics-delay": (kind_delay("statistics-query"), "statistics-delay", False, False),
    "slow": (slow_logger, "slow", False, False),
    "late-groups": (late_groups, "late", True, False),
    "dup-kind": (dup_kind, "dup", False, False),
    "dup-group": (dup_group, "dup", True, False),
    "dup-all": (dup_all, "dup", True, False),
    "split": (split, "split", False, False),
    "jitter": (jitter, "jitter", True, False),
    "silence": (silence, "silence", True, False),
    "stale": (stale, "stale", True, False),
    "wrong-group": (wrong_group, "wrong-group", 2, False),
    "bad-checksum": (bad_checksum, "checksum", True, False),
    "empty-reads": (empty_reads, "empty", True, False),
    "unplug-groups": (unplug_groups, "unplug", True, False),
    "unplug-time": (unplug_time, "unplug", False, False),
    "drop-after": (drop_after, "drop", False, False),
    "garbage": (garbage, "garbage", False, False),
    "truncate": (truncate, "truncate", False, False),
    "bad-handshake": (bad_handshake, "handshake", False, False),
}


class Schedule:
    def __init__(self, seed, models, large):
        rng = random.Random(seed)
        self.seed = seed
        self.model = rng.choice(sorted(models))
        info = models[self.model]
        per = info[5]
        r = rng.random()
        if r < 0.03:
            readings = 0
        elif r < 0.13:
            # A whole number of groups, one more or one less: the edges of the last group.
            readings = max(1, per * rng.randint(1, max(1, 1200 // per)) + rng.choice([-1, 0, 1]))
        elif large and r < 0.16:
            readings = rng.randint(1201, 4000)
        else:
            readings = rng.randint(1, 1200)
        self.readings = readings
        self.interval = rng.choice([1, 2, 10, 30, 60, 60, 60, 120, 300, 600, 900, 3600, 7200])
        self.fahrenheit = rng.random() < 0.25
        c = Context(rng, self.model, info, readings)
        r = rng.random()
        count = 0 if r < 0.15 else 1 if r < 0.70 else 2
        eligible = [name for name, (_, _, groups, additional) in FAULTS.items()
                    if c.groups >= groups and (c.additional or not additional)]
        chosen, families = [], set()
        while len(chosen) < count and eligible:
            name = rng.choice(eligible)
            eligible.remove(name)
            family = FAULTS[name][1]
            if family in families:
                continue
            families.add(family)
            chosen.append(name)
        self.kinds = chosen
        self.labels = []
        self.args = []
        kind_delays = []
        for name in chosen:
            label, args = FAULTS[name][0](c)
            self.labels.append(label)
            if isinstance(args, dict):
                kind_delays += args["kind-delays"]
            else:
                self.args += args
        if kind_delays:
            self.args += ["--kind-delays", ",".join(kind_delays)]

    def emulator_args(self):
        args = ["--model", str(self.model), "--readings", str(self.readings),
                "--interval", str(self.interval), "--seed", str(self.seed)]
        if self.fahrenheit:
            args.append("--fahrenheit")
        return args + self.args

    def describe(self):
        text = "model %d, %d readings every %ds%s" % (self.model, self.readings, self.interval,
                                                     ", Fahrenheit" if self.fahrenheit else "")
        return text + "; " + (", ".join(self.labels) if self.labels else "clean")


# ---- the saved read ---------------------------------------------------------------------------

def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


class SavedRead:
    def __init__(self, row_id, record_count, readings, incomplete):
        self.row_id = row_id
        self.record_count = record_count
        self.readings = readings          # [(epoch or None, temperature or None, humidity or None)]
        self.incomplete = incomplete      # the remark of an incomplete read, or None


def decode_archive(blob):
    """The readings and the incomplete remark of a logger's keyed archive."""
    archive = plistlib.loads(blob)
    objects = archive["$objects"]

    def deref(value):
        while isinstance(value, plistlib.UID):
            value = objects[value.data]
        return value

    def number(record, key):
        value = deref(record.get(key))
        if value is None or value == "$null":
            return None
        if isinstance(value, bool) or not isinstance(value, (int, float)):
            raise ValueError("%s is not a number: %r" % (key, value))
        return float(value)

    root = deref(archive["$top"]["root"])
    records = deref(root.get("RecordList"))
    readings = []
    if isinstance(records, dict):
        for item in records.get("NS.objects", []):
            record = deref(item)
            date = deref(record.get("date"))
            epoch = None
            if isinstance(date, dict) and "NS.time" in date:
                epoch = float(date["NS.time"]) + ARCHIVE_EPOCH
            readings.append((epoch, number(record, "Temperature"), number(record, "Humidity")))
    incomplete = deref(root.get("readIncomplete"))
    return readings, incomplete if isinstance(incomplete, str) and incomplete else None


def find_database(data_home):
    for folder, _, files in os.walk(data_home):
        if "database.db" in files:
            return os.path.join(folder, "database.db")
    return None


def saved_reads(data_home):
    """Every read in the program's database, oldest first; None while there is no database."""
    path = find_database(data_home)
    if not path:
        return None
    try:
        with sqlite3.connect("file:" + path + "?mode=ro", uri=True, timeout=2) as db:
            rows = db.execute("SELECT id, recordCount, data FROM DeviceLog ORDER BY id").fetchall()
    except sqlite3.Error:
        return None
    reads = []
    for row_id, count, blob in rows:
        readings, incomplete = decode_archive(blob) if blob else ([], None)
        reads.append(SavedRead(row_id, count, readings, incomplete))
    return reads


def count_saved(data_home):
    path = find_database(data_home)
    if not path:
        return 0
    try:
        with sqlite3.connect("file:" + path + "?mode=ro", uri=True, timeout=1) as db:
            return db.execute("SELECT COUNT(*) FROM DeviceLog").fetchone()[0]
    except sqlite3.Error:
        return 0


def expected_readings(expect):
    return [(r["epoch"], r["Temperature"], r["Humidity"]) for r in expect["readings"]]


def same_reading(saved, wanted):
    (st, sv, sh), (wt, wv, wh) = saved, wanted
    if (st is None) != (wt is None) or (st is not None and abs(st - wt) > 1e-3):
        return False
    for a, b in ((sv, wv), (sh, wh)):
        if (a is None) != (b is None) or (a is not None and f32(a) != f32(b)):
            return False
    return True


def show_reading(reading):
    t, v, h = reading
    when = "no date" if t is None else time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(t))
    return "(%s, %s, %s)" % (when, "-" if v is None else "%.6g" % v,
                             "-" if h is None else "%.6g" % h)


def first_difference(saved, wanted):
    """The index of the first reading that differs within the shorter list, or None."""
    for i, (a, b) in enumerate(zip(saved, wanted)):
        if not same_reading(a, b):
            return i
    return None


def judge_read(read, wanted):
    """(prefix exact, whole, what differs) for one saved read."""
    diff = first_difference(read.readings, wanted)
    differs = []
    if diff is not None:
        wrong = sum(1 for a, b in zip(read.readings, wanted) if not same_reading(a, b))
        differs.append("reading %d of %d differs: saved %s, expected %s (%d differ)"
                       % (diff + 1, len(wanted), show_reading(read.readings[diff]),
                          show_reading(wanted[diff]), wrong))
    if len(read.readings) > len(wanted):
        differs.append("%d readings saved, %d expected" % (len(read.readings), len(wanted)))
    if read.record_count is not None and read.record_count != len(read.readings):
        differs.append("its row counts %d readings, its archive holds %d"
                       % (read.record_count, len(read.readings)))
    prefix = not differs
    whole = prefix and len(read.readings) == len(wanted)
    if len(read.readings) < len(wanted):
        differs.append("%d of %d readings saved" % (len(read.readings), len(wanted)))
    return prefix, whole, "; ".join(differs)


def classify(expect, reads, notices, count_delivered):
    """(outcome, detail) of a run from what the user ends with."""
    wanted = expected_readings(expect)
    shown = ", ".join("notice %r" % title for title in notices)
    reads = reads or []
    if not reads:
        if notices:
            return "FAILED-WITH-NOTICE", "nothing saved; " + shown
        if not wanted and count_delivered:
            return "EXACT", "an empty logger, its count of 0 delivered: nothing to save, no notice"
        return "SILENT", "nothing saved, no notice"
    verdicts = []
    for read in reads:
        prefix, whole, differs = judge_read(read, wanted)
        if read.incomplete is None:
            if whole:
                verdicts.append(("EXACT", "%d readings saved" % len(read.readings)))
            else:
                verdicts.append(("WRONG", "saved as complete: " + differs))
        elif not prefix:
            verdicts.append(("WRONG", "saved as incomplete (%s), not an exact prefix: %s"
                             % (read.incomplete, differs)))
        elif notices:
            verdicts.append(("FAILED-WITH-NOTICE", "exact prefix %d/%d saved as incomplete (%s)"
                             % (len(read.readings), len(wanted), read.incomplete)))
        else:
            verdicts.append(("SILENT", "exact prefix %d/%d saved as incomplete (%s), no notice"
                             % (len(read.readings), len(wanted), read.incomplete)))
    order = ["WRONG", "SILENT", "FAILED-WITH-NOTICE", "EXACT"]
    outcome = min((v[0] for v in verdicts), key=order.index)
    detail = "; ".join(v[1] for v in verdicts if v[0] == outcome)
    if len(reads) > 1:
        detail = "%d reads saved: %s" % (len(reads), detail)
    if notices:
        detail += "; " + shown
    return outcome, detail


# ---- processes ------------------------------------------------------------------------------

def spawn(argv, **kwargs):
    # A session of its own: Ctrl-C in the terminal reaches the driver only, which ends every child
    # itself, and a child's own children end with it.
    process = subprocess.Popen(argv, start_new_session=True, **kwargs)
    with LIVE_LOCK:
        LIVE.add(process)
    return process


def end(process, wait=5.0):
    if process is None:
        return
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=wait)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()
    with LIVE_LOCK:
        LIVE.discard(process)


def end_all():
    with LIVE_LOCK:
        processes = list(LIVE)
    for process in processes:
        end(process, wait=2.0)


class RunFailure(Exception):
    """The desktop or the emulator could not be set up: no verdict on the program."""


class Run:
    def __init__(self, schedule, args, keep_always):
        self.schedule = schedule
        self.args = args
        self.keep_always = keep_always
        self.root = tempfile.mkdtemp(prefix="seed%d-" % schedule.seed, dir=args.workdir)
        self.home = os.path.join(self.root, "home")
        self.data_home = os.path.join(self.home, "data")
        self.emulator = self.xvfb = self.openbox = self.program = None
        self.env = None
        self.window_info = {}
        self.main = None
        self.progress = None

    # -- setting up --
    def start_emulator(self):
        expect = os.path.join(self.root, "expect.json")
        argv = [sys.executable, os.path.join(self.args.emulator, "faults2.py"),
                "--expect", expect, "--max-runtime", str(self.args.cap + 120)]
        argv += self.schedule.emulator_args()
        self.emulator_log = os.path.join(self.root, "emulator.log")
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        with open(self.emulator_log, "wb") as log:
            self.emulator = spawn(argv, stdout=subprocess.PIPE, stderr=log,
                                  stdin=subprocess.DEVNULL, env=env)
        line = b""
        deadline = time.monotonic() + 20
        while not line.endswith(b"\n"):
            ready, _, _ = select.select([self.emulator.stdout], [], [], 0.5)
            if ready:
                chunk = os.read(self.emulator.stdout.fileno(), 1)
                if not chunk:
                    break
                line += chunk
            if time.monotonic() > deadline or self.emulator.poll() is not None:
                break
        if not line.endswith(b"\n"):
            raise RunFailure("the emulator did not start: " + self.tail(self.emulator_log, 400))
        self.pty = line.decode().strip()
        with open(expect) as fh:
            self.expect = json.load(fh)

    def start_desktop(self):
        for sub in ("config", "data", "cache", "Documents"):
            os.makedirs(os.path.join(self.home, sub), exist_ok=True)
        runtime = os.path.join(self.root, "runtime")
        os.makedirs(runtime, mode=0o700)
        # Xvfb picks a free display number itself and writes it down once it listens.
        read_end, write_end = os.pipe()
        self.xvfb = spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                           "-nolisten", "tcp", "-noreset"],
                          pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                ready, _, _ = select.select([pipe], [], [], 0.5)
                if ready:
                    chunk = pipe.read(1)
                    if not chunk:
                        break
                    number += chunk
        if not number.endswith(b"\n"):
            raise RunFailure("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_RUNTIME_DIR": runtime,
            "QT_QPA_PLATFORM": "xcb",
            "QUILLMERE_LANGUAGE": "en",
            "LANG": "C.UTF-8",
        }
        if "TZ" in os.environ:
            # The emulator's expectations are in this computer's local time; so are the program's.
            self.env["TZ"] = os.environ["TZ"]
        self.openbox = spawn(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while b"window id" not in self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]):
            if time.monotonic() > deadline or STOP.is_set():
                raise RunFailure("the window manager did not start")
            time.sleep(0.1)

    def start_program(self):
        env = dict(self.env)
        env["QUILLMERE_SERIAL_PORTS"] = self.pty
        # No browser or document viewer of the machine opens from the program.
        env["BROWSER"] = "false"
        env["XDG_DATA_DIRS"] = os.path.join(self.root, "no-applications")
        self.program_log = os.path.join(self.root, "program.log")
        with open(self.program_log, "wb") as log:
            self.program = spawn([self.args.program], env=env, stdout=log,
                                 stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    # -- looking from outside --
    def x(self, argv):
        try:
            return subprocess.run(argv, env=self.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, timeout=20).stdout
        except subprocess.TimeoutExpired:
            return b""

    def windows(self):
        out = self.x(["xdotool", "search", "--onlyvisible", "--pid", str(self.program.pid)])
        return {int(w) for w in out.split()}

    def describe_window(self, window):
        """(title, minimum size, maximum size) of one of the program's windows, looked up once it
        has a title and size hints: a window just mapped may not have them yet."""
        if window not in self.window_info:
            out = self.x(["xprop", "-id", str(window), "_NET_WM_NAME", "WM_NORMAL_HINTS"]).decode(
                errors="replace")
            title, minimum, maximum = "", None, None
            for line in out.splitlines():
                line = line.strip()
                if line.startswith("_NET_WM_NAME") and "=" in line:
                    title = line.split("=", 1)[1].strip().strip('"')
                elif line.startswith("program specified minimum size:"):
                    minimum = tuple(int(v) for v in line.split(":")[1].split(" by "))
                elif line.startswith("program specified maximum size:"):
                    maximum = tuple(int(v) for v in line.split(":")[1].split(" by "))
            if not title or not minimum:
                return title, minimum, maximum
            self.window_info[window] = (title, minimum, maximum)
        return self.window_info[window]

    def is_progress(self, window):
        """The progress window of reads is one window, kept for the whole run, of a fixed 600
        pixels' width and 100 per row of progress; notices are message boxes made anew each."""
        if self.progress is not None:
            return window == self.progress
        title, minimum, maximum = self.describe_window(window)
        if (title == "Read data" and minimum and minimum == maximum and minimum[0] >= 600
                and minimum[1] % 100 == 0):
            self.progress = window
            return True
        return False

    @staticmethod
    def tail(path, size):
        try:
            with open(path, "rb") as fh:
                fh.seek(0, os.SEEK_END)
                fh.seek(max(0, fh.tell() - size))
                return fh.read().decode(errors="replace")
        except OSError:
            return ""

    # -- one run --
    def watch(self):
        """Waits until the read is over for the user; answers why it is over."""
        start = time.monotonic()
        last_request = start
        log_size = 0
        notices = {}            # window: title
        progress_gone_since = start
        settled_since = None
        gone_since = None
        while True:
            if STOP.is_set():
                raise KeyboardInterrupt
            now = time.monotonic()
            try:
                size = os.path.getsize(self.emulator_log)
            except OSError:
                size = log_size
            if size != log_size:
                log_size, last_request = size, now
            visible = self.windows() if self.program.poll() is None else set()
            progress_visible = False
            for window in visible:
                title, minimum, _ = self.describe_window(window)
                if not title or not minimum:
                    continue        # just mapped: looked at again at the next poll
                if self.main is None and title == "Quillmere":
                    self.main = window
                if window == self.main:
                    continue
                if self.is_progress(window):
                    progress_visible = True
                elif window not in notices:
                    notices[window] = title
            if progress_visible:
                progress_gone_since = None
            elif progress_gone_since is None:
                progress_gone_since = now
            self.notices_seen = notices
            self.notices_visible = [notices[w] for w in sorted(visible) if w in notices]
            saved = count_saved(self.data_home)
            elapsed = now - start
            if self.program.poll() is not None:
                return "the program exited with %s after %.0fs" % (
                    describe_exit(self.program.returncode), elapsed)
            over = None
            if not progress_visible and (self.notices_visible or saved):
                over = "notice" if self.notices_visible else "saved"
            if over:
                settled_since = settled_since or now
                if now - settled_since >= SETTLE:
                    return "%s after %.0fs" % ("a notice" if over == "notice" else "a read saved",
                                               elapsed)
            else:
                settled_since = None
            if self.emulator.poll() is not None:
                gone_since = gone_since or now
                if not progress_visible and now - gone_since >= GONE_GRACE and \
                        now - progress_gone_since >= GONE_GRACE:
                    return "the logger was gone and no progress window showed (%.0fs)" % elapsed
            if not progress_visible and now - last_request >= QUIET and \
                    now - progress_gone_since >= QUIET:
                return "the logger had no request for %.0fs and no progress window showed " \
                       "(%.0fs)" % (now - last_request, elapsed)
            if elapsed >= self.args.cap:
                return "still %s at the cap of %.0fs" % (
                    "reading (progress window up)" if progress_visible else "waiting", elapsed)
            time.sleep(POLL)

    def execute(self):
        started = time.monotonic()
        keep = self.keep_always
        try:
            self.start_emulator()
            self.start_desktop()
            self.start_program()
            ended = self.watch()
            reads = saved_reads(self.data_home)
            outcome, detail = classify(self.expect, reads, self.notices_visible,
                                       self.count_delivered())
            if outcome in ("WRONG", "SILENT"):
                keep = True
            if self.notices_seen and not self.notices_visible:
                detail += "; a notice showed and went: %s" % ", ".join(
                    repr(t) for t in self.notices_seen.values())
            if outcome != "EXACT":
                detail += " [%s]" % ended
            if outcome in ("WRONG", "SILENT"):
                said = [line for line in self.tail(self.program_log, 2000).splitlines()
                        if line.strip()][-1:]
                if said:
                    detail += " program's last words: %r" % said[0]
            if keep:
                self.x(["import", "-window", "root", os.path.join(self.root, "screen.png")])
        except RunFailure as failure:
            outcome, detail, keep = "NO-RUN", str(failure), True
        finally:
            for process in (self.program, self.openbox, self.xvfb, self.emulator):
                end(process)
            if self.emulator is not None and self.emulator.stdout:
                self.emulator.stdout.close()
        faults = self.injected()
        if faults:
            detail += " {logger: %s}" % faults
        if keep:
            detail += " (files: %s)" % self.root
        else:
            shutil.rmtree(self.root, ignore_errors=True)
        return outcome, detail, time.monotonic() - started

    def count_delivered(self):
        """Whether the logger sent its statistics reply whole and unchanged: a count of 0 then
        reached the program, which has nothing to read or save."""
        try:
            with open(self.emulator_log, errors="replace") as fh:
                text = fh.read()
        except OSError:
            return False
        count = self.expect["statistics"]["RecordCount"]
        return re.search(r"statistics-query -> reply 55%04x[0-9a-f]{14}\n" % (count & 0xFFFF),
                         text) is not None

    def injected(self):
        """How many requests the logger saw and how many faults it says it injected."""
        try:
            with open(self.emulator_log, errors="replace") as fh:
                lines = fh.read().splitlines()
        except (OSError, AttributeError):
            return ""
        requests = sum(1 for line in lines if " request " in line)
        faults = sum(1 for line in lines if "X-FAULT" in line or "] X " in line or "FAULT" in line)
        return "%d requests, %d fault lines" % (requests, faults)


def describe_exit(code):
    if code is None:
        return "no code"
    if code < 0:
        try:
            return "signal %s" % signal.Signals(-code).name
        except ValueError:
            return "signal %d" % -code
    return "code %d" % code


# ---- the batch ------------------------------------------------------------------------------

def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-n", "--runs", type=int, default=200, help="schedules to run (200)")
    parser.add_argument("-j", "--jobs", type=int, default=4, help="runs side by side (4)")
    parser.add_argument("--first-seed", type=int, default=1, help="seed of the first schedule (1)")
    parser.add_argument("--only", "--seed", dest="only", type=int,
                        help="run this one schedule and keep its files")
    parser.add_argument("--build", default=DEFAULT_BUILD,
                        help="build folder holding quillmere (%(default)s)")
    parser.add_argument("--emulator", default=DEFAULT_EMULATOR,
                        help="the emulator's folder (%(default)s)")
    parser.add_argument("--cap", type=float, default=300.0,
                        help="seconds after which a run still going counts as hanging (300)")
    parser.add_argument("--large", action="store_true",
                        help="some schedules hold 1201..4000 readings")
    parser.add_argument("--workdir", help="folder for the runs' files (a new one under /tmp)")
    args = parser.parse_args(argv)
    args.program = os.path.join(os.path.abspath(args.build), "quillmere")
    if not os.access(args.program, os.X_OK):
        parser.error("no program at %s" % args.program)
    for tool in ("Xvfb", "openbox", "xdotool", "xprop", "import"):
        if not shutil.which(tool):
            parser.error("%s is not installed" % tool)
    models = load_models(args.emulator)
    args.workdir = args.workdir or tempfile.mkdtemp(prefix="quillmere-soak-")
    os.makedirs(args.workdir, exist_ok=True)

    def on_signal(signum, frame):
        raise KeyboardInterrupt
    # Also when started in the background, where a shell leaves SIGINT ignored.
    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)

    seeds = [args.only] if args.only is not None else \
        list(range(args.first_seed, args.first_seed + args.runs))
    schedules = [Schedule(seed, models, args.large) for seed in seeds]
    print("program %s, emulator %s, files under %s" % (args.program, args.emulator, args.workdir),
          flush=True)
    results = []
    print_lock = threading.Lock()

    def one(schedule):
        if STOP.is_set():
            return None
        outcome, detail, took = Run(schedule, args, args.only is not None).execute()
        with print_lock:
            print("seed %-5d %-18s %s | %s (%.0fs)" % (schedule.seed, outcome, schedule.describe(),
                                                      detail, took), flush=True)
            if args.only is not None:
                print("  emulator: %s" % " ".join(schedule.emulator_args()), flush=True)
        return schedule, outcome

    pool = concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs))
    interrupted = False
    try:
        futures = [pool.submit(one, s) for s in schedules]
        for future in futures:
            while True:
                try:
                    result = future.result(timeout=0.5)
                    break
                except concurrent.futures.TimeoutError:
                    continue
            if result:
                results.append(result)
    except KeyboardInterrupt:
        interrupted = True
        STOP.set()
        print("interrupted: ending every process started", flush=True)
    finally:
        pool.shutdown(wait=True, cancel_futures=True)
        end_all()

    counts = collections.Counter(outcome for _, outcome in results)
    order = ["EXACT", "FAILED-WITH-NOTICE", "WRONG", "SILENT", "NO-RUN"]
    print("\n%d runs: %s" % (len(results), ", ".join(
        "%s %d" % (name, counts[name]) for name in order if counts[name])))
    census = collections.defaultdict(collections.Counter)
    for schedule, outcome in results:
        for kind in schedule.kinds or ["clean"]:
            census[kind][outcome] += 1
    print("outcomes by fault kind (a run with two faults counts under both):")
    for kind in sorted(census, key=lambda k: (k != "clean", k)):
        print("  %-18s %s" % (kind, ", ".join("%s %d" % (name, census[kind][name])
                                             for name in order if census[kind][name])))
    bad = counts["WRONG"] + counts["SILENT"]
    again = sorted(schedule.seed for schedule, outcome in results if outcome in ("WRONG", "SILENT"))
    if again:
        print("WRONG or SILENT, to run again with --only: %s" % " ".join(str(s) for s in again))
    if args.only is None and not bad and not counts["NO-RUN"]:
        shutil.rmtree(args.workdir, ignore_errors=True)
    return 1 if bad or interrupted else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
