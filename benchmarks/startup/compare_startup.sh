#!/usr/bin/env bash
# Times the program's start against a bare Qt window (a QMainWindow with a label, built by the
# same build with the same compiler and options: startup/BareWindow.cpp), from launch to the
# first window painted: both end right after their first paint when QUILLMERE_EXIT_AFTER_SHOWN
# is set. They run interleaved, in turns whose order rotates, many times, offscreen and in a
# real X11 window (Xvfb), each program in a home of its own (the program's store and settings
# made by a first, unmeasured start), on a session bus of their own as on a desktop (the
# program asks the keyring through it; without one, D-Bus would try to start a bus on each
# start). Prints every run's wall and CPU seconds (user + system,
# all threads), peak memory (VmHWM) and the machine's load, then per display the medians and
# how many times the bare window's each figure the program takes. A measurement, not a test:
# nothing here fails on a figure.
#
#   benchmarks/startup/compare_startup.sh [--rounds N] [--cpus LIST] [--before PROGRAM] [build-dir]
#
#   --rounds N        turns per display (default 30)
#   --cpus LIST       pin every run to these cores (taskset), for steadier figures
#   --before PROGRAM  also time an earlier build of the program, in the same turns
#   build-dir         default: build (needs quillmere and benchmarks/startup_bare_window)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$here/../../build"
rounds=30
cpus=""
before=""
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --cpus) cpus="$2"; shift 2 ;;
    --before) before="$(realpath "$2")"; shift 2 ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) build="$1"; shift ;;
  esac
done
build="$(realpath "$build")"
for program in "$build/quillmere" "$build/benchmarks/startup_bare_window" ${before:+"$before"}; do
  [ -x "$program" ] || { echo "build $program first (Release)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is needed (package xvfb)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

bus=()
if command -v dbus-run-session >/dev/null; then bus=(dbus-run-session --); fi
"${bus[@]}" python3 - "$work" "$rounds" "$cpus" "$build/benchmarks/startup_bare_window" \
  "$build/quillmere" "$before" <<'PY'
import os, select, statistics, subprocess, sys, time

work, rounds, cpus, bare, program, before = sys.argv[1:7]
rounds = int(rounds)
programs = [("bare", bare), ("quillmere", program)]
if before:
    programs.append(("before", before))


class XServer:
    """Xvfb on a display number of its own, started again should it end or be stopped."""

    def __init__(self):
        self.process = None
        self.restarts = -1

    def display(self):
        if self.process and self.process.poll() is None:
            return self.name
        self.restarts += 1
        for n in range(140, 200):
            if not (os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}")):
                break
        else:
            raise SystemExit("no free X display number")
        self.name = f":{n}"
        log = open(os.path.join(work, "xvfb.log"), "ab")
        # Xvfb writes the display's number to the pipe once it accepts connections (its socket
        # file is there a moment before).
        ready, told = os.pipe()
        self.process = subprocess.Popen(["Xvfb", self.name, "-displayfd", str(told), "-screen",
                                         "0", "1920x1080x24", "-nolisten", "tcp"],
                                        stdout=log, stderr=log, pass_fds=(told,))
        os.close(told)
        readable, _, _ = select.select([ready], [], [], 60)
        answer = os.read(ready, 64) if readable else b""
        os.close(ready)
        if not answer.strip():
            raise SystemExit("Xvfb did not start; see its log")
        return self.name

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait()


xserver = XServer()
refused = 0
displays = [("offscreen", {"QT_QPA_PLATFORM": "offscreen"}),
            ("xvfb", {"QT_QPA_PLATFORM": "xcb"})]

def environment(name, extra):
    home = os.path.join(work, name)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("QT_", "QUILLMERE_", "XDG_")) and k != "DISPLAY"}
    env.update({"HOME": home,
                "XDG_CONFIG_HOME": home + "/config", "XDG_DATA_HOME": home + "/data",
                "XDG_CACHE_HOME": home + "/cache", "XDG_RUNTIME_DIR": home + "/runtime",
                "QUILLMERE_EXIT_AFTER_SHOWN": "1"})
    env.update(extra)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return env

