# The logic tests of the code where memory and thread faults hide, built with a sanitizer: the
# decoders of the loggers' replies and blocks, the keyed archives, the job queues, the export and
# mail workers, saved-read decoding and the database writer. Only the lower layers (devices/,
# model/, until/) and the few workers of controller/common these tests need are built this way,
# into one small test program per sanitizer; the windows stay out.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/UnityGroups.cmake)

# Tests of decoders, archives, queues and workers, run under AddressSanitizer and UBSan (the
# clang build beside the fuzz targets, which shares their library). The mail worker's test is not
# among them: the mail worker writes PDF reports, which the clang build leaves out.
set(QUILLMERE_ASAN_TESTS
  # replies, blocks and records
  devices/ComConfigCodec_test.cpp devices/UsbConfigCodec_test.cpp
  devices/UsbStatisticsCodec_test.cpp devices/DeviceConfig_test.cpp
  devices/DeviceStatistics_test.cpp devices/DeviceDataRecord_test.cpp
  devices/DeviceArchiveBytes_test.cpp devices/ReadingStore_test.cpp base/LargeBlock_test.cpp
  base/LargeBlockArena_test.cpp
  devices/StatisticsCalculator_test.cpp devices/com/ComProtocol_test.cpp
  devices/com/ComDevice_test.cpp devices/usb/HidPacket_test.cpp devices/usb/UsbDevice_test.cpp
  devices/usb/UsbLoggerSimulator_test.cpp devices/usb/FirmwareImage_test.cpp
  # keyed archives, plists and other files read from outside
  until/reports/WorkbookNumberText_test.cpp base/KeyedArchiver_test.cpp base/KeyedUnarchiver_test.cpp base/StringsFileParser_test.cpp
  base/RegularFileReader_test.cpp devices/ArchiveModels_test.cpp devices/DeviceReadingsArchive_test.cpp
  devices/DeviceSharedDecode_test.cpp
  # queues and workers
  devices/com/ComJobQueue_test.cpp model/Database_test.cpp model/ScratchBuffer_test.cpp
  controller/common/history/SavedReads_test.cpp controller/common/export/ReadExport_test.cpp)

# Tests whose code runs on more than one thread, run under ThreadSanitizer: each thread the
# program starts is run by one of them (the serial queues and port, USB downloads and firmware
# uploads, the store's writer with the audit trail and its anchor, background work, the chart's
# series worker, saved-read decoding, the report and mail workers).
set(QUILLMERE_TSAN_TESTS
  devices/com/ComJobQueue_test.cpp devices/com/ComDevice_test.cpp devices/usb/UsbDevice_test.cpp
  devices/usb/FirmwareUploadTask_test.cpp
  devices/ReadingStore_test.cpp devices/DeviceSharedDecode_test.cpp model/Database_test.cpp
  model/ScratchBuffer_test.cpp
  base/NotificationCenter_test.cpp base/LargeBlockArena_test.cpp base/RunTogether_test.cpp
  base/OwnedThread_test.cpp base/AuditRecorder_test.cpp until/audit/AuditTrail_test.cpp
  until/audit/Constants_test.cpp
  until/BackgroundWork_test.cpp
  controller/common/history/SavedReads_test.cpp controller/common/export/ReadExport_test.cpp
  controller/common/export/ReadMail_test.cpp controller/common/tabs/LoggerJobs_test.cpp
  controller/common/chart/PlotSeriesWorker_test.cpp
  until/reports/PDFCreatorThreads_test.cpp)

# The workers of controller/common the tests above reach; they include nothing above until/.
set(QUILLMERE_SANITIZED_WORKERS
  controller/common/export/ReadExport.cpp controller/common/export/ReadMail.cpp
  controller/common/history/SavedReads.cpp controller/common/tabs/LoggerJobs.cpp)
# And, for the ThreadSanitizer build only, the chart's series worker with the plain data it
# builds (its points are the drawing library's point type), and the compliance settings the
# audit trail's tests set up.
set(QUILLMERE_TSAN_WORKERS
  controller/common/chart/PlotSeriesWorker.cpp controller/common/chart/PlotSeriesBuilder.cpp
  controller/common/chart/PlotState.cpp controller/common/chart/LabelFormatter.cpp
  controller/fda/ComplianceSettings.cpp controller/fda/SecurityPolicyRules.cpp)

