#include "until/reports/PDFCreator.h"

#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTextLayout>
#include <QTextOption>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/DateHelper.h"
#include "base/LocalizedStringManager.h"
#include "base/MemoryPolicy.h"
#include "base/StringHelper.h"
#include "devices/Device.h"
#include "devices/DeviceDict.h"
#include "devices/ShownValues.h"
#include "model/Database.h"
#include "model/DeviceLog.h"
#include "until/UserDateFormat.h"
#include "until/audit/AuditTrail.h"
#include "until/audit/Constants.h"
#include "until/reports/PdfPageJoiner.h"
#include "until/reports/PdfTableText.h"
#include "until/reports/ReportSummaryContent.h"
#include "until/reports/SummaryFormat.h"

namespace {

const QColor kBlack(0, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kLightGrey = QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3);
const QColor kDarkGrey = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);

// The report's one font: a CJK-capable sans serif that Qt embeds (TrueType outlines first).
QString reportFontFamily() {
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char* candidate :
             {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans SC", "Droid Sans Fallback"}) {
            if (families.contains(QString::fromLatin1(candidate)))
                return QString::fromLatin1(candidate);
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QColor emphasisColor(SummaryEmphasis emphasis) {
    switch (emphasis) {
        case SummaryEmphasis::Title:
            return kBlue;
        case SummaryEmphasis::Tag:
            return kGreen;
        case SummaryEmphasis::HighAlarm:
            return kRed;
        case SummaryEmphasis::LowAlarm:
            return kBlue;
        case SummaryEmphasis::Ideal:
            return kDarkGrey;
        case SummaryEmphasis::Plain:
            break;
    }
    return kBlack;
}

// A date as seconds since 1970, as the tag test compares them.
double secondsOf(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

// The unit as the report prints it: its symbol, not its table name, and the degree signs
// spelled with "°" (the letter-like "℃" and "℉" have no outline in every CJK font).
QString pdfUnit(const QString& unitText) {
    return ReportSummary::spelledDegreeSigns(ReportSummary::unitSymbol(unitText));
}

QString fileNameOf(const QString& file) {
    return QFileInfo(file).fileName();
}

}  // namespace

// The document of one export and the painter drawing into it.
struct PDFCreator::Context {
    QPdfWriter writer;
    QPainter painter;
    int pagesOpened = 0;
    // Fonts and their metrics by size (the report uses a handful of sizes).
    struct Face {
        QFont font;
        double descent = 0;
    };
    std::map<double, Face> faces;
    // The shaped glyphs of each one-line text by size, positioned on a baseline at 0: a report
    // of many readings draws the same few thousand texts (times of day, values) again and
    // again, and shaping them once saves most of the text work.
    struct Shaped {
        QList<QGlyphRun> runs;
        // The same runs taken apart for the table cells: font (index in rawFonts), glyphs and
        // their positions.
        struct Part {
            int font = 0;
            QList<quint32> glyphs;
            QList<QPointF> positions;
        };
        std::vector<Part> parts;
        // Whether the text can be set as a table cell straight into the page (see tableText):
        // one run in the table's face, one glyph a character, every glyph already drawn by the
        // painter. Once it can, it stays so (the painter's glyphs only grow): then its index in
        // directTexts, else -1.
        mutable int32_t directText = -1;
    };
    // Node-based, so a Shaped stays where it is while others are added (the table's caches
    // below point at them).
    std::map<double, std::unordered_map<QString, Shaped>> shaped;
    std::vector<QRawFont> rawFonts;
    double currentSize = -1;
    QColor currentColor;
    // The table cells of the page being drawn: runs of neighbouring cells of one colour and
    // font, one glyph run each.
    struct CellBatch {
        QRgb color = 0;
        double size = 0;
        int font = 0;  // index in rawFonts
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    std::vector<CellBatch> cells;
    // Table cells set straight into the pages after the painter has written the document (one
    // show-text operation a cell instead of one move a glyph): the glyphs of the table's face
    // the painter has drawn (so they are in the embedded font), the characters each glyph was
    // shaped from, and the cells of each page.
    bool tableText = true;
    std::vector<signed char> tableFace;  // by index in rawFonts: 1 in the table's face, 0 not
    QString tableFaceKey;
    QSet<quint32> painterGlyphs;
    PdfTableText::Texts directTexts;
    // The header's and footer's texts of this export, by the date and file they name.
    std::optional<std::pair<QDateTime, QString>> header;
    std::optional<std::pair<QString, QString>> footer;
    std::vector<PdfTableText::Page> tablePages;

    explicit Context(QIODevice* device) : writer(device) {}

    const Face& face(double size) {
        auto it = faces.find(size);
        if (it == faces.end()) {
            Face f;
            f.font = QFont(reportFontFamily());
            f.font.setPointSizeF(size);
            f.font.setKerning(false);
            f.font.setStyleStrategy(QFont::PreferAntialias);
            const QFontMetricsF metrics(f.font, &writer);
            f.descent = metrics.descent();
            it = faces.emplace(size, f).first;
        }
        return it->second;
    }
    const Shaped& shape(double size, const QString& text) {
        auto& bySize = shaped[size];
        auto it = bySize.find(text);
        if (it != bySize.end()) return it->second;
        QTextLayout layout(text, face(size).font, &writer);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        Shaped shaped;
        if (line.isValid()) {
            const double ascent = line.ascent();
            shaped.runs = line.glyphRuns();
            for (QGlyphRun& run : shaped.runs) {
                QList<QPointF> positions = run.positions();
                for (QPointF& p : positions) p.ry() -= ascent;
                run.setPositions(positions);
                const QRawFont font = run.rawFont();
                auto known = std::find(rawFonts.begin(), rawFonts.end(), font);
                if (known == rawFonts.end()) known = rawFonts.insert(rawFonts.end(), font);
                shaped.parts.push_back(
                    {int(known - rawFonts.begin()), run.glyphIndexes(), positions});
            }
        }
        return bySize.emplace(text, std::move(shaped)).first->second;
    }
    static QString faceKey(const QRawFont& font) {
        return font.familyName() + QLatin1Char('\n') + font.styleName();
    }
    // Whether rawFonts[index] is the face the table's digits are set in.
    bool isTableFace(int index) {
        if (tableFaceKey.isEmpty()) {
            const Shaped& digit = shape(6, QStringLiteral("0"));
            tableFaceKey = digit.parts.empty()
                               ? QStringLiteral("-")
                               : faceKey(rawFonts[size_t(digit.parts.front().font)]);
        }
        while (tableFace.size() <= size_t(index)) tableFace.push_back(-1);
        signed char& known = tableFace[size_t(index)];
        if (known < 0) known = faceKey(rawFonts[size_t(index)]) == tableFaceKey ? 1 : 0;
        return known == 1;
    }
    // Notes the glyphs the painter draws in the table's face.
    void notePainted(int font, const QList<quint32>& glyphs) {
        if (!isTableFace(font)) return;
        for (quint32 g : glyphs) painterGlyphs.insert(g);
    }
    // Whether `shaped` (of `text`) can be set as a table cell straight into the page.
    bool direct(const Shaped& shaped, const QString& text) {
        if (shaped.directText >= 0) return true;
        if (!tableText || shaped.parts.size() != 1) return false;
        const Shaped::Part& part = shaped.parts.front();
        if (part.glyphs.size() != text.size() || part.positions.size() != text.size() ||
            !isTableFace(part.font))
            return false;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i].isSurrogate() || !painterGlyphs.contains(part.glyphs[i])) return false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            QString& chars = directTexts.chars[part.glyphs[i]];
            if (!chars.contains(text[i])) chars += text[i];
        }
        shaped.directText = int32_t(directTexts.glyphs.size());
        directTexts.glyphs.emplace_back(part.glyphs.begin(), part.glyphs.end());
        return true;
    }
    // One table cell: `text` shaped at `size`, its line box's lower-left corner at `point` (page
    // space). Neighbouring cells of one colour the painter draws are joined into one glyph run.
    void cell(const QString& text, const Shaped& shaped, QRgb rgb, double size, QPointF point) {
        const QPointF baseline(point.x(), PDFCreator::kPageHeight - point.y() - face(size).descent);
        if (direct(shaped, text)) {
            const Shaped::Part& part = shaped.parts.front();
            const int page = pagesOpened - 1;
            if (tablePages.empty() || tablePages.back().page != page)
                tablePages.push_back({page, {}});
            const QPointF origin = baseline + part.positions.front();
            tablePages.back().cells.push_back({rgb, float(size), float(origin.x()),
                                               float(PDFCreator::kPageHeight - origin.y()),
                                               uint32_t(shaped.directText)});
            return;
        }
        for (const Shaped::Part& part : shaped.parts) {
            notePainted(part.font, part.glyphs);
            if (cells.empty() || cells.back().color != rgb || cells.back().size != size ||
                cells.back().font != part.font)
                cells.push_back({rgb, size, part.font, {}, {}});
            CellBatch* batch = &cells.back();
            batch->glyphs.append(part.glyphs);
            for (const QPointF& p : part.positions) batch->positions.append(p + baseline);
        }
    }

    // What the record tables print again and again, formatted and shaped once an export: a
    // reading's value by its bits, a time of day by its seconds.
    struct CachedText {
        QString text;
        const Shaped* shaped = nullptr;
    };
    std::unordered_map<uint32_t, CachedText> values;
    std::unordered_map<int, CachedText> times;
    const CachedText& value(float v, double size) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        auto it = values.find(bits);
        if (it == values.end()) {
            CachedText c;
            c.text = SummaryFormat::oneDecimal(v);
            c.shaped = &shape(size, c.text);
            it = values.emplace(bits, std::move(c)).first;
        }
        return it->second;
    }

    const Face& use(double size, const QColor& color) {
        const Face& f = face(size);
        if (size != currentSize) {
            painter.setFont(f.font);
            currentSize = size;
        }
        if (color != currentColor) {
            painter.setPen(color);
            currentColor = color;
        }
        return f;
    }
};

