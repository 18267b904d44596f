// Test entry: one QApplication per test process, with its home and standard paths in a folder of
// its own, so that no test touches a user's real settings, database or cache, and tests that
// ctest runs side by side never share a settings file or a database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "base/AuditRecorder.h"
#include "devices/LoggerModels.h"
#include "until/audit/Constants.h"
#include "until/audit/PasswordHasher.h"

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + "/quillmere-test-XXXXXX");
    if (home.isValid()) {
        const QByteArray root = home.path().toUtf8();
        qputenv("HOME", root);
        qputenv("XDG_CONFIG_HOME", root + "/config");
        qputenv("XDG_DATA_HOME", root + "/data");
        qputenv("XDG_CACHE_HOME", root + "/cache");
    }
    // Logic tests never need a display; test discovery at build time runs without ctest's env.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests see the program's own (Chinese) texts unless they ask for a language themselves.
    if (qEnvironmentVariableIsEmpty("QUILLMERE_LANGUAGE")) qputenv("QUILLMERE_LANGUAGE", "zh-Hans");
    QStandardPaths::setTestModeEnabled(true);
    // Tests store and check many passwords; PasswordHasher_test checks the program's own cost.
    PasswordHasher::setCostForTests(PasswordHasher::Cost::Minimum);
    QApplication::setOrganizationName("Varnholt");
    QApplication::setApplicationName("QuillmereTests");
    QApplication app(argc, argv);
    // As the program does at start: the logger model classes behind Device's factory.
    LoggerModels::registerAll();
    // As the program's window does long before any report is drawn on a worker: text laid out
    // and drawn on this thread, so that the font and text-shaping libraries, which set
    // themselves up on whichever thread asks first, have done so.
    {
        QImage image(200, 20, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.drawText(image.rect(), QStringLiteral("Quillmere 25.0 °C 温度 湿度"));
    }
    AuditRecorder::setWriter([](int opttype, int type, const QString& detail) {
        Constants::addLog(opttype, type, detail);
    });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
