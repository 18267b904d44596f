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
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own, numbered well above those test runs and sessions take.
display=""
for n in $(seq 140 199); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display="$n"; break; }
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 600); do
  [ -S "/tmp/.X11-unix/X$display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -S "/tmp/.X11-unix/X$display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }

bus=()
if command -v dbus-run-session >/dev/null; then bus=(dbus-run-session --); fi
"${bus[@]}" python3 - "$work" "$rounds" "$cpus" ":$display" "$build/benchmarks/startup_bare_window" \
  "$build/quillmere" "$before" <<'PY'
import os, statistics, subprocess, sys, time

work, rounds, cpus, display, bare, program, before = sys.argv[1:8]
rounds = int(rounds)
programs = [("bare", bare), ("quillmere", program)]
if before:
    programs.append(("before", before))
displays = [("offscreen", {"QT_QPA_PLATFORM": "offscreen"}),
            ("xvfb", {"QT_QPA_PLATFORM": "xcb", "DISPLAY": display})]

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
    argv = ([ "taskset", "-c", cpus] if cpus else []) + [path]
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
for shown, extra in displays:
    envs = {name: environment(f"{shown}-{name}", extra) for name, _ in programs}
    for name, path in programs:  # first start: makes the store and settings, fills caches
        run(path, envs[name])
    for turn in range(rounds):
        k = turn % len(programs)
        for name, path in programs[k:] + programs[:k]:
            wall, cpu, peak = run(path, envs[name])
            results.append((shown, name, wall, cpu, peak, load()))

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
