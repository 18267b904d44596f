# The layers of src/, bottom to top, each a static library of its own:
#
#   quillmere_base        base/: the helpers (bytes, dates, text, keyed archive, notifications,
#                         translation, secrets, the audit trail's entry point)
#   quillmere_devices     devices/: logger objects, protocols, transports, codecs, hot-plug
#   quillmere_model       model/: the SQLite store
#   quillmere_services    until/: audit writer, reports, mail, progress, small widgets
#   quillmere_controller  controller/: windows and the rules beside them
#   quillmere_core        the application shell at the top of src/ (all but main.cpp)
#
# A layer links the one below it and nothing above. The linker alone lets a call into a higher
# layer through when that part of it is linked in anyway, so quillmere_add_layer_checks() links
# every layer whole, with only the layers below it, into a small program that the build makes
# before the program: that catches upward calls even where no test reaches them. Includes of a
# header above (which may use only inline code) are caught by the include rule run at build time
# (tools/check-layers.cmake).

set(QUILLMERE_SRC ${CMAKE_SOURCE_DIR}/src)

include(${CMAKE_CURRENT_LIST_DIR}/UnityGroups.cmake)

function(quillmere_layer_sources out)
  set(found)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE part CONFIGURE_DEPENDS ${QUILLMERE_SRC}/${dir}/*.cpp ${QUILLMERE_SRC}/${dir}/*.h)
    list(APPEND found ${part})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

quillmere_layer_sources(QUILLMERE_BASE_SOURCES base)
quillmere_layer_sources(QUILLMERE_SERVICE_SOURCES until)
# The PDF joining and table-text code is a module the program loads when a report first needs
# it (until/reports/PdfLibrary.h); the services layer holds its entry points instead.
set(QUILLMERE_PDF_MODULE_SOURCES ${QUILLMERE_SRC}/until/reports/PdfPageJoiner.cpp
    ${QUILLMERE_SRC}/until/reports/PdfTableText.cpp ${QUILLMERE_SRC}/until/reports/PdfModuleEntry.cpp)
list(REMOVE_ITEM QUILLMERE_SERVICE_SOURCES ${QUILLMERE_PDF_MODULE_SOURCES})
quillmere_layer_sources(QUILLMERE_DEVICE_SOURCES devices)
quillmere_layer_sources(QUILLMERE_MODEL_SOURCES model)
quillmere_layer_sources(QUILLMERE_CONTROLLER_SOURCES controller)
file(GLOB QUILLMERE_SHELL_SOURCES CONFIGURE_DEPENDS ${QUILLMERE_SRC}/*.cpp ${QUILLMERE_SRC}/*.h)
list(REMOVE_ITEM QUILLMERE_SHELL_SOURCES ${QUILLMERE_SRC}/main.cpp)
# Every header of src/: the unity groups read the helper namespaces sources open from them.
file(GLOB_RECURSE QUILLMERE_HEADERS CONFIGURE_DEPENDS ${QUILLMERE_SRC}/*.h)

add_library(quillmere_base STATIC ${QUILLMERE_BASE_SOURCES})
target_include_directories(quillmere_base PUBLIC ${QUILLMERE_SRC})
target_link_libraries(quillmere_base PUBLIC Qt6::Core Threads::Threads)

add_library(quillmere_devices STATIC ${QUILLMERE_DEVICE_SOURCES})
target_link_libraries(quillmere_devices PUBLIC quillmere_base Qt6::Core Qt6::Gui
  PkgConfig::PLIST PkgConfig::HIDAPI PkgConfig::UDEV)

add_library(quillmere_model STATIC ${QUILLMERE_MODEL_SOURCES})
target_link_libraries(quillmere_model PUBLIC quillmere_devices Qt6::Sql PkgConfig::SQLITE3)

add_library(quillmere_services STATIC ${QUILLMERE_SERVICE_SOURCES})
target_link_libraries(quillmere_services PUBLIC quillmere_model
  Qt6::Widgets Qt6::PrintSupport Qt6Keychain::Qt6Keychain PkgConfig::SODIUM
  PkgConfig::XCB ${CMAKE_DL_LIBS})
# The workbook library's headers only: it is loaded when the first workbook is written
# (until/reports/XlsxwriterLibrary), so that a start does not load it.
target_include_directories(quillmere_services PUBLIC
  $<TARGET_PROPERTY:PkgConfig::XLSXWRITER,INTERFACE_INCLUDE_DIRECTORIES>)

# The PDF module: only its entry points are visible; a program of this build folder loads it from
# there, an installed one from the library folder beside its own (Install.cmake).
include(GNUInstallDirs)
add_library(quillmere_pdf MODULE ${QUILLMERE_PDF_MODULE_SOURCES})
set_target_properties(quillmere_pdf PROPERTIES OUTPUT_NAME quillmere-pdf
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(quillmere_pdf PRIVATE ${QUILLMERE_SRC})
target_link_libraries(quillmere_pdf PRIVATE Qt6::Gui PkgConfig::QPDF)
target_link_options(quillmere_pdf PRIVATE LINKER:--no-undefined)
# qpdf's headers: the smart-pointer API of its current major version, without the transition warning.
target_compile_definitions(quillmere_pdf PRIVATE POINTERHOLDER_TRANSITION=4)
# A private library under the architecture's folder (/usr/lib/<triplet>/quillmere): ldconfig never
# looks there, so the package has no ldconfig call to make on install and removal.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT CMAKE_INSTALL_LIBDIR MATCHES "${CMAKE_LIBRARY_ARCHITECTURE}$")
  set(QUILLMERE_PDF_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/${CMAKE_LIBRARY_ARCHITECTURE}/quillmere)
else()
  set(QUILLMERE_PDF_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/quillmere)
endif()
file(RELATIVE_PATH pdf_module_from_program ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${QUILLMERE_PDF_MODULE_DIR}/libquillmere-pdf.so)
set_property(SOURCE ${QUILLMERE_SRC}/until/reports/PdfLibrary.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  QUILLMERE_BUILD_DIR="${CMAKE_BINARY_DIR}"
  QUILLMERE_PDF_MODULE_BUILT="${CMAKE_BINARY_DIR}/modules/libquillmere-pdf.so"
  QUILLMERE_PDF_MODULE_FROM_PROGRAM="${pdf_module_from_program}")
# Whatever links the services can write a report: the module is built with them.
add_dependencies(quillmere_services quillmere_pdf)

add_library(quillmere_controller STATIC ${QUILLMERE_CONTROLLER_SOURCES})
target_link_libraries(quillmere_controller PUBLIC quillmere_services
  QCustomPlotQt6::QCustomPlotQt6)

add_library(quillmere_core STATIC ${QUILLMERE_SHELL_SOURCES})
target_link_libraries(quillmere_core PUBLIC quillmere_controller)

set(QUILLMERE_LAYERS base devices model services controller core)
foreach(layer ${QUILLMERE_LAYERS})
  quillmere_precompile(quillmere_${layer})
  quillmere_unity_build(quillmere_${layer} NAMESPACE_HEADERS ${QUILLMERE_HEADERS})
endforeach()

# One small program per layer holding that layer whole and the layers below it: the build fails
# when any file of a layer calls into a layer above it. The include rule runs on the sources as
# written before the layers compile, and (with Ninja) on the includes the compiler saw once they
# are compiled; the layer checks and the program link only after both passed.
function(quillmere_add_layer_checks)
  set(layer_sources ${QUILLMERE_BASE_SOURCES} ${QUILLMERE_SERVICE_SOURCES}
      ${QUILLMERE_DEVICE_SOURCES} ${QUILLMERE_MODEL_SOURCES} ${QUILLMERE_CONTROLLER_SOURCES}
      ${QUILLMERE_SHELL_SOURCES})
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/layer-rule.stamp
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${QUILLMERE_SRC}
            -P ${CMAKE_SOURCE_DIR}/tools/check-layers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layer-rule.stamp
    DEPENDS ${layer_sources} ${CMAKE_SOURCE_DIR}/tools/check-layers.cmake
    COMMENT "Checking the layer rule of the includes as written")
  add_custom_target(quillmere_layer_rule ALL DEPENDS ${CMAKE_BINARY_DIR}/layer-rule.stamp)
  set(layer_targets)
  foreach(layer ${QUILLMERE_LAYERS})
    add_dependencies(quillmere_${layer} quillmere_layer_rule)
    list(APPEND layer_targets quillmere_${layer})
  endforeach()

  if(CMAKE_GENERATOR MATCHES "Ninja")
    # Re-run whenever a layer's library is made again, that is whenever one of its objects was
    # compiled again.
    add_custom_command(
      OUTPUT ${CMAKE_BINARY_DIR}/layer-deps.stamp
      COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${QUILLMERE_SRC} -DBUILD_DIR=${CMAKE_BINARY_DIR}
              -P ${CMAKE_SOURCE_DIR}/tools/check-layers.cmake
      COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layer-deps.stamp
      DEPENDS ${layer_targets} ${CMAKE_SOURCE_DIR}/tools/check-layers.cmake
              ${CMAKE_SOURCE_DIR}/tools/ninja-deps.py
      COMMENT "Checking the layer rule of the includes as compiled")
    add_custom_target(quillmere_layer_deps ALL DEPENDS ${CMAKE_BINARY_DIR}/layer-deps.stamp)
  endif()

  set(main ${CMAKE_BINARY_DIR}/layer-check-main.cpp)
  file(WRITE ${main} "int main() { return 0; }\n")
  foreach(layer ${QUILLMERE_LAYERS})
    add_executable(quillmere_layer_check_${layer} ${main})
    set_target_properties(quillmere_layer_check_${layer} PROPERTIES AUTOMOC OFF)
    target_link_libraries(quillmere_layer_check_${layer} PRIVATE
      "$<LINK_LIBRARY:WHOLE_ARCHIVE,quillmere_${layer}>")
    if(TARGET quillmere_layer_deps)
      add_dependencies(quillmere_layer_check_${layer} quillmere_layer_deps)
    endif()
    # The program is linked only once every layer linked whole with only the layers below it.
    add_dependencies(quillmere quillmere_layer_check_${layer})
  endforeach()
  quillmere_refuse_backward_references(quillmere)
endfunction()

# quillmere_refuse_backward_references(TARGET): with lld, TARGET's own link fails when a symbol
# is taken from a library that comes earlier on its link line than the code that uses it: the
# layers are listed top to bottom, so that is a call into a layer above. (A call into a part of
# a higher layer that the link has already taken in for another reason resolves quietly with any
# linker; the layer checks above refuse those.) Only the program's own libraries are watched,
# and only this warning is an error.
function(quillmere_refuse_backward_references target)
  if(NOT (QUILLMERE_LLD AND QUILLMERE_HAVE_LLD))
    return()
  endif()
  target_link_options(${target} PRIVATE LINKER:--warn-backrefs LINKER:--fatal-warnings)
endfunction()