// One reading as the record table prints it.
struct PDFCreator::TableReading {
    std::optional<QDateTime> date;
    std::optional<float> temperature;
    std::optional<float> humidity;
    bool lowBattery = false;
};

// What every record page of one export shares, taken from the logger once per export.
struct PDFCreator::RecordTable {
    QString unit;
    QString timeHeading;
    QString nc;
    QString fault;
    QString dayPattern;  // the user's date pattern, read from the settings once an export
    bool humidity = false;
    bool doubleTemp = false;
    ShownValues shown;             // values, faults and alarm colours, as every output shows them
    std::vector<double> tagTimes;  // sorted

    bool tagged(const TableReading& r) const {
        return r.date && std::binary_search(tagTimes.begin(), tagTimes.end(), secondsOf(*r.date));
    }
};

namespace {

// Lays `text` out at `width` the way the report wraps: at word boundaries, inside a word that
// is longer than the line; lines are kept while their bottom stays within `heightLimit`.
struct WrappedText {
    std::unique_ptr<QTextLayout> layout;
    int lines = 0;
    double height = 0;
};

WrappedText wrap(const QString& text, const QFont& font, QPaintDevice* device, double width,
                 double heightLimit) {
    WrappedText out;
    out.layout = std::make_unique<QTextLayout>(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeft);
    out.layout->setTextOption(option);
    out.layout->beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = out.layout->createLine();
        if (!line.isValid()) break;
        line.setLeadingIncluded(true);
        line.setLineWidth(std::max(width, 1.0));
        if (y + line.height() > heightLimit + 0.001) break;
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++out.lines;
    }
    out.layout->endLayout();
    out.height = y;
    return out;
}

}  // namespace

PDFCreator::PDFCreator()
    : languageType_(LocalizedStringManager::sharedInstance().type()), workerCount_(0) {}

PDFCreator::~PDFCreator() = default;

QString PDFCreator::formatDelay(int32_t seconds) {
    return ReportSummary::formatDelay(seconds);
}

int PDFCreator::drawingThreads(int recordPages, int fixedCount) {
    if (fixedCount <= 0) return 1;
    return std::min(std::max(1, recordPages / kMinPagesPerWorker), fixedCount);
}

PDFCreator::PagePlan PDFCreator::planPages(int64_t readings, int64_t signatures,
                                           int64_t auditEntries) {
    PagePlan plan;
    plan.records =
        int32_t((std::max<int64_t>(readings, 0) + kReadingsPerPage - 1) / kReadingsPerPage);
    plan.signatures =
        int32_t((std::max<int64_t>(signatures, 0) + kEntriesPerPage - 1) / kEntriesPerPage);
    plan.audits =
        int32_t((std::max<int64_t>(auditEntries, 0) + kEntriesPerPage - 1) / kEntriesPerPage);
    plan.total = 1 + plan.records + plan.signatures + plan.audits;
    return plan;
}

