#!/usr/bin/env bash
# Installs what is missing, builds Quillmere in Release and starts it.
set -euo pipefail
QUILLMERE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tools/common.sh
source "$QUILLMERE_ROOT/tools/common.sh"

quillmere_install_deps
quillmere_install_udev_rules
quillmere_build "$QUILLMERE_ROOT/build" -DQUILLMERE_BENCHMARKS=OFF
exec "$QUILLMERE_ROOT/build/quillmere" "$@"
