// Cells set straight into a written document: the text map is read in each of its forms, the
// cells read back where they were put in the painter's own font, and a glyph the font does not
// hold or a document that cannot be read leaves the output alone.
#include "until/reports/PdfTableText.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

TEST(PdfTableTextMap, ReadsSingleCodesRangesAndArraysAndSkipsLigatures) {
    const QByteArray cmap =
        "/CIDInit /ProcSet findresource begin\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
        "2 beginbfchar\n<0003> <0041>\n<0004> <00660069>\nendbfchar\n"  // "fi" is two
        "2 beginbfrange\n"
        "<0010> <0012> <0030>\n"                      // 0, 1, 2
        "<0020> <0022> [<0058> <D83DDE00> <0059>]\n"  // X, an emoji (a pair), Y
        "endbfrange\n"
        "% <0030> <0031> comment\n"
        "endcmap\n";
    const QHash<char16_t, uint16_t> map = PdfTableText::readTextMap(cmap);
    const QHash<char16_t, uint16_t> expected{{u'A', 3},    {u'0', 0x10}, {u'1', 0x11},
                                             {u'2', 0x12}, {u'X', 0x20}, {u'Y', 0x22}};
    EXPECT_EQ(map, expected);
    EXPECT_TRUE(PdfTableText::readTextMap("beginbfrange <0001> endbfrange").isEmpty());
    EXPECT_TRUE(PdfTableText::readTextMap(QByteArray()).isEmpty());
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A one-page document with `text` written by the painter at 12 points, and the font it used.
QByteArray painted(const QString& text, QFont& font) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    font.setPointSizeF(12);
    font.setKerning(false);
    painter.setFont(font);
    painter.drawText(QPointF(72, 72), text);
    painter.end();
    return bytes;
}

TEST(PdfTableText, CellsReadBackWhereTheyWerePutAndUnknownGlyphsRefuse) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils (pdftotext) not installed";
    QFont font;
    const QByteArray pdf = painted(QStringLiteral("0123456789"), font);
    const QRawFont raw = QRawFont::fromFont(font);
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("42"));
    ASSERT_EQ(glyphs.size(), 2);
    PdfTableText::Texts texts;
    texts.glyphs = {{glyphs[0], glyphs[1]}, {glyphs[1]}};  // "42", "2"
    texts.chars = {{glyphs[0], QStringLiteral("4")}, {glyphs[1], QStringLiteral("2")}};

    PdfTableText::Page page;
    page.page = 0;
    page.cells.push_back({qRgb(255, 0, 0), 12, 300, 500, 0});
    page.cells.push_back({qRgb(0, 0, 0), 12, 100, 200, 1});

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("cells.pdf"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(PdfTableText::apply(pdf, {page}, texts, f), PdfTableText::Result::Written);
    f.close();
    const QString html =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    const auto wordAt = [&html](const QString& word) -> std::optional<QPointF> {
        const QRegularExpression re(
            QStringLiteral(
                R"re(<word xMin="([\d.]+)" yMin="[\d.]+" xMax="[\d.]+" yMax="([\d.]+)">%1</word>)re")
                .arg(word));
        const auto m = re.match(html);
        if (!m.hasMatch()) return std::nullopt;
        return QPointF(m.captured(1).toDouble(), m.captured(2).toDouble());
    };
    // The painter's own text is still there; each cell stands with its first glyph's origin at
    // its point (pdftotext measures from the top; the box's bottom is the descent below it).
    EXPECT_TRUE(wordAt(QStringLiteral("0123456789")).has_value()) << html.toStdString();
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    const auto cell42 = wordAt(QStringLiteral("42"));
    const auto cell2 = wordAt(QStringLiteral("2"));
    ASSERT_TRUE(cell42 && cell2) << html.toStdString();
    EXPECT_NEAR(cell42->x(), 300, 0.01);
    EXPECT_NEAR(cell2->x(), 100, 0.01);
    const double descent = cell42->y() - (a4.height() - 500);
    EXPECT_GT(descent, 0);
    EXPECT_LT(descent, 6);
    EXPECT_NEAR(cell2->y() - (a4.height() - 200), descent, 0.01);

    // A glyph the painter never drew is not in the embedded font: refused, nothing written.
    const QList<quint32> other = raw.glyphIndexesForString(QStringLiteral("A"));
    ASSERT_EQ(other.size(), 1);
    PdfTableText::Texts missing = texts;
    missing.glyphs[1] = {other[0]};
    missing.chars.insert(other[0], QStringLiteral("A"));
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    EXPECT_EQ(PdfTableText::apply(pdf, {page}, missing, out), PdfTableText::Result::Refused);
    // A page the document does not have, and bytes that are no document.
    PdfTableText::Page beyond = page;
    beyond.page = 1;
    EXPECT_EQ(PdfTableText::apply(pdf, {beyond}, texts, out), PdfTableText::Result::Refused);
    EXPECT_EQ(PdfTableText::apply(QByteArray("%PDF-1.4 no more"), {page}, texts, out),
              PdfTableText::Result::Refused);
    EXPECT_TRUE(written.isEmpty());
    // A device that takes nothing fails the write.
    QBuffer closed;
    EXPECT_EQ(PdfTableText::apply(pdf, {page}, texts, closed), PdfTableText::Result::Failed);
}

}  // namespace
