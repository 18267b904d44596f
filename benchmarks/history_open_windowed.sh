#!/usr/bin/env bash
# The open-ten peak as a user's process reaches it: the History picker listing 10,000 saved
# reads, the newest ten (100,000 readings each) opened into one tab, in a fresh process that did
# not make the history. Measured both offscreen and in a real X11 window (Xvfb), since the
# window's surface and the X libraries add to the peak. Prints, per round and per way, the
# process's peak resident size (the benchmark's peak_MB and `time -v`), with the load average.
#
#   benchmarks/history_open_windowed.sh <build dir> [rounds] [history folder]
#
# Several build dirs may be given separated by commas (e.g. before,after): they are measured
# interleaved, round by round, on the same history.
set -euo pipefail

builds="${1:?build dir(s), comma separated}"
rounds="${2:-3}"
history="${3:-$(mktemp -d)}"
IFS=',' read -r -a dirs <<<"$builds"

display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 1 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
done
display=":$(head -n1 "$display_file")"

# The history is made once, by the first build's benchmark (its own figures are not kept).
QUILLMERE_BENCH_HISTORY="$history" QT_QPA_PLATFORM=offscreen \
    "${dirs[0]}/benchmarks/HistoryPicker_bench" --benchmark_filter=ThroughPicker >/dev/null 2>&1

one() {
    local build="$1" way="$2" out peak rss
    out="$(mktemp)"
    if [ "$way" = windowed ]; then
        env DISPLAY="$display" QT_QPA_PLATFORM=xcb QUILLMERE_BENCH_HISTORY="$history" \
            /usr/bin/time -v "$build/benchmarks/HistoryPicker_bench" \
            --benchmark_filter=ThroughPicker >"$out" 2>&1 || true
    else
        env QT_QPA_PLATFORM=offscreen QUILLMERE_BENCH_HISTORY="$history" \
            /usr/bin/time -v "$build/benchmarks/HistoryPicker_bench" \
            --benchmark_filter=ThroughPicker >"$out" 2>&1 || true
    fi
    peak="$(grep -o '\<peak_MB=[0-9.]*' "$out" | head -n1 | cut -d= -f2)"
    rss="$(awk '/Maximum resident set size/ {printf "%.1f", $6 / 1024}' "$out")"
    printf '%s\t%s\tpeak_MB=%s\ttime_v_MB=%s\tload=%s\n' "$build" "$way" "${peak:-?}" "${rss:-?}" \
        "$(cut -d' ' -f1 /proc/loadavg)"
    rm -f "$out"
}

for round in $(seq 1 "$rounds"); do
    for build in "${dirs[@]}"; do
        one "$build" windowed
        one "$build" offscreen
    done
done
