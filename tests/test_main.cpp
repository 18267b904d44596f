// Test entry: one QApplication per test process, with standard paths redirected so that no test
// touches a user's real settings, database or cache.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

#include "devices/LoggerModels.h"

int main(int argc, char** argv) {
    // Logic tests never need a display; test discovery at build time runs without ctest's env.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests see the program's own (Chinese) texts unless they ask for a language themselves.
    if (qEnvironmentVariableIsEmpty("QUILLMERE_LANGUAGE")) qputenv("QUILLMERE_LANGUAGE", "zh-Hans");
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setOrganizationName("Varnholt");
    QApplication::setApplicationName("QuillmereTests");
    QApplication app(argc, argv);
    // As the program does at start: the logger model classes behind Device's factory.
    LoggerModels::registerAll();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
