#!/usr/bin/env bash
# What the USB reply checks cost on the real clock: each pair of loggers that differ only in the
# wording of their replies, then every pair's ratio against its bound. The runs sleep through the
# protocol's own pauses, so a busy machine skews them less than it would a CPU-bound benchmark,
# but the load is printed beside them all the same.
#   benchmarks/usb_reply_cost.sh [BUILD_DIR] [options for UsbReplyCost_bench...]
# e.g. benchmarks/usb_reply_cost.sh build --benchmark_filter=Download --firmware_kb=8
set -euo pipefail
build="${1:-build}"
shift || true
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/benchmarks/UsbReplyCost_bench" "$@"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
