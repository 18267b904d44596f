# What keeps a clean build cheap (a 2-core machine builds everything ./test.sh needs):
# - lld as the linker when the compiler can use it: some forty test programs link against the
#   whole static library, and lld does each in a fraction of the time of the default linker;
# - optionally (QUILLMERE_PCH), one precompiled header of the Qt and standard headers nearly
#   every source includes, made once for the program's library and once for the tests, which all
#   reuse it. It is off: with GCC 12 the header is some 200 MB, and loading it costs each source
#   about as much system time as it saves in parsing (measured on sampled sources).
# Both change only how the build runs, never what it produces.
include_guard(GLOBAL)
include(CheckLinkerFlag)

option(QUILLMERE_PCH "Precompile the common Qt and standard headers" OFF)
option(QUILLMERE_LLD "Link with lld when the compiler can" ON)

set(QUILLMERE_PCH_HEADERS
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList>
  <QObject> <QPointer> <QRegularExpression> <QSettings> <QStandardPaths> <QString>
  <QStringList> <QThread> <QTimer>
  <QApplication> <QComboBox> <QDialog> <QHBoxLayout> <QHeaderView> <QLabel> <QLineEdit>
  <QPushButton> <QTableView> <QVBoxLayout> <QWidget>
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <functional> <map> <memory> <mutex>
  <optional> <span> <string> <thread> <utility> <vector>)

# quillmere_precompile(TARGET [extra headers...]): TARGET precompiles the common headers (and
# the extra ones) for its own sources.
function(quillmere_precompile target)
  if(QUILLMERE_PCH)
    target_precompile_headers(${target} PRIVATE ${QUILLMERE_PCH_HEADERS} ${ARGN})
  endif()
endfunction()

# quillmere_reuse_precompiled(TARGET FROM): TARGET's sources use FROM's precompiled header
# (FROM must be built with the same compiler options).
function(quillmere_reuse_precompiled target from)
  if(QUILLMERE_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()

if(QUILLMERE_LLD AND NOT DEFINED CACHE{QUILLMERE_HAVE_LLD})
  check_linker_flag(CXX -fuse-ld=lld QUILLMERE_HAVE_LLD)
endif()
if(QUILLMERE_LLD AND QUILLMERE_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