PDFCreator::EntryLayout PDFCreator::layoutEntryRows(const std::vector<double>& textHeights) {
    EntryLayout layout;
    const double body = kEntryTableTop - kEntryTableBottom;
    double top = kEntryTableTop;  // the rule above the next row
    int page = 0;
    bool pageHasRows = false;
    for (const double text : textHeights) {
        const double height =
            std::min(body, std::max(kEntryRowHeight, std::ceil(text + kEntryTextPadding)));
        if (pageHasRows && top - height < kEntryTableBottom - 0.001) {
            ++page;
            top = kEntryTableTop;
        }
        top -= height;
        layout.rows.push_back({page, top, height});
        pageHasRows = true;
    }
    layout.pages = textHeights.empty() ? 0 : page + 1;
    return layout;
}

// ---- primitives ----

void PDFCreator::drawText(const QString& text, const QColor& color, double size, QPointF point) {
    if (!context_ || text.isEmpty()) return;
    const Context::Face& f = context_->use(size, color);
    const QPointF baseline(point.x(), kPageHeight - point.y() - f.descent);
    // One line of text: drawn from its cached glyphs.
    if (!text.contains(QLatin1Char('\n'))) {
        const Context::Shaped& shaped = context_->shape(size, text);
        for (const QGlyphRun& run : shaped.runs) context_->painter.drawGlyphRun(baseline, run);
        for (const Context::Shaped::Part& part : shaped.parts)
            context_->notePainted(part.font, part.glyphs);
        return;
    }
    context_->painter.drawText(baseline, text);
}

void PDFCreator::drawCell(const QString& text, const QColor& color, double size, QPointF point) {
    if (!context_ || text.isEmpty()) return;
    context_->cell(text, context_->shape(size, text), color.rgba(), size, point);
}

void PDFCreator::flushCells() {
    if (!context_) return;
    for (Context::CellBatch& batch : context_->cells) {
        context_->use(batch.size, QColor::fromRgba(batch.color));
        QGlyphRun run;
        run.setRawFont(context_->rawFonts[size_t(batch.font)]);
        run.setGlyphIndexes(batch.glyphs);
        run.setPositions(batch.positions);
        context_->painter.drawGlyphRun(QPointF(0, 0), run);
    }
    context_->cells.clear();
}

void PDFCreator::drawText(const QString& text, double size, double x, double y) {
    drawText(text, kBlack, size, QPointF(x, y));
}

void PDFCreator::drawTextInRect(const QString& text, const QColor& color, double size,
                                QRectF rect) {
    if (!context_ || text.isEmpty() || rect.width() <= 0 || rect.height() <= 0) return;
    const Context::Face& f = context_->use(size, color);
    const WrappedText w = wrap(text, f.font, &context_->writer, rect.width(), rect.height());
    const QPointF topLeft(rect.x(), kPageHeight - rect.y() - rect.height());
    for (int i = 0; i < w.lines; ++i) w.layout->lineAt(i).draw(&context_->painter, topLeft);
}

double PDFCreator::measureText(const QString& text, double size, double width,
                               double heightLimit) const {
    if (!context_ || text.isEmpty()) return 0;
    return wrap(text, context_->face(size).font, &context_->writer, width, heightLimit).height;
}

double PDFCreator::drawText(const QString& text, double rightEdge, double size, double x,
                            double y) {
    if (!context_ || text.isEmpty()) return 0;
    const double width = rightEdge - x;
    const double h = measureText(text, size, width, 1000);
    drawTextInRect(text, kBlack, size, QRectF(x, y + 10 - h, width, h));
    return h;
}

int PDFCreator::drawText(const QString& text, const QColor& color, double size, QPointF point,
                         double width) {
    if (!context_ || text.isEmpty()) return 0;
    const double h = measureText(text, size, width, 500);
    drawTextInRect(text, color, size, QRectF(point.x(), point.y(), width, h));
    return int(h);
}

void PDFCreator::drawHLine(QPointF point1, QPointF point2, double thickness, const QColor& color) {
    if (!context_) return;
    const double left = std::min(point1.x(), point2.x());
    const double right = std::max(point1.x(), point2.x());
    context_->painter.fillRect(
        QRectF(left, kPageHeight - point1.y() - thickness, right - left, thickness), color);
}

void PDFCreator::drawVLine(QPointF point1, QPointF point2, double thickness, const QColor& color) {
    if (!context_) return;
    const double low = std::min(point1.y(), point2.y());
    const double high = std::max(point1.y(), point2.y());
    context_->painter.fillRect(QRectF(point1.x(), kPageHeight - high, thickness, high - low),
                               color);
}

// ---- page frame ----

void PDFCreator::openPage() {
    if (!context_) return;
    if (context_->pagesOpened > 0) context_->writer.newPage();
    ++context_->pagesOpened;
}

void PDFCreator::drawRecordGlyphs(const RecordTable& table, const QString& fileName,
                                  const QDateTime& date) {
    QString texts = QStringLiteral("0123456789.-+:/ %RH") + table.nc + table.fault +
                    table.timeHeading + table.unit + localizedString("从%@至%@") +
                    localizedString("文件创建于:%@") + localizedString("文件名:%@") +
                    fileNameOf(fileName) + UserDateFormat::format(date);
    // Dates and times in the user's patterns, which may name months and halves of the day.
    const QString dayPattern = UserDateFormat::pattern();
    for (int month = 1; month <= 12; ++month) {
        const QDateTime sample(QDate(2001, month, 10 + month), QTime(month + 11, 14, 15));
        texts += UserDateFormat::format(sample) + DateHelper::formatDate(sample, dayPattern) +
                 DateHelper::formatTime(sample);
    }
    QList<uint> characters = texts.toUcs4();
    std::sort(characters.begin(), characters.end());
    characters.erase(std::unique(characters.begin(), characters.end()), characters.end());
    const QString alphabet = QString::fromUcs4(
        reinterpret_cast<const char32_t*>(characters.constData()), characters.size());
    // Far below the page: nothing shows and no text extractor reads it.
    drawText(alphabet, kBlack, 8, QPointF(0, -2 * kPageHeight));
}

void PDFCreator::drawHeader(const QDateTime& date) {
    if (!context_) return;
    drawHLine(QPointF(60, 805), QPointF(540, 805), 1, kBlack);
    // The same on every page of an export: formatted once.
    if (!context_->header || context_->header->first != date) {
        context_->header.emplace(date,
                                 localizedString("文件创建于:%@")
                                     .replace(QStringLiteral("%@"), UserDateFormat::format(date)));
    }
    drawText(context_->header->second, kBlack, 8, QPointF(languageZh_ ? 392 : 378, 810));
}

void PDFCreator::drawFooter(const QString& pageText, const QString& fileName) {
    if (!context_) return;
    drawHLine(QPointF(60, 30), QPointF(540, 30), 1, kBlack);
    drawText(pageText, kBlack, 8, QPointF(300, 15));
    if (!context_->footer || context_->footer->first != fileName) {
        context_->footer.emplace(
            fileName,
            localizedString("文件名:%@").replace(QStringLiteral("%@"), fileNameOf(fileName)));
    }
    drawText(context_->footer->second, kBlack, 8, QPointF(languageZh_ ? 392 : 378, 15));
}

