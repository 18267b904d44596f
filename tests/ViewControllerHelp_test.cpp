#include <gtest/gtest.h>

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include "ViewController.h"
#include "base/LocalizedStringManager.h"
#include "until/DesktopViewer.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

const QString kChineseHelp = QStringLiteral(":/help/帮助.pdf");
const QString kEnglishHelp = QStringLiteral(":/help/help.pdf");

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Page objects ("/Type /Page"), not the page tree ("/Type /Pages").
int pageCount(const QByteArray& pdf) {
    int pages = 0;
    const QByteArray needle("/Type /Page");
    for (qsizetype at = pdf.indexOf(needle); at >= 0; at = pdf.indexOf(needle, at + 1)) {
        if (pdf.mid(at + needle.size(), 1) != "s") ++pages;
    }
    return pages;
}

}  // namespace

// Both documents are compiled in as complete PDFs of a few pages; the Chinese one carries a
// Chinese font (without one every character would be an empty box).
TEST(ViewControllerHelp, BothDocumentsAreCompletePdfs) {
    for (const QString& name : {kChineseHelp, kEnglishHelp}) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray pdf = readAll(name);
        ASSERT_FALSE(pdf.isEmpty()) << "resource missing or empty";
        EXPECT_TRUE(pdf.startsWith("%PDF-"));
        EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF")) << "truncated document";
        EXPECT_GE(pageCount(pdf), 2);
        EXPECT_LE(pageCount(pdf), 6);
        EXPECT_TRUE(pdf.contains("/FontFile")) << "fonts must be embedded";
    }
    const QByteArray chinese = readAll(kChineseHelp);
    EXPECT_TRUE(chinese.contains("NotoSansCJK") || chinese.contains("WenQuanYi"));
    EXPECT_NE(chinese, readAll(kEnglishHelp));
}

// The document follows the language the user reads on screen.
TEST(ViewControllerHelp, ResourceFollowsTheInterfaceLanguage) {
    const struct {
        const char* tag;
        QString expected;
    } cases[] = {
        {"zh-Hans", kChineseHelp},    {"zh_CN.UTF-8", kChineseHelp},
        {"zh-Hant-TW", kChineseHelp},  // no table: shown with the Chinese source texts
        {"en", kEnglishHelp},         {"en_GB", kEnglishHelp},
        {"es-419", kEnglishHelp},     {"pt-PT", kEnglishHelp},
        {"fr-FR", kEnglishHelp},  // numbered Chinese, but the interface falls back to English
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const LocalizedStringManager language(
            LocalizedStringManager::normalizeLanguageTag(QString::fromLatin1(c.tag)));
        const QString resource = ViewController::helpResource(language);
        EXPECT_EQ(resource, c.expected);
        EXPECT_TRUE(QFile::exists(resource));
    }
}

// help() hands the viewer a file copy of the document of the interface language (the tests run
// in simplified Chinese), also when an earlier copy is still there.
TEST(ViewControllerHelp, HelpOpensACopyOfTheDocument) {
    QStringList opened;
    ViewController::setDocumentOpener(
        [&opened](const QString& file, const std::function<void()>&) { opened.append(file); });
    ViewController controller;
    const bool first = controller.help();
    const bool second = controller.help();
    ViewController::setDocumentOpener({});

    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    ASSERT_EQ(opened.size(), 2);
    const QString path = opened.last();
    EXPECT_FALSE(path.startsWith(u':'));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".pdf")));
    EXPECT_EQ(readAll(path), readAll(kChineseHelp));
    // In the user's private cache folder, not the shared temporary one.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(cache).absoluteFilePath());
    EXPECT_EQ(QFileInfo(cache).permissions() & 0x0077, QFileDevice::Permissions());
}

// When no viewer takes the document (reported after the launcher has run), the user is told.
TEST(ViewControllerHelp, NoViewerIsTold) {
    QStringList alerts;
    ViewControllerHelper::setAlertPresenter(
        [&alerts](const ViewControllerHelper::AlertRequest& request,
                  const ViewControllerHelper::CompletionHandler&) {
            alerts.append(request.message);
        });
    std::function<void()> reportFailure;
    ViewController::setDocumentOpener(
        [&reportFailure](const QString&, std::function<void()> failed) {
            reportFailure = std::move(failed);
        });
    {
        ViewController controller;
        EXPECT_TRUE(controller.help());
        EXPECT_TRUE(alerts.isEmpty());  // nothing said while the launcher runs
        ASSERT_TRUE(reportFailure);
        reportFailure();
        EXPECT_EQ(alerts, QStringList{QStringLiteral("无法打开帮助文档")});
    }
    reportFailure();  // a late answer after the window is gone is dropped
    EXPECT_EQ(alerts.size(), 1);
    ViewController::setDocumentOpener({});
    ViewControllerHelper::setAlertPresenter({});
}

// The desktop launcher's answer, from fake launchers: its failure codes and a launcher that
// cannot be started count as "not opened"; a viewer that ran does not.
TEST(ViewControllerHelp, DesktopViewerWatchesTheLauncher) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto script = [&dir](const QString& name, int exitCode) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\nexit %1\n").arg(exitCode).toUtf8());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
        return path;
    };
    const struct {
        QString launcher;
        bool failed;
    } cases[] = {
        {script(QStringLiteral("no-method"), 3), true},
        {script(QStringLiteral("action-failed"), 4), true},
        {script(QStringLiteral("viewer-ran"), 0), false},
        {dir.filePath(QStringLiteral("missing")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.launcher.toStdString());
        bool failed = false;
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        DesktopViewer::open(
            dir.filePath(QStringLiteral("doc.pdf")),
            [&] {
                failed = true;
                loop.quit();
            },
            c.launcher);
        if (c.failed) {
            if (!failed) loop.exec();
        } else {
            QTimer::singleShot(1500, &loop, &QEventLoop::quit);  // time for a wrong report
            loop.exec();
        }
        EXPECT_EQ(failed, c.failed);
    }
    EXPECT_FALSE(DesktopViewer::launcherFailed(0));
    EXPECT_TRUE(DesktopViewer::launcherFailed(3));
    EXPECT_FALSE(DesktopViewer::launcherFailed(130));
}
