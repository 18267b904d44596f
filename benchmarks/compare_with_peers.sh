#!/usr/bin/env bash
# Runs the project's PDF and workbook writers and their Python peers (reportlab, xlsxwriter in
# its constant-memory mode, as the project's writer) on the same 100,000-reading table, three
# times interleaved, and prints wall and CPU seconds, the machine's load beside each round, the
# medians, and how many times faster the project's writer is, in wall time and in CPU time (the
# figure that holds on a busy machine). The PDF is written twice: with its drawing threads and
# with one. Installs the two Python packages from Debian if they are missing. A measurement, not
# a test: nothing here fails on a figure.
#
#   benchmarks/compare_with_peers.sh [build-dir]     (default: build)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
rounds=3

need=()
for pkg in python3-reportlab python3-xlsxwriter; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || need+=("$pkg")
done
if [ "${#need[@]}" -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo_cmd=(); else sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get install -y "${need[@]}" >/dev/null
fi

for bench in PdfReport_bench ExcelReport_bench; do
  [ -x "$build/benchmarks/$bench" ] || { echo "build $bench first (Release)" >&2; exit 1; }
done

# Debian's interpreter: the packages above are installed for it.
py=/usr/bin/python3

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

# "wall cpu" seconds of one run of a Google Benchmark case (the case measures the CPU time of
# the whole process, its drawing threads included).
project_seconds() {
  "$build/benchmarks/$1" --benchmark_filter="^$2/" --benchmark_format=json 2>/dev/null |
    python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; u={"ns":1e-9,"us":1e-6,"ms":1e-3,"s":1}[b["time_unit"]]; print("%.4f %.4f" % (b["real_time"]*u, b["cpu_time"]*u))'
}
load() { cut -d' ' -f1 /proc/loadavg; }

echo "$(nproc) cores; load at start $(cut -d' ' -f1-3 /proc/loadavg)"
results="$out/results"
: >"$results"
for round in $(seq 1 "$rounds"); do
  for run in "pdf PdfReport_bench BM_PdfReportOnce" "pdf1 PdfReport_bench BM_PdfReportOnceOneThread" \
             "xlsx ExcelReport_bench BM_SingleLoggerWorkbookOnce"; do
    set -- $run
    l="$(load)"
    echo "$1 ours $(project_seconds "$2" "$3") $l" >>"$results"
  done
  l="$(load)"
  echo "pdf peer $("$py" "$here/peers/report_peer.py" pdf "$out/peer.pdf") $l" >>"$results"
  echo "pdf1 peer $(tail -n1 "$results" | cut -d' ' -f3-4) $l" >>"$results"
  l="$(load)"
  echo "xlsx peer $("$py" "$here/peers/report_peer.py" xlsx "$out/peer.xlsx") $l" >>"$results"
  echo "round $round:"
  tail -n6 "$results" | sed 's/^/  /'
done

python3 - "$results" <<'PY'
import statistics, sys
# A run that printed no figures (it failed) is left out and named.
rows = []
for line in open(sys.argv[1]):
    r = line.split()
    try:
        rows.append((r[0], r[1], float(r[2]), float(r[3]), float(r[4])))
    except (IndexError, ValueError):
        print("left out, no figures: " + line.strip())
def med(kind, who, col):
    return statistics.median(r[col] for r in rows if r[0] == kind and r[1] == who)
print("(columns of the rounds: what, whose, wall s, CPU s, load)")
for kind, name, peer in (("pdf", "PDF report", "reportlab"),
                         ("pdf1", "PDF, 1 thread", "reportlab"),
                         ("xlsx", "Excel workbook", "xlsxwriter (constant memory)")):
    ow, oc = med(kind, "ours", 2), med(kind, "ours", 3)
    pw, pc = med(kind, "peer", 2), med(kind, "peer", 3)
    print("%-15s median wall %.3f s, CPU %.3f s; %s wall %.3f s, CPU %.3f s: "
          "%.2fx as fast in wall time, %.2fx per CPU second"
          % (name, ow, oc, peer, pw, pc, pw / ow, pc / oc))
loads = [r[4] for r in rows]
print("load during the runs: %.1f to %.1f" % (min(loads), max(loads)))
PY