void PDFCreator::drawSectionBand(const QString& title) {
    drawHLine(QPointF(65, 780), QPointF(535, 780), 18, kLightGrey);
    drawText(title, kBlack, 12, QPointF(270, 780));
}

// ---- the document ----

bool PDFCreator::exportPDF(const QString& file, const Device& device, const QString& imgPath,
                           const ReadingStore& list) {
    const QDateTime exportTime = QDateTime::currentDateTimeUtc();
    std::vector<DeviceLabel> signatures;
    std::vector<UserLog> auditEntries;
    if (QSettings().contains(QStringLiteral("fda"))) {
        const QString logid = device.logid();
        if (const std::vector<DeviceLabelModelPtr> archived = device.deviceLabel();
            !archived.empty()) {
            // An opened archive prints the signatures it carries, marked as not checked here.
            signatureOrigin_ = SignatureOrigin{true, std::nullopt};
            for (const DeviceLabelModelPtr& model : archived) {
                if (!model) continue;
                DeviceLabel label;
                label.username = model->username;
                label.name = model->name;
                label.label = model->label;
                label.createTime = model->createTime;
                signatures.push_back(label);
            }
        } else if (!logid.isEmpty()) {
            const QList<DeviceLabel> labels = Database::sharedInstance().fetchWhere<DeviceLabel>(
                QStringLiteral("logid"), logid, QStringLiteral("createTime"), false);
            signatures.assign(labels.begin(), labels.end());
            // Each is checked against the read as stored now.
            signatureOrigin_ = SignatureOrigin{false, std::nullopt};
            if (const auto read =
                    Database::sharedInstance().findFirst<DeviceLog>(QStringLiteral("logid"), logid))
                signatureOrigin_.readDigest = SignatureCheck::digest(read->data);
        }
        const QList<UserLog> entries = Database::sharedInstance().fetchWhere<UserLog>(
            QStringLiteral("loginid"), Constants::getInstance().loginid(),
            QStringLiteral("createTime"), false);
        auditEntries.assign(entries.begin(), entries.end());
        if (auto head = AuditTrail::headEntry(Database::sharedInstance()))
            auditEntries.insert(auditEntries.begin(), *head);
    }
    return writeReport(file, device, imgPath, list, signatures, auditEntries, exportTime);
}

bool PDFCreator::beginDocument() {
    QPdfWriter& writer = context_->writer;
    writer.setResolution(72);  // one device unit is one point
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(kPageWidth, kPageHeight), QPageSize::Point,
                                               QStringLiteral("A4"), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setCreator(QString());
    writer.setTitle(QString());
    // A file that cannot be opened makes begin() fail: the export then answers NO rather than
    // telling the user a report was saved.
    if (!context_->painter.begin(&writer)) return false;
    context_->painter.setRenderHint(QPainter::Antialiasing, false);
    return true;
}

bool PDFCreator::writeRecordRun(QIODevice& out, int first, int count, int totalPage,
                                const TableRows& rows, const RecordTable& table,
                                const QString& file, const QDateTime& exportTime) {
    QBuffer drawn;
    drawn.open(QIODevice::WriteOnly);
    context_ = std::make_unique<Context>(&drawn);
    context_->tableText = tableText_;
    if (!beginDocument()) {
        context_.reset();
        return false;
    }
    for (int i = first; i < first + count; ++i) {
        const size_t from = size_t(i) * kReadingsPerPage;
        const size_t to = std::min(rows.count, from + kReadingsPerPage);
        openPage();
        if (i == first) drawRecordGlyphs(table, file, exportTime);
        drawRecordTable(i, totalPage, rows, from, to - from, table, file, exportTime);
    }
    switch (endDocument(drawn, out)) {
        case Ended::Written:
            return true;
        case Ended::Failed:
            return false;
        case Ended::Redraw:
            break;
    }
    tableText_ = false;
    const bool written =
        writeRecordRun(out, first, count, totalPage, rows, table, file, exportTime);
    tableText_ = true;
    return written;
}

PDFCreator::Ended PDFCreator::endDocument(QBuffer& drawn, QIODevice& out) {
    const bool ended = context_->painter.end();
    const std::vector<PdfTableText::Page> pages = std::move(context_->tablePages);
    const PdfTableText::Texts texts = std::move(context_->directTexts);
    context_.reset();
    if (!ended) return Ended::Failed;
    const QByteArray& document = drawn.data();
    if (pages.empty())
        return out.write(document) == document.size() ? Ended::Written : Ended::Failed;
    switch (PdfTableText::apply(document, pages, texts, out)) {
        case PdfTableText::Result::Written:
            return Ended::Written;
        case PdfTableText::Result::Refused:
            return Ended::Redraw;
        case PdfTableText::Result::Failed:
            break;
    }
    return Ended::Failed;
}

