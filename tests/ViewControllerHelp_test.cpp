#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStandardPaths>
#include <QByteArray>
#include <QDesktopServices>
#include <QFile>
#include <QObject>
#include <QUrl>

#include "ViewController.h"
#include "until/LocalizedStringManager.h"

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

// Takes the place of the desktop's viewer: records what help() asks to open.
class ViewerStub : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened.append(url); }
};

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
    ViewerStub viewer;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
    ViewController controller;
    const bool first = controller.help();
    const bool second = controller.help();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    ASSERT_EQ(viewer.opened.size(), 2);
    const QString path = viewer.opened.last().toLocalFile();
    EXPECT_FALSE(path.startsWith(u':'));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".pdf")));
    EXPECT_EQ(readAll(path), readAll(kChineseHelp));
    // In the user's private cache folder, not the shared temporary one.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(cache).absoluteFilePath());
    EXPECT_EQ(QFileInfo(cache).permissions() & 0x0077, QFileDevice::Permissions());
}

#include "ViewControllerHelp_test.moc"
