// Joining documents page by page: the pages come out in the order asked for with their text, and
// a part that cannot be read or a page that does not exist fails the join instead of leaving a
// document with pages missing.
#include "until/reports/PdfPageJoiner.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// A document whose pages each say one word.
QByteArray document(const QStringList& words) {
    // The document is built only in memory: the writer draws into a QBuffer over bytes, and
    // painter.end() must run before returning so the finished document is in the buffer.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At resolution 72 one device unit is one point, so each word sits 100 points in from the
    // top-left corner of a margin-free A4 page.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    for (qsizetype i = 0; i < words.size(); ++i) {
        // A new page is started only between words, so three words give three pages.
        if (i > 0) writer.newPage();
        painter.drawText(QPointF(100, 100), words[i]);
    }
    painter.end();
    return bytes;
}

// Returns the text of each page, or an empty list if pdftotext fails or runs past 60 seconds, so a
// failed read can never equal the expected list.
QStringList pageTexts(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    // A form feed after the last page leaves an empty final piece, which is dropped so there is
    // one entry per page.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    for (QString& page : pages) page = page.trimmed();
    return pages;
}

}  // namespace

TEST(PdfPageJoiner, PagesComeOutInTheOrderAsked) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<QByteArray> parts{document({"a1", "a2", "a3"}), document({"b1", "b2"}),
                                        document({"中文"})};
    const QString file = dir.filePath(QStringLiteral("joined.pdf"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    QString error;
    // Each pair is a part index and a zero-based page in that part: {0,0} is a1, {1,1} is b2,
    // {2,0} is 中文, {1,0} is b1 and {0,2} is a3.
    ASSERT_TRUE(PdfPageJoiner::join(parts, {{0, 0}, {1, 1}, {2, 0}, {1, 0}, {0, 2}}, out, &error))
        << error.toStdString();
    out.close();
    EXPECT_EQ(pageTexts(file), QStringList({"a1", "b2", "中文", "b1", "a3"}));
}

TEST(PdfPageJoiner, UnreadablePartsAndMissingPagesFail) {
    const QByteArray good = document({"a1", "a2"});
    const struct {
        const char* what;
        std::vector<QByteArray> parts;
        std::vector<PdfPageJoiner::PageRef> pages;
    } cases[] = {
        {"no pages asked", {good}, {}},
        {"no parts", {}, {{0, 0}}},
        {"a part that is no PDF", {good, QByteArray("not a pdf at all")}, {{0, 0}, {1, 0}}},
        {"an empty part", {good, QByteArray()}, {{1, 0}}},
        {"a page past the end", {good}, {{0, 0}, {0, 2}}},
        {"a negative page", {good}, {{0, -1}}},
        {"a part that does not exist", {good}, {{1, 0}}},
    };
    // Every case must fail, give a reason, and leave the output device with nothing written.
    for (const auto& c : cases) {
        QByteArray written;
        QBuffer out(&written);
        out.open(QIODevice::WriteOnly);
        QString error;
        EXPECT_FALSE(PdfPageJoiner::join(c.parts, c.pages, out, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_TRUE(written.isEmpty()) << c.what;
    }
}