bool PDFCreator::writeReport(const QString& file, const Device& device, const QString& imgPath,
                             const ReadingStore& list, const std::vector<DeviceLabel>& signatures,
                             const std::vector<UserLog>& auditEntries,
                             const QDateTime& exportTime) {
    const int64_t n = int64_t(list.size());
    PagePlan plan = planPages(n, int64_t(signatures.size()), int64_t(auditEntries.size()));

    const MemoryPolicy::ReportScope heapForReports;
    const RecordTable table = recordTable(device);
    const TableRows rows = tableRows(list);

    // Runs of record pages for the other threads; this thread draws the summary, the first run
    // and the signature and audit pages. Run r has the record pages [first(r), first(r + 1)).
    const int runs = drawingThreads(plan.records, workerCount_);
    const auto first = [&plan, runs](int r) { return int(int64_t(plan.records) * r / runs); };
    const int ownPages = first(1);

    QFile out(file);
    QBuffer ownDocument;
    // Fail before any drawing when the file cannot be written.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    ownDocument.open(QIODevice::WriteOnly);
    context_ = std::make_unique<Context>(&ownDocument);
    context_->tableText = tableText_;
    if (!beginDocument()) {
        context_.reset();
        return false;
    }
    // A signature or audit row that wraps is taller than one line: its section may need more
    // pages than the plan counted, and every footer names the total.
    plan.signatures = signRows(signatures).pages;
    plan.audits = logRows(auditEntries).pages;
    plan.total = 1 + plan.records + plan.signatures + plan.audits;

    struct Run {
        int first = 0;
        int count = 0;
        QByteArray document;
        bool written = false;
    };
    std::vector<Run> others(size_t(runs - 1));
    const auto drawRun = [this, &plan, &rows, &table, &file, &exportTime](Run& run) {
        QBuffer document(&run.document);
        document.open(QIODevice::WriteOnly);
        PDFCreator worker;
        worker.languageZh_ = languageZh_;
        worker.languageType_ = languageType_;
        worker.tableText_ = tableText_;
        run.written = worker.writeRecordRun(document, run.first, run.count, plan.total, rows, table,
                                            file, exportTime);
    };
    // Joined when they go out of scope, however this function is left; the runs they draw
    // into are declared before them and so outlive them.
    std::vector<std::jthread> workers;
    std::vector<Run*> withoutThread;
    for (int r = 1; r < runs; ++r) {
        Run& run = others[size_t(r - 1)];
        run.first = first(r);
        run.count = first(r + 1) - run.first;
        try {
            workers.emplace_back(drawRun, std::ref(run));
        } catch (const std::system_error&) {
            withoutThread.push_back(&run);  // no thread to be had: drawn here afterwards
        }
    }

    openPage();
    if (runs > 1) drawRecordGlyphs(table, file, exportTime);
    drawSummaryPage(device, imgPath, exportTime, plan.total, file);
    for (int i = 0; i < ownPages; ++i) {
        const int64_t from = int64_t(i) * kReadingsPerPage;
        const int64_t to = std::min<int64_t>(n, from + kReadingsPerPage);
        openPage();
        drawRecordTable(i, plan.total, rows, size_t(from), size_t(to - from), table, file,
                        exportTime);
    }
    if (!signatures.empty())
        drawSignPage(plan.records + 2, plan.total, device, file, exportTime, signatures);
    if (!auditEntries.empty())
        drawLogPage(plan.records + plan.signatures + 2, plan.total, device, file, exportTime,
                    auditEntries);

    const int ownCount = context_->pagesOpened;
    QByteArray own;
    QBuffer ownPart(&own);
    ownPart.open(QIODevice::WriteOnly);
    // One run: straight into the file.
    const Ended ended =
        endDocument(ownDocument, runs == 1 ? static_cast<QIODevice&>(out) : ownPart);
    for (Run* run : withoutThread) drawRun(*run);
    workers.clear();  // joins them: every run is drawn from here on
    if (ended == Ended::Redraw) {
        out.close();
        tableText_ = false;
        const bool written =
            writeReport(file, device, imgPath, list, signatures, auditEntries, exportTime);
        tableText_ = true;
        return written;
    }
    if (runs == 1) return ended == Ended::Written && out.flush() && out.size() > 0;

    // The file's pages: the summary and the first run, the other runs in order, then the
    // signature and audit pages that closed this thread's document.
    bool allWritten = ended == Ended::Written;
    std::vector<QByteArray> parts{own};
    std::vector<PdfPageJoiner::PageRef> pages;
    for (int p = 0; p < 1 + ownPages; ++p) pages.push_back({0, p});
    for (size_t r = 0; r < others.size(); ++r) {
        allWritten = allWritten && others[r].written;
        parts.push_back(others[r].document);
        for (int p = 0; p < others[r].count; ++p) pages.push_back({int(r + 1), p});
    }
    for (int p = 1 + ownPages; p < ownCount; ++p) pages.push_back({0, p});
    return allWritten && PdfPageJoiner::join(parts, pages, out) && out.flush() && out.size() > 0;
}

