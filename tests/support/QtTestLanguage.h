#pragma once

#include <QtGlobal>

// Widget tests compare the texts the program shows in one language. Each test program sets that
// language itself, from its initMain (which Qt Test calls before the application is made), so
// it passes when run directly as well as under ctest.
namespace qt_test_language {

inline void use(const char* tag) {
    qputenv("QUILLMERE_LANGUAGE", tag);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace qt_test_language
