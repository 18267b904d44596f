#!/usr/bin/env bash
# Starts Quillmere on a kernel faked by umockdev, with a simulated USB logger behind a hidraw
# node and a simulated serial logger behind a USB-serial bridge's /dev/ttyUSB0, so the road real
# loggers take (udev's hot-plug events, hidapi on /dev/hidrawN, termios on the bridge) can be
# seen without a logger. The loggers are plugged in a few seconds after start; type "u" and
# Enter in this terminal to pull them out, "p" and Enter to plug them in again.
#
#   tools/try-fake-kernel.sh [--delay SECONDS] [quillmere arguments...]
#
# Builds into build/ like run.sh when the programs are missing.
set -euo pipefail
QUILLMERE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=tools/common.sh
source "$QUILLMERE_ROOT/tools/common.sh"

build="$QUILLMERE_ROOT/build"
if [ ! -x "$build/quillmere" ] || [ ! -x "$build/tests/quillmere-fake-kernel" ]; then
  quillmere_install_deps
  quillmere_build "$build" -DQUILLMERE_BENCHMARKS=OFF
fi

delay=()
if [ "${1:-}" = "--delay" ]; then
  delay=(--delay "$2")
  shift 2
fi
unset QUILLMERE_SIMULATE QUILLMERE_SERIAL_PORTS
exec umockdev-wrapper "$build/tests/quillmere-fake-kernel" "${delay[@]}" "$build/quillmere" "$@"