void PDFCreator::drawSummaryPage(const Device& device, const QString& imgPath,
                                 const QDateTime& date, int totalPage, const QString& fileName) {
    const SummarySettings settings = SummarySettings::current();
    ReportSummaryInput input = ReportSummaryInput::fromDevice(device, date);
    // The fixed columns have no room for the unit's full name.
    input.unit = pdfUnit(ReportSummary::unitText(input.config->TempUnits, settings));
    input.spellDegreeSigns = true;  // the serial logger's unit line prints the full name
    const ReportSummary s = ReportSummary::build(input, settings);
    const bool wide = languageType_ >= 2 && languageType_ <= 5;
    const QColor titleColor = emphasisColor(SummaryEmphasis::Title);

    const auto band = [this](int y, const QString& heading) {
        drawHLine(QPointF(60, y), QPointF(540, y), 18, kLightGrey);
        drawText(heading, kBlack, 12, QPointF(70, y));
    };
    const auto pair = [this](const SummaryPair& p, double labelX, double valueX, int y) {
        drawText(p.label, kBlack, 8, QPointF(labelX, y));
        drawText(p.value, 8, valueX, y);
    };
    const auto fourColumns = [&](const SummaryLine& l, double a, double b, double c, double d,
                                 int y) {
        pair(l.left, a, b, y);
        if (l.right) pair(*l.right, c, d, y);
    };

    // 1. Title block.
    drawText(s.title, titleColor, 24, QPointF(60, 780));
    drawText(s.creationLine, titleColor, 10, QPointF(wide ? 250 : 200, 780));

    // 2. Logger information.
    int y = 750;
    band(y, s.info.heading);
    y -= 12;
    if (s.isUsb) {
        const double Z = languageZh_ ? 420 : 410;
        const double V = wide ? 165 : 140;
        fourColumns(s.info.lines[0], 70, 180, 310, Z, y);
        y -= 12;
        fourColumns(s.info.lines[1], 70, 180, 310, Z, y);
        y -= 20;
        band(y, s.trip.heading);
        y -= 12;
        fourColumns(s.trip.lines[0], 70, V, 310, Z, y);
        y -= 12;
        const SummaryPair& desc = s.trip.lines[1].left;
        drawText(desc.label, kBlack, 8, QPointF(70, y));
        const double h = drawText(desc.value, 530, 8, V, y);
        y = int(double(y) - (10 + h));
        band(y, s.configuration->heading);
        y -= 12;
        for (size_t i = 0; i < s.configuration->lines.size(); ++i) {
            fourColumns(s.configuration->lines[i], 70, 180, 310, 420, y);
            if (i + 1 < s.configuration->lines.size()) y -= 12;
        }
    } else {
        for (size_t i = 0; i < s.info.lines.size(); ++i) {
            fourColumns(s.info.lines[i], 70, 180, 310, 420, y);
            y -= i + 1 < s.info.lines.size() ? 12 : 20;
        }
        band(y, s.trip.heading);
        y -= 12;
        pair(s.trip.lines[0].left, 70, 180, y);
        y -= 12;
        pair(s.trip.lines[1].left, 70, 180, y);
    }

    // 3. Tagged readings.
    y -= 20;
    band(y, s.tags.heading);
    y -= 12;
    if (s.tags.entries.empty()) {
        drawText(s.tags.emptyText, 8, 70, y);
    } else {
        const QColor tagColor = emphasisColor(SummaryEmphasis::Tag);
        for (size_t k = 0; k < s.tags.entries.size(); ++k) {
            drawText(s.tags.entries[k], tagColor, 7, QPointF(70 + 160 * double(k % 3), y));
            if ((k + 1) % 3 == 0) y -= 12;
        }
    }

    // 4. Alarm header. A heading wrapped in its column starts at the band's top when it needs
    // two lines; on one line it stands on the same baseline as the headings beside it (drawn
    // from the band's top, a one-line heading would sit higher than its neighbours).
    const auto wrappedHeading = [this](const QString& text, double x, double width, double lineY,
                                       double bandTop) {
        if (!context_ || text.isEmpty()) return;
        const Context::Face& f = context_->face(10);
        const QFontMetricsF metrics(f.font, &context_->writer);
        const double oneLine = metrics.ascent() + metrics.descent();
        const bool wraps = measureText(text, 10, width, 80) > oneLine * 1.5;
        const double top = wraps ? bandTop : lineY + f.descent + metrics.ascent();
        drawTextInRect(text, kBlack, 10, QRectF(x, top - 80, width, 80));
    };
    if (wide) {
        y -= 27;
        drawHLine(QPointF(60, y), QPointF(540, y), 25, kLightGrey);
        drawText(s.alarms.heading, kBlack, 10, QPointF(70, y + 5));
        if (s.isUsb) {
            drawText(s.alarms.delayHeading, kBlack, 10, QPointF(160, y + 5));
            wrappedHeading(s.alarms.timeHeading, 260, 100, y + 5, y + 25);
            wrappedHeading(s.alarms.countHeading, 370, 100, y + 5, y + 25);
            // Within the band, which ends at 540.
            wrappedHeading(s.alarms.stateHeading, 470, 68, y + 5, y + 25);
        }
    } else {
        y -= 20;
        drawHLine(QPointF(60, y), QPointF(540, y), 18, kLightGrey);
        drawText(s.alarms.heading, kBlack, 10, QPointF(70, y));
        if (s.isUsb) {
            drawText(s.alarms.delayHeading, kBlack, 10, QPointF(160, y));
            wrappedHeading(s.alarms.timeHeading, 260, 100, y, y + 20);
            drawText(s.alarms.countHeading, kBlack, 10, QPointF(370, y));
            drawText(s.alarms.stateHeading, kBlack, 10, QPointF(470, y));
        }
    }

    // 5. Alarm rows.
    y -= 12;
    if (s.alarms.noAlarm) {
        y -= 12;
        drawText(s.alarms.noAlarmText, 8, 70, y);
    } else {
        if (!s.isUsb) y -= 2;
        // The limits' labels and values in a long language ("Por debajo de 1:  20.0%RH") get a
        // smaller type, the same for the whole column, rather than run into the delays beside
        // them at 160.
        double limitSize = 8;
        const auto limitsFit = [&] {
            if (!context_) return true;
            const QFontMetricsF metrics(context_->face(limitSize).font, &context_->writer);
            for (const SummaryAlarmRow& row : s.alarms.rows)
                if (metrics.horizontalAdvance(row.limit) > 88) return false;
            return true;
        };
        while (limitSize > 6 && !limitsFit()) limitSize -= 0.5;
        for (size_t i = 0; i < s.alarms.rows.size(); ++i) {
            const SummaryAlarmRow& row = s.alarms.rows[i];
            const QColor color = emphasisColor(row.emphasis);
            if (i > 0) y -= 12;
            drawText(row.limit, color, limitSize, QPointF(70, y));
            if (row.kind == SummaryAlarmRow::Kind::Ideal) {
                drawText(row.delay, color, 8, QPointF(160, y));
                drawText(row.time, color, 8, QPointF(s.isUsb ? 300 : 250, y));
            } else if (row.kind == SummaryAlarmRow::Kind::Zone) {
                drawText(row.delay, color, 8, QPointF(160, y));
                drawText(row.type, color, 8, QPointF(250, y));
                drawText(row.time, color, 8, QPointF(300, y));
                drawText(row.count, color, 8, QPointF(400, y));
                drawText(row.state, color, 8, QPointF(480, y));
            }
        }
    }

    // 6. Statistics.
    y -= 20;
    band(y, s.statistics.heading);
    y -= 12;
    for (size_t i = 0; i < s.statistics.lines.size(); ++i) {
        fourColumns(s.statistics.lines[i], 70, 220, 330, 440, y);
        if (i + 1 < s.statistics.lines.size()) y -= 12;
    }

    // 7. Chart picture, 480 wide with its top edge at the cursor.
    QImage image;
    if (!imgPath.isEmpty()) {
        QImageReader reader(imgPath);
        reader.setDecideFormatFromContent(true);
        image = reader.read();
    }
    if (!image.isNull() && image.width() > 0) {
        const int h = int(double(image.height()) / (double(image.width()) / 480.0));
        context_->painter.drawImage(QRectF(60, kPageHeight - y, 480, h), image);
    }

    // 8. Footer.
    drawFooter(QStringLiteral("1/%1").arg(totalPage), fileName);
}

PDFCreator::RecordTable PDFCreator::recordTable(const Device& device) const {
    RecordTable t;
    const DeviceConfigPtr config = device.config();
    const DeviceConfig empty;
    const DeviceConfig& c = config ? *config : empty;

    const DeviceDict& dict = DeviceDict::sharedInstance();
    t.unit = dict.getTempUnits(c.TempUnits.value_or(0));
    if (t.unit.isEmpty()) t.unit = dict.getComTempUnits(c.TempUnits.value_or(0));
    t.unit = pdfUnit(t.unit);  // the column is 40 points wide
    t.humidity = device.hasHumidity();
    t.doubleTemp = device.isDoubleTemp();
    t.timeHeading = localizedString("时间");
    t.nc = localizedString("NC");
    t.fault = localizedString("故障");
    t.dayPattern = UserDateFormat::pattern();

    t.shown = ShownValues::of(device);

    for (const DeviceDataRecordPtr& tag : device.TagRecordList())
        if (tag && tag->date) t.tagTimes.push_back(secondsOf(*tag->date));
    std::sort(t.tagTimes.begin(), t.tagTimes.end());
    return t;
}

void PDFCreator::drawRecordPage(int page, int totalPage, const ReadingStore& list,
                                const Device& device, const QString& fileName,
                                const QDateTime& date) {
    openPage();
    drawRecordTable(page, totalPage, tableRows(list), 0, list.size(), recordTable(device), fileName,
                    date);
}

