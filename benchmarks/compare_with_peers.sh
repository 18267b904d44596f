#!/usr/bin/env bash
# Runs the project's PDF and workbook writers and their Python peers (reportlab, xlsxwriter) on
# the same 100,000-reading table, three times interleaved, and prints the medians and how many
# times faster the project's writer is. Installs the two Python packages from Debian if they are
# missing. A measurement, not a test: nothing here fails on a figure.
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

# Seconds of one run of a Google Benchmark case (its real time).
project_seconds() {
  "$build/benchmarks/$1" --benchmark_filter="^$2" --benchmark_format=json 2>/dev/null |
    python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; u={"ns":1e-9,"us":1e-6,"ms":1e-3,"s":1}[b["time_unit"]]; print("%.4f" % (b["real_time"]*u))'
}

pdf_q=(); pdf_p=(); xlsx_q=(); xlsx_p=()
for round in $(seq 1 "$rounds"); do
  pdf_q+=("$(project_seconds PdfReport_bench BM_PdfReportOnce)")
  pdf_p+=("$("$py" "$here/peers/report_peer.py" pdf "$out/peer.pdf")")
  xlsx_q+=("$(project_seconds ExcelReport_bench BM_SingleLoggerWorkbookOnce)")
  xlsx_p+=("$("$py" "$here/peers/report_peer.py" xlsx "$out/peer.xlsx")")
  echo "round $round: PDF ${pdf_q[-1]} s vs reportlab ${pdf_p[-1]} s;" \
       "workbook ${xlsx_q[-1]} s vs xlsxwriter ${xlsx_p[-1]} s"
done

python3 - "${pdf_q[*]}" "${pdf_p[*]}" "${xlsx_q[*]}" "${xlsx_p[*]}" <<'PY'
import statistics, sys
pq, pp, xq, xp = ([float(v) for v in a.split()] for a in sys.argv[1:5])
for name, ours, peer, peer_name in (("PDF report", pq, pp, "reportlab"),
                                    ("Excel workbook", xq, xp, "xlsxwriter")):
    mo, mp = statistics.median(ours), statistics.median(peer)
    print("%-15s median %.3f s, %s %.3f s: %.2fx as fast as the peer" % (name, mo, peer_name, mp, mp / mo))
PY
