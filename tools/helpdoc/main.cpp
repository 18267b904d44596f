// Renders one of the help documents (simple HTML) into the A4 PDF the help command opens.
//
//   quillmere_helpdoc [--lang zh|en] <input.html> <output.pdf>
//
// The title comes from the HTML's <title>; every page gets "<title> · n / total" in its footer.
// The body font is a Chinese one for --lang zh (the Latin fonts have no Chinese glyphs) and a
// plain sans for anything else, each with the other as fallback. Run with
// QT_QPA_PLATFORM=offscreen: fonts need a QGuiApplication, not a display.

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStringList>
#include <QTextDocument>
#include <cstdio>

namespace {

constexpr int kResolution = 300;         // dots per inch of the PDF's coordinate space
constexpr double kMarginMm = 15.0;       // page margins on every side
constexpr double kFooterGapMm = 6.0;     // between the text area and the footer line
constexpr double kBodyPointSize = 10.5;  // body text; the HTML's headings scale from it

const QStringList kChineseFamilies = {QStringLiteral("Noto Sans CJK SC"),
                                      QStringLiteral("WenQuanYi Micro Hei")};
const QStringList kLatinFamilies = {QStringLiteral("DejaVu Sans"),
                                    QStringLiteral("Liberation Sans")};

void fail(const QString& message) {
    std::fprintf(stderr, "quillmere_helpdoc: %s\n", qPrintable(message));
}

// The first installed family of `wanted`, or nothing.
QString firstInstalled(const QStringList& wanted) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive)) return family;
    }
    return {};
}

// The style sheet's lengths understand "px" only (CSS pixels of 1/96 inch, scaled to the PDF's
// resolution), so margins and paddings are written here from points.
QString px(double points) {
    return QStringLiteral("%1px").arg(points * 96.0 / 72.0, 0, 'f', 1);
}

// Shared look of both documents; kept here so the HTML stays plain content.
QString styleSheet(const QString& family) {
    return QStringLiteral(
               "body { font-family: '%1'; }"
               "h1 { font-size: 20pt; color: #1f4e79; margin-top: 0; margin-bottom: %2; }"
               "h2 { font-size: 14pt; color: #1f4e79; margin-top: %3; margin-bottom: %4; }"
               "h3 { font-size: 11.5pt; margin-top: %5; margin-bottom: %6; }"
               "p { margin-top: %6; margin-bottom: %4; line-height: 125%; }"
               "ul { margin-top: %6; margin-bottom: %4; }"
               "li { margin-top: %6; margin-bottom: %6; line-height: 125%; }"
               "table { border-width: %7; border-style: solid; border-color: #9aa7b4;"
               "        border-collapse: collapse; margin-top: %4; margin-bottom: %4; }"
               "th { background-color: #dde7f1; font-weight: bold; text-align: left; }"
               "td, th { padding: %8; vertical-align: top; border-color: #9aa7b4; }"
               "code { font-family: 'DejaVu Sans Mono'; font-size: 9.5pt; }"
               "p.subtitle { color: #555555; margin-bottom: %3; }"
               "p.note { color: #444444; }")
        .arg(family, px(6), px(16), px(5), px(10), px(2), px(0.6), px(3.5));
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);

    QStringList args = QCoreApplication::arguments().mid(1);
    bool chinese = false;
    if (args.size() >= 2 && args.first() == QLatin1String("--lang")) {
        chinese = args.at(1).startsWith(QLatin1String("zh"));
        args = args.mid(2);
    }
    if (args.size() != 2) {
        fail(QStringLiteral("usage: quillmere_helpdoc [--lang zh|en] <input.html> <output.pdf>"));
        return 2;
    }
    const QString inputPath = args.at(0);
    const QString outputPath = args.at(1);

    QFile input(inputPath);
    if (!input.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read %1: %2").arg(inputPath, input.errorString()));
        return 1;
    }
    const QString html = QString::fromUtf8(input.readAll());

    // The Chinese fonts carry Latin letters too, so only a missing Chinese font is fatal:
    // without one the Chinese document would be boxes, and no PDF is better than that.
    const QString chineseFamily = firstInstalled(kChineseFamilies);
    if (chineseFamily.isEmpty()) {
        fail(QStringLiteral(
                 "no Chinese font: install one of %1 (fonts-noto-cjk, fonts-wqy-microhei)")
                 .arg(kChineseFamilies.join(QStringLiteral(", "))));
        return 1;
    }
    QString family = chinese ? chineseFamily : firstInstalled(kLatinFamilies);
    if (family.isEmpty()) family = chineseFamily;
    QFont font(family);
    font.setFamilies(QStringList{family} + (chinese ? kLatinFamilies : kChineseFamilies));
    font.setPointSizeF(kBodyPointSize);
    font.setStyleStrategy(QFont::PreferOutline);

    // Written to a temporary file and moved into place, so a failed run never leaves a broken
    // PDF that a later build would take for up to date.
    QSaveFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("cannot write %1: %2").arg(outputPath, output.errorString()));
        return 1;
    }
    int pageCount = 0;
    {
        QPdfWriter writer(&output);
        writer.setResolution(kResolution);
        writer.setCreator(QStringLiteral("Quillmere"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                         QPageLayout::Millimeter));

        QTextDocument document;
        document.documentLayout()->setPaintDevice(&writer);
        document.setDefaultFont(font);
        document.setDefaultStyleSheet(styleSheet(family));
        document.setHtml(html);
        const QString title = document.metaInformation(QTextDocument::DocumentTitle);
        writer.setTitle(title);

        const double dotsPerMm = kResolution / 25.4;
        const QRectF paintRect = writer.pageLayout().paintRectPixels(kResolution);
        QFont footerFont = font;
        footerFont.setPointSizeF(8.5);
        const double footerHeight = QFontMetricsF(footerFont, &writer).height();
        const double bodyHeight = paintRect.height() - footerHeight - kFooterGapMm * dotsPerMm;
        document.setPageSize(QSizeF(paintRect.width(), bodyHeight));
        // The page size already holds the margins; the document adds none of its own.
        document.setDocumentMargin(0);
        pageCount = document.pageCount();

        QPainter painter;
        if (!painter.begin(&writer)) {
            fail(QStringLiteral("cannot start the PDF %1").arg(outputPath));
            return 1;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        for (int page = 0; page < pageCount; ++page) {
            if (page > 0) writer.newPage();
            // The painter's origin is the top-left of the printable area (inside the margins).
            painter.save();
            painter.setClipRect(QRectF(0, 0, paintRect.width(), bodyHeight));
            painter.translate(0, -page * bodyHeight);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = QRectF(0, page * bodyHeight, paintRect.width(), bodyHeight);
            document.documentLayout()->draw(&painter, context);
            painter.restore();

            const double lineY = bodyHeight + kFooterGapMm * dotsPerMm / 2;
            painter.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 0.3 * dotsPerMm));
            painter.drawLine(QPointF(0, lineY), QPointF(paintRect.width(), lineY));
            painter.setPen(QColor(0x55, 0x55, 0x55));
            painter.setFont(footerFont);
            const QRectF footer(0, paintRect.height() - footerHeight, paintRect.width(),
                                footerHeight);
            painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, title);
            painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter,
                             QStringLiteral("%1 / %2").arg(page + 1).arg(pageCount));
        }
        if (!painter.end()) {
            fail(QStringLiteral("cannot finish the PDF %1").arg(outputPath));
            return 1;
        }
    }
    if (pageCount < 1 || !output.commit()) {
        fail(QStringLiteral("cannot write %1: %2").arg(outputPath, output.errorString()));
        return 1;
    }
    return 0;
}
