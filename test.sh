#!/usr/bin/env bash
# Installs what is missing, builds Quillmere and runs every test: the unit, widget and end-to-end
# tests through ctest, then the fuzz targets for a bounded number of runs with the sanitized
# logic tests beside them, then the threaded tests under ThreadSanitizer.
set -euo pipefail
QUILLMERE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tools/common.sh
source "$QUILLMERE_ROOT/tools/common.sh"

quillmere_install_deps

# House style first: it costs a second and names every file that strays from .clang-format.
"$QUILLMERE_ROOT/tools/check-format.sh"

quillmere_build "$QUILLMERE_ROOT/build"
# Installed as a desktop program: the entry and the metainfo that `cmake --install` puts in place.
stage="$(mktemp -d)"
DESTDIR="$stage" cmake --install "$QUILLMERE_ROOT/build" --prefix /usr >/dev/null
desktop-file-validate "$stage/usr/share/applications/org.quillmere.Quillmere.desktop"
appstreamcli validate --no-net "$stage/usr/share/metainfo/org.quillmere.Quillmere.metainfo.xml"
rm -rf "$stage"
# The Debian package as lintian sees it: no error and no warning may be left.
package_dir="$(mktemp -d)"
cpack --config "$QUILLMERE_ROOT/build/CPackConfig.cmake" -G DEB -B "$package_dir" >/dev/null
lintian_status=0
lintian_report="$(lintian --fail-on error,warning --tag-display-limit 0 "$package_dir"/quillmere_*.deb 2>&1)" ||
  lintian_status=$?
printf '%s\n' "$lintian_report" | grep -v 'running with root privileges' || true
rm -rf "$package_dir"
[ "$lintian_status" -eq 0 ]
# Tests that talk to a simulated logger over a pseudo-terminal or run the whole application (the
# desktop scenarios run the real program under Xvfb and two window managers)
# depend on real reply timing; they run one at a time after the rest, so a busy machine can't
# starve them.
timed='Com(Device|Models|Port|LoggerSimulator)|EndToEnd|MainWindow|DesktopScenario'
(cd "$QUILLMERE_ROOT/build" && QT_QPA_PLATFORM=offscreen \
  ctest --output-on-failure --parallel "$(quillmere_jobs)" -E "$timed" &&
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -R "$timed")

# Fuzz targets are built with clang and libFuzzer in a build of their own; the logic tests of
# decoders, archives, queues and workers run there too, under AddressSanitizer and UBSan, on the
# same sanitized library.
quillmere_build "$QUILLMERE_ROOT/build-fuzz" -DQUILLMERE_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
(cd "$QUILLMERE_ROOT/build-fuzz" && ctest --output-on-failure --parallel "$(quillmere_jobs)")

# The threaded logic tests under ThreadSanitizer, one or more for each thread the program starts
# (job queues, downloads, firmware uploads, the database writer and the audit trail, background
# work, the chart's series builds, export and mail workers, saved-read decoding), in a build of
# only what they need.
quillmere_build "$QUILLMERE_ROOT/build-tsan" -DQUILLMERE_TSAN_TESTS=ON
(cd "$QUILLMERE_ROOT/build-tsan" && ctest --output-on-failure --parallel "$(quillmere_jobs)")
