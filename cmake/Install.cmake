# Installing Quillmere like any Linux desktop program: `cmake --install` puts the program, its
# desktop entry, icon, AppStream metainfo and udev rules where the freedesktop specifications
# (and udev) look for them, and `cpack` builds a Debian package of the same tree.
#
# Everything else the program reads at run time (the device and option tables, the translation
# tables, the help documents, the mail script) is compiled into the binary as Qt resources.

include(GNUInstallDirs)

set(QUILLMERE_APP_ID org.quillmere.Quillmere)
# udev reads packaged rules from /usr/lib/udev/rules.d, so with the prefix /usr (as the Debian
# package has) the rules land there. Relative to the prefix, like the other destinations.
set(QUILLMERE_UDEV_RULES_DIR "lib/udev/rules.d"
    CACHE STRING "Where the udev rules giving the seat's user the loggers go, under the prefix")

install(TARGETS quillmere RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The PDF module the program loads when a report first needs it (until/reports/PdfLibrary.h).
install(TARGETS quillmere_pdf LIBRARY DESTINATION ${QUILLMERE_PDF_MODULE_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/desktop/${QUILLMERE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/${QUILLMERE_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/${QUILLMERE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/udev/70-quillmere.rules DESTINATION ${QUILLMERE_UDEV_RULES_DIR})
# The documentation folder as Debian has it: the licence as a machine-readable copyright file,
# the changelog and the manual page compressed with gzip -9n (no name or time stamp, so a build
# is reproducible).
set(QUILLMERE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quillmere)
find_program(QUILLMERE_GZIP gzip REQUIRED)
set(quillmere_compressed)
foreach(pair "debian/changelog:changelog.gz" "quillmere.1:quillmere.1.gz")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 output)
  string(REGEX REPLACE "\\.gz$" "" plain ${output})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/desktop/${source}
            ${CMAKE_BINARY_DIR}/package/${plain}
    COMMAND ${QUILLMERE_GZIP} -9nf ${CMAKE_BINARY_DIR}/package/${plain}
    DEPENDS ${CMAKE_SOURCE_DIR}/desktop/${source} VERBATIM)
  list(APPEND quillmere_compressed ${CMAKE_BINARY_DIR}/package/${output})
endforeach()
add_custom_target(quillmere_package_docs ALL DEPENDS ${quillmere_compressed})
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/desktop/debian/copyright
              ${CMAKE_BINARY_DIR}/package/changelog.gz
        DESTINATION ${QUILLMERE_DOC_DIR})
install(FILES ${CMAKE_BINARY_DIR}/package/quillmere.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian package: the shared libraries' packages are found by dpkg-shlibdeps; the rest is what
# the program loads or runs without linking it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VENDOR "Quillmere")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reads and reports Varnholt temperature and humidity data loggers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_SOURCE_DIR}/desktop/debian/description.txt)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quillmere developers <developers@quillmere.org>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillmere.org/")
# A released binary carries no symbols; the package holds it stripped.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    # Qt's SQLite driver, platform, SVG (toolbar icons) plugins and Qt's own translations.
    "libqt6sql6-sqlite, qt6-qpa-plugins, libqt6svg6, qt6-translations-l10n, "
    # A font with the Chinese characters the reports print; the mail script; opening help.
    "fonts-wqy-microhei | fonts-noto-cjk, python3, xdg-utils, "
    # The workbook library, loaded when the first workbook is written (not linked).
    "libxlsxwriter4")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
include(CPack)