PDFCreator::TableRows PDFCreator::tableRows(const ReadingStore& list) {
    return {list.size(), [&list](size_t index, TableReading& out) {
                const ReadingRow& r = list[index];
                out.date = r.date();
                out.temperature = r.temperature();
                out.humidity = r.humidity();
                out.lowBattery = r.isLowBattery();
                return true;
            }};
}

void PDFCreator::drawRecordTable(int page, int totalPage, const TableRows& rows, size_t first,
                                 size_t count, const RecordTable& table, const QString& fileName,
                                 const QDateTime& date) {
    TableReading reading;
    // Header with the range of this page's readings.
    drawHeader(date);
    if (count > 0) {
        // "从%@至%@": the first placeholder takes the first reading, the second the last.
        QString range = localizedString("从%@至%@");
        const auto dateText = [&](size_t index) {
            reading = TableReading();
            return rows.read(index, reading) && reading.date
                       ? DateHelper::formatDate(*reading.date,
                                                table.dayPattern + QStringLiteral(" HH:mm:ss"))
                       : QString();
        };
        const QString from = dateText(first);
        const qsizetype at = range.indexOf(QStringLiteral("%@"));
        if (at >= 0) range.replace(at, 2, from);
        const qsizetype second = range.indexOf(QStringLiteral("%@"), at < 0 ? 0 : at + from.size());
        if (second >= 0) range.replace(second, 2, dateText(first + count - 1));
        drawText(range, kBlack, 8, QPointF(60, 810));
    }

    // Table rules.
    for (int ruleY : {780, 765, 50})
        drawHLine(QPointF(65, ruleY), QPointF(535, ruleY), 0.5, kBlack);
    for (int ruleX : {65, 535, 143, 221, 299, 377, 455})
        drawVLine(QPointF(ruleX, 780), QPointF(ruleX, 50), 0.5, kBlack);

    // Column headers, all six groups.
    for (int g = 0; g < 6; ++g) {
        drawText(table.timeHeading, kBlack, 8, QPointF(67 + 78 * g, 767));
        drawText(table.unit, kBlack, 8, QPointF(110 + 78 * g, 767));
        if (table.doubleTemp)
            drawText(table.unit, kBlack, 8, QPointF(125 + 78 * g, 767));
        else if (table.humidity)
            drawText(QStringLiteral("%RH"), kBlack, 8, QPointF(124 + 78 * g, 767));
    }

    // Rows: group by group, top to bottom. The cells are set into the page once the document is
    // written, or drawn by the painter at the end of the page (neighbouring cells of one colour
    // as one glyph run); either way in the order of the rows, so that text copied from the page
    // keeps each reading's cells together.
    const QString& dayPattern = table.dayPattern;
    QString previousDay = DateHelper::formatDate(QDateTime::currentDateTimeUtc(), dayPattern);
    // A reading's day is formatted again only when its local date changes, unless the pattern
    // could print more than the date.
    const bool dayByDate =
        !dayPattern.contains(QRegularExpression(QStringLiteral("[hHkKmsSaAzZtjJ]")));
    QString day;
    int64_t dayKey = -1;
    Context& c = *context_;
    constexpr double kCell = 6;  // the cells' text size
    size_t index = 0;
    for (int g = 0; g < 6 && index < count; ++g) {
        const double x = 67 + 78 * g;
        double y = 757;
        for (int r = 0; r <= 70 && index < count; ++r, ++index, y -= 10) {
            reading = TableReading();
            if (!rows.read(first + index, reading)) continue;
            if (reading.date) {
                const qint64 ms = reading.date->toMSecsSinceEpoch();
                const int64_t secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
                const DateHelper::LocalFields local = DateHelper::localFields(secs);
                const int64_t key =
                    (int64_t(local.year) * 100 + local.month) * 100 + int64_t(local.day);
                if (!dayByDate || key != dayKey) {
                    day = DateHelper::formatDate(*reading.date, dayPattern);
                    dayKey = key;
                }
                if (day == previousDay) {
                    const int second = (local.hour * 60 + local.minute) * 60 + local.second;
                    auto it = c.times.find(second);
                    if (it == c.times.end()) {
                        Context::CachedText text;
                        text.text = DateHelper::formatTime(*reading.date);
                        text.shaped = &c.shape(kCell, text.text);
                        it = c.times.emplace(second, std::move(text)).first;
                    }
                    c.cell(it->second.text, *it->second.shaped, kBlack.rgba(), kCell,
                           QPointF(x, y));
                } else {
                    drawCell(day, kBlack, kCell, QPointF(x, y));
                }
            } else {
                day.clear();
                dayKey = -1;
            }
            previousDay = day;

            const bool tagged = table.tagged(reading);
            // A measured value in its alarm colour; "NC" or "故障" in black (green when tagged)
            // where there is none.
            const auto drawValue = [&](const ShownValues::Value& value, double valueX,
                                       double missingX) {
                if (!value.measured()) {
                    drawCell(value.kind == ShownValues::Value::Kind::NotConnected ? table.nc
                                                                                  : table.fault,
                             tagged ? kGreen : kBlack, kCell, QPointF(missingX, y));
                    return;
                }
                QColor color = kBlack;
                if (tagged)
                    color = kGreen;
                else if (value.alarm == ShownValues::Alarm::High)
                    color = kRed;
                else if (value.alarm == ShownValues::Alarm::Low)
                    color = kBlue;
                const Context::CachedText& text = c.value(value.value, kCell);
                c.cell(text.text, *text.shaped, color.rgba(), kCell, QPointF(valueX, y));
            };
            drawValue(table.shown.reading(ShownValues::Channel::First, reading.temperature,
                                          reading.lowBattery),
                      // A disconnected probe's "NC" stands where its value would; a missing
                      // value's text a little further right.
                      x + 38, reading.temperature ? x + 38 : x + 42);
            if (table.humidity) {
                drawValue(table.shown.reading(ShownValues::Channel::Second, reading.humidity,
                                              reading.lowBattery),
                          x + 58, x + 58);
            }
        }
    }
    flushCells();

    drawFooter(QStringLiteral("%1/%2").arg(page + 2).arg(totalPage), fileName);
}

namespace {

// The operation an audit entry names, translated; empty for a type outside the table (a damaged
// row).
QString auditOperationName(const UserLog& item, const QList<UserLogOperation>& operations) {
    const int type = item.opttype;
    return type >= 0 && type < operations.size() ? localizedString(operations[type].name)
                                                 : QString();
}

// The wrapped cells of the two tables: size and wrapping width.
constexpr double kEntryCellSize = 6;
constexpr double kSignNameWidth = 76;
constexpr double kSignCheckWidth = 96;
constexpr double kLogUserWidth = 70;
constexpr double kLogOperationWidth = 100;
constexpr double kLogDetailWidth = 200;

}  // namespace