# The shipped resources (model tables, translation tables), compiled into `target`.
function(quillmere_add_shipped_resources target)
  file(GLOB_RECURSE resources CONFIGURE_DEPENDS
       RELATIVE ${CMAKE_SOURCE_DIR}/resources ${CMAKE_SOURCE_DIR}/resources/*)
  list(FILTER resources EXCLUDE REGEX "(^|/)\\.|\\.rules$")
  set(files)
  foreach(res ${resources})
    set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/${res} PROPERTIES
                                QT_RESOURCE_ALIAS ${res})
    list(APPEND files ${CMAKE_SOURCE_DIR}/resources/${res})
  endforeach()
  qt_add_resources(${target} "${target}_resources" PREFIX "/" FILES ${files})
endfunction()

# quillmere_sanitizer_tests(NAME LIBRARY <lower layers> TESTS <files under tests/>
#                           FLAGS <compile and link flags> ENVIRONMENT <runtime options>)
# One GoogleTest program of the given tests and the shared test helpers, built with FLAGS and
# linked against LIBRARY (the lower layers built with the same sanitizer); ctest runs it as
# one test per test case.
function(quillmere_sanitizer_tests name)
  cmake_parse_arguments(ARG "" "LIBRARY" "TESTS;FLAGS;ENVIRONMENT;SOURCES" ${ARGN})
  find_package(GTest REQUIRED)
  include(GoogleTest)
  set(tests ${CMAKE_SOURCE_DIR}/tests)
  list(TRANSFORM ARG_TESTS PREPEND ${tests}/)
  file(GLOB support CONFIGURE_DEPENDS ${tests}/support/*.cpp)
  # The configuration screens' loggers drive the screens themselves, which the sanitized builds
  # leave out with the rest of the window layer.
  list(FILTER support EXCLUDE REGEX "/ConfigScreenLoggers\\.cpp$")
  add_executable(${name} ${tests}/test_main.cpp ${ARG_TESTS} ${support} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${tests} ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(${name} PRIVATE
    QUILLMERE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUILLMERE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_compile_options(${name} PRIVATE ${ARG_FLAGS})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # The tests compare dynamic types with typeid(*pointer), which clang flags as a side effect.
    target_compile_options(${name} PRIVATE -Wno-potentially-evaluated-expression)
  endif()
  target_link_options(${name} PRIVATE ${ARG_FLAGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARY} GTest::gtest GTest::gmock Qt6::Test)
  quillmere_add_shipped_resources(${name})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h ${tests}/support/*.h)
  quillmere_unity_build(${name} NAMESPACE_HEADERS ${headers})
  set(home ${CMAKE_BINARY_DIR}/test-home-${name})
  file(MAKE_DIRECTORY ${home}/runtime)
  file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 300
    PROPERTIES TIMEOUT 600 ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;QUILLMERE_SOURCE_DIR=${CMAKE_SOURCE_DIR};XDG_RUNTIME_DIR=${home}/runtime;${ARG_ENVIRONMENT}")
endfunction()

# The ThreadSanitizer build (QUILLMERE_TSAN_TESTS=ON): the lower layers and the workers, and the
# threaded tests, nothing else.
function(quillmere_tsan_tests)
  # Line tables (-g1) give the reports their files and lines, at a fraction of full debug info.
  set(flags -fsanitize=thread -g1 -O1)
  file(GLOB_RECURSE lower CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/devices/*.cpp ${CMAKE_SOURCE_DIR}/src/model/*.cpp
       ${CMAKE_SOURCE_DIR}/src/base/*.cpp ${CMAKE_SOURCE_DIR}/src/until/*.cpp)
  # The PDF code is linked in directly here, not loaded as the program's module.
  list(FILTER lower EXCLUDE REGEX "/until/reports/(PdfLibrary|PdfModuleEntry)\\.cpp$")
  set(workers ${QUILLMERE_SANITIZED_WORKERS} ${QUILLMERE_TSAN_WORKERS})
  list(TRANSFORM workers PREPEND ${CMAKE_SOURCE_DIR}/src/)
  find_package(QCustomPlotQt6 REQUIRED)
  add_library(quillmere_tsan_core STATIC ${lower} ${workers})
  target_include_directories(quillmere_tsan_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(quillmere_tsan_core PRIVATE ${flags})
  target_compile_definitions(quillmere_tsan_core PRIVATE POINTERHOLDER_TRANSITION=4)
  target_link_libraries(quillmere_tsan_core PUBLIC
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::PrintSupport Qt6Keychain::Qt6Keychain
    PkgConfig::PLIST PkgConfig::HIDAPI PkgConfig::UDEV PkgConfig::SODIUM PkgConfig::XLSXWRITER
    PkgConfig::QPDF PkgConfig::SQLITE3 PkgConfig::XCB QCustomPlotQt6::QCustomPlotQt6
    Threads::Threads)
  quillmere_precompile(quillmere_tsan_core)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h)
  quillmere_unity_build(quillmere_tsan_core NAMESPACE_HEADERS ${headers})
  quillmere_sanitizer_tests(quillmere_tsan_tests LIBRARY quillmere_tsan_core
    TESTS ${QUILLMERE_TSAN_TESTS} FLAGS ${flags}
    SOURCES ${CMAKE_SOURCE_DIR}/tests/sanitizer/TsanDefaults.cpp)
endfunction()
