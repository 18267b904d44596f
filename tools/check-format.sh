#!/usr/bin/env bash
# Fails when a C++ file of the program, its tests, benchmarks or fuzz targets differs from the
# house style in .clang-format; `tools/check-format.sh --fix` rewrites them in place.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
mapfile -d '' files < <(find src tests benchmarks fuzz -type f \( -name '*.cpp' -o -name '*.h' \) \
  -not -path 'tests/layer-fixture/*' -print0 | sort -z)
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}" 2>/dev/null; then
  echo "These files differ from .clang-format (run tools/check-format.sh --fix):" >&2
  for f in "${files[@]}"; do
    clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "  $f" >&2
  done
  exit 1
fi
