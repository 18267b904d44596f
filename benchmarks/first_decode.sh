#!/usr/bin/env bash
# The first decode of 1,000,000 downloaded readings in a fresh process, N times (default 15):
# each run is a new process, so the store lands on memory the process has never touched. Prints
# every run's time, then the median, with the load beside it.
#   benchmarks/first_decode.sh [BUILD_DIR] [N]
set -euo pipefail
build="${1:-build}"
runs="${2:-15}"
times=()
for ((i = 0; i < runs; i++)); do
  ms="$("$build/benchmarks/DeviceDataRecord_bench" \
    --benchmark_filter='^BM_DecodeIntoStoreFirstOfProcess/' --benchmark_format=csv 2>/dev/null |
    awk -F, '/FirstOfProcess/ { print $3 }')"
  times+=("$ms")
  echo "run $((i + 1)): $ms ms (load $(cut -d' ' -f1 /proc/loadavg))"
done
printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END {
  m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "median of %d: %.2f ms\n", NR, m }'