double PDFCreator::entryCellHeight(const QString& text, double width) const {
    const double limit = kEntryTableTop - kEntryTableBottom - kEntryTextPadding;
    return measureText(text, kEntryCellSize, width, limit);
}

void PDFCreator::drawEntryCell(const QString& text, const QColor& color, double x, double y,
                               double width) {
    const double h = entryCellHeight(text, width);
    if (h > 0) drawTextInRect(text, color, kEntryCellSize, QRectF(x, y, width, h));
}

PDFCreator::EntryLayout PDFCreator::signRows(const std::vector<DeviceLabel>& list) const {
    std::vector<double> heights;
    heights.reserve(list.size());
    for (const DeviceLabel& item : list) {
        const SignatureCheck::Result check = SignatureCheck::check(item.digest, signatureOrigin_);
        heights.push_back(std::max(
            {entryCellHeight(item.username.value_or(QString()), kSignNameWidth),
             entryCellHeight(item.name.value_or(QString()), kSignNameWidth),
             entryCellHeight(item.label.value_or(QString()), kSignNameWidth),
             entryCellHeight(localizedString(SignatureCheck::text(check)), kSignCheckWidth)}));
    }
    return layoutEntryRows(heights);
}

PDFCreator::EntryLayout PDFCreator::logRows(const std::vector<UserLog>& list) const {
    const QList<UserLogOperation>& operations = Constants::getInstance().userLogOpt();
    std::vector<double> heights;
    heights.reserve(list.size());
    for (const UserLog& item : list) {
        heights.push_back(
            std::max({entryCellHeight(item.username.value_or(QString()), kLogUserWidth),
                      entryCellHeight(auditOperationName(item, operations), kLogOperationWidth),
                      entryCellHeight(item.detail.value_or(QString()), kLogDetailWidth)}));
    }
    return layoutEntryRows(heights);
}

void PDFCreator::drawSignPage(int page, int totalPage, const Device& /*device*/,
                              const QString& fileName, const QDateTime& date,
                              const std::vector<DeviceLabel>& list) {
    const EntryLayout layout = signRows(list);
    size_t k = 0;
    for (int i = 0; i < layout.pages; ++i) {
        openPage();
        drawHeader(date);
        drawSectionBand(localizedString("签名信息"));
        for (int ruleY : {798, 780, 762, 42})
            drawHLine(QPointF(65, ruleY), QPointF(535, ruleY), 0.5, kBlack);
        for (int ruleX : {65, 535}) drawVLine(QPointF(ruleX, 798), QPointF(ruleX, 42), 0.5, kBlack);
        // The last column says whether each signature still fits the readings it was made over,
        // in the signature view's words.
        for (int ruleX : {105, 185, 265, 345, 435})
            drawVLine(QPointF(ruleX, 780), QPointF(ruleX, 42), 0.5, kBlack);
        drawText(localizedString("序号"), kBlack, 10, QPointF(68, 762));
        drawText(localizedString("用户名"), kBlack, 10, QPointF(108, 762));
        drawText(localizedString("真实姓名"), kBlack, 10, QPointF(188, 762));
        drawText(localizedString("签注"), kBlack, 10, QPointF(268, 762));
        drawText(localizedString("签名时间"), kBlack, 10, QPointF(348, 762));
        drawText(localizedString("校验"), kBlack, 10, QPointF(438, 762));
        for (; k < list.size() && layout.rows[k].page == i; ++k) {
            const DeviceLabel& item = list[k];
            const double y = layout.rows[k].y;
            drawHLine(QPointF(65, y), QPointF(535, y), 0.5, kBlack);
            drawText(QString::number(qulonglong(k + 1)), kBlack, 8, QPointF(68, y));
            drawEntryCell(item.username.value_or(QString()), kBlack, 108, y, kSignNameWidth);
            drawEntryCell(item.name.value_or(QString()), kBlack, 188, y, kSignNameWidth);
            drawEntryCell(item.label.value_or(QString()), kBlack, 268, y, kSignNameWidth);
            if (item.createTime)
                drawText(UserDateFormat::format(*item.createTime), kBlack, 8, QPointF(348, y));
            const SignatureCheck::Result check =
                SignatureCheck::check(item.digest, signatureOrigin_);
            drawEntryCell(localizedString(SignatureCheck::text(check)),
                          check == SignatureCheck::Result::Mismatch ? kRed : kBlack, 438, y,
                          kSignCheckWidth);
        }
        drawFooter(QStringLiteral("%1/%2").arg(page + i).arg(totalPage), fileName);
    }
}

void PDFCreator::drawLogPage(int page, int totalPage, const Device& /*device*/,
                             const QString& fileName, const QDateTime& date,
                             const std::vector<UserLog>& list) {
    const QList<UserLogOperation>& operations = Constants::getInstance().userLogOpt();
    const EntryLayout layout = logRows(list);
    size_t k = 0;
    for (int i = 0; i < layout.pages; ++i) {
        openPage();
        drawHeader(date);
        drawSectionBand(localizedString("审计信息"));
        for (int ruleY : {798, 780, 762, 42})
            drawHLine(QPointF(65, ruleY), QPointF(535, ruleY), 0.5, kBlack);
        for (int ruleX : {65, 535}) drawVLine(QPointF(ruleX, 798), QPointF(ruleX, 42), 0.5, kBlack);
        for (int ruleX : {160, 230, 330})
            drawVLine(QPointF(ruleX, 780), QPointF(ruleX, 42), 0.5, kBlack);
        drawText(localizedString("时间"), kBlack, 10, QPointF(68, 762));
        drawText(localizedString("用户名"), kBlack, 10, QPointF(163, 762));
        drawText(localizedString("操作"), kBlack, 10, QPointF(233, 762));
        drawText(localizedString("详情"), kBlack, 10, QPointF(333, 762));
        for (; k < list.size() && layout.rows[k].page == i; ++k) {
            const UserLog& item = list[k];
            const double y = layout.rows[k].y;
            drawHLine(QPointF(65, y), QPointF(535, y), 0.5, kBlack);
            if (item.createTime)
                drawText(UserDateFormat::format(*item.createTime), kBlack, 8, QPointF(68, y));
            drawEntryCell(item.username.value_or(QString()), kBlack, 163, y, kLogUserWidth);
            drawEntryCell(auditOperationName(item, operations), kBlack, 233, y, kLogOperationWidth);
            drawEntryCell(item.detail.value_or(QString()), kBlack, 333, y, kLogDetailWidth);
        }
        drawFooter(QStringLiteral("%1/%2").arg(page + i).arg(totalPage), fileName);
    }
}