def run(path, env):
    """wall s, CPU s, peak kB of one start, ended by its first paint."""
    if env["QT_QPA_PLATFORM"] != "xcb":
        return run_once(path, env)
    # A start the X server refused or lost (it went, or its socket did: runs on a shared machine
    # clean up after themselves) measured nothing: it is run again on a new server, a few times
    # at most.
    global refused
    for attempt in range(4):
        env["DISPLAY"] = xserver.display()
        try:
            return run_once(path, env)
        except SystemExit as failure:
            if attempt == 3 or (xserver.process.poll() is None and
                                "could not connect to display" not in str(failure)):
                raise
            refused += 1
            # A server whose socket went (another run's clean-up on this machine) is replaced.
            xserver.stop()


def run_once(path, env):
    argv = ([ "taskset", "-c", cpus] if cpus else []) + [path]
    # A measured start ends at once after its first paint, without the teardown that takes the
    # single-copy lock away: the next start would find a stale lock, as only after a crash, and
    # pay for taking it over. The lock goes, as a copy quit by the user leaves none.
    try:
        os.remove(os.path.join(env["XDG_RUNTIME_DIR"], "quillmere.lock"))
    except FileNotFoundError:
        pass
    with open(os.path.join(work, "output.log"), "ab") as log:
        start = time.monotonic()
        child = subprocess.Popen(argv, env=env, stdout=log, stderr=log)
        deadline = start + 60  # a start that never paints is a hang, not a slow start
        while True:
            pid, status, usage = os.wait4(child.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                child.kill()
                pid, status, usage = os.wait4(child.pid, 0)
                raise SystemExit(f"{path} showed no window within a minute")
            time.sleep(0.0005)
        wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        with open(os.path.join(work, "output.log"), errors="replace") as log:
            tail = "".join(log.readlines()[-15:])
        raise SystemExit(f"{path} ended with {os.waitstatus_to_exitcode(status)}:\n{tail}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss

def load():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])

print(f"{os.cpu_count()} cores; load at start {load()}; "
      f"{rounds} turns per display{'; pinned to cores ' + cpus if cpus else ''}")
results = []


def measure():
    for shown, extra in displays:
        envs = {name: environment(f"{shown}-{name}", extra) for name, _ in programs}
        for name, path in programs:  # first start: makes the store and settings, fills caches
            run(path, envs[name])
        for turn in range(rounds):
            k = turn % len(programs)
            for name, path in programs[k:] + programs[:k]:
                wall, cpu, peak = run(path, envs[name])
                results.append((shown, name, wall, cpu, peak, load()))


try:
    measure()
finally:
    xserver.stop()
if refused:
    print(f"{refused} starts the X server refused or lost were run again "
          f"(the server started again {xserver.restarts} times)")
print("display   program    wall ms   CPU ms   VmHWM MB  load")
for shown, name, wall, cpu, peak, l in results:
    print(f"{shown:9} {name:9} {wall*1e3:8.1f} {cpu*1e3:8.1f} {peak/1024:9.1f}  {l:.2f}")
print()
print("medians      program    wall ms   CPU ms   VmHWM MB  load    x bare (wall, CPU)")
for shown, _ in displays:
    med = {}
    for name, _ in programs:
        rows = [r for r in results if r[0] == shown and r[1] == name]
        med[name] = [statistics.median(r[i] for r in rows) for i in (2, 3, 4, 5)]
    for name, _ in programs:
        wall, cpu, peak, l = med[name]
        ratio = "" if name == "bare" else \
            f"    {wall/med['bare'][0]:.2f}x  {cpu/med['bare'][1]:.2f}x"
        print(f"{shown:12} {name:9} {wall*1e3:8.1f} {cpu*1e3:8.1f} {peak/1024:9.1f}  {l:5.2f}{ratio}")
PY
