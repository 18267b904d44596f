// The PDF report, checked from the outside: the page plan, and whole reports written to a
// temporary file and read back with poppler's pdfinfo / pdftotext (poppler-utils).
#include "until/reports/PDFCreator.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "base/DateHelper.h"
#include "devices/usb/UsbDevice.h"
#include "model/Database.h"
#include "model/DeviceLog.h"
#include "support/FahrenheitTwoProbeLogger.h"
#include "support/SummaryTestLoggers.h"
#include "until/UserDateFormat.h"
#include "until/audit/Constants.h"
#include "until/audit/SignatureCheck.h"

namespace {

// A USB logger with plain capability answers and no transport behind it.
class ReportUsbLogger : public UsbDevice {
  public:
    QString name = QStringLiteral("Wexa477");
    bool humidity = true;
    QString deviceName() const override { return name; }
    bool hasHumidity() const override { return humidity; }
    int32_t deviceCapaticy() const override { return 32000; }
};

QDateTime at(int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), Qt::UTC);
}

DeviceDataRecordPtr reading(const QDateTime& date, std::optional<float> t,
                            std::optional<float> h = 50.0f, bool lowBattery = false) {
    auto r = std::make_shared<DeviceDataRecord>();
    r->date = date;
    r->Temperature = t;
    r->Humidity = h;
    r->isLowBattery = lowBattery;
    return r;
}

std::vector<DeviceDataRecordPtr> series(int count, const QDateTime& start = at(1, 8, 0)) {
    std::vector<DeviceDataRecordPtr> out;
    for (int i = 0; i < count; ++i) out.push_back(reading(start.addSecs(60 * i), 20.0f));
    return out;
}

std::shared_ptr<ReportUsbLogger> smallLogger() {
    auto logger = std::make_shared<ReportUsbLogger>();
    auto c = std::make_shared<DeviceConfig>();
    c->protolVer = 4;
    c->Serial = QStringLiteral("SN0001");
    c->FirmwareVer = 1.3f;
    c->TravelNum = QStringLiteral("T-42");
    c->TravelDesc = QStringLiteral("Cold chain");
    c->Interval = 60;
    c->TempUnits = 0;
    c->TimeZone = 8;
    c->TempAlarmType = 1;
    c->TempAlarmHigh3 = 300.0f;  // off
    c->TempAlarmHigh2 = 300.0f;
    c->TempAlarmHigh1 = 8.0f;
    c->TempAlarmLow1 = 2.0f;
    c->TempAlarmLow2 = 300.0f;
    c->HumiAlarmHigh = 80.0f;
    c->HumiAlarmLow = 20.0f;
    logger->setConfig(c);
    auto s = std::make_shared<DeviceStatistics>();
    s->MaxTemp = 9.5f;
    s->MinTemp = -100.0f;
    s->AvgTemp = 5.0f;
    s->MaxHumi = 888.8f;  // no value
    s->MinHumi = 40.0f;
    s->AvgHumi = 50.0f;
    s->MeanKineticTemp = 888.8f;
    s->TH1State = 1;
    logger->setStatistics(s);
    logger->setRecordList({reading(at(1, 8, 0), 5.0f), reading(at(1, 8, 1), -100.0f),
                           reading(at(1, 8, 2), 9.5f), reading(at(1, 8, 3), std::nullopt)});
    logger->setTagRecordList({reading(at(1, 8, 2), 9.5f)});
    return logger;
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool havePoppler() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

int pageCount(const QString& file) {
    const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
    const auto m = re.match(run(QStringLiteral("pdfinfo"), {file}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pageText(const QString& file, int page) {
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                QString::number(page), QStringLiteral("-layout"), file, QStringLiteral("-")});
}

// Words of one page with their boxes (top-left origin, as pdftotext reports them).
struct Word {
    QString text;
    double xMin, yMin, xMax, yMax;
};
std::vector<Word> pageWords(const QString& file, int page) {
    const QString html =
        run(QStringLiteral("pdftotext"),
            {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
             QStringLiteral("-l"), QString::number(page), file, QStringLiteral("-")});
    std::vector<Word> words;
    const QRegularExpression re(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                         m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}
std::optional<Word> findWord(const std::vector<Word>& words, const QString& text) {
    for (const Word& w : words)
        if (w.text == text) return w;
    return std::nullopt;
}

class PDFCreatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!havePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) not installed";
        ASSERT_TRUE(dir.isValid());
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

}  // namespace

TEST(PDFCreatorPlan, PageCounts) {
    const struct {
        int64_t readings, signatures, audits;
        int32_t r, s, a, t;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 1},     {1, 0, 0, 1, 0, 0, 2},     {426, 0, 0, 1, 0, 0, 2},
        {427, 0, 0, 2, 0, 0, 3},   {1000, 0, 0, 3, 0, 0, 4},  {0, 41, 3, 0, 2, 1, 4},
        {1000, 45, 0, 3, 2, 0, 6}, {852, 40, 40, 2, 1, 1, 5}, {100000, 0, 0, 235, 0, 0, 236},
    };
    for (const auto& c : cases) {
        const auto plan = PDFCreator::planPages(c.readings, c.signatures, c.audits);
        EXPECT_EQ(plan.records, c.r) << c.readings;
        EXPECT_EQ(plan.signatures, c.s) << c.signatures;
        EXPECT_EQ(plan.audits, c.a) << c.audits;
        EXPECT_EQ(plan.total, c.t) << c.readings << "/" << c.signatures << "/" << c.audits;
    }
    EXPECT_EQ(PDFCreator::formatDelay(-61), "0D 0H -1M -1S");
}

// Signature and audit rows start below the header row and grow downwards; one that no longer
// fits above the frame's bottom opens the next page.
TEST(PDFCreatorPlan, EntryRowsGrowDownwardsFromTheHeader) {
    using L = PDFCreator;
    const auto rows = [](std::vector<double> heights) { return L::layoutEntryRows(heights); };

    EXPECT_EQ(rows({}).pages, 0);

    // One-line rows: 40 fill a page exactly, the 40th standing on the frame's bottom.
    const auto full = rows(std::vector<double>(41, 7.5));
    EXPECT_EQ(full.pages, 2);
    EXPECT_DOUBLE_EQ(full.rows[0].y, 744);
    EXPECT_DOUBLE_EQ(full.rows[39].y, 42);
    EXPECT_EQ(full.rows[39].page, 0);
    EXPECT_EQ(full.rows[40].page, 1);
    EXPECT_DOUBLE_EQ(full.rows[40].y, 744);

    // A first row of three lines: its top is the header's rule, its rule lower than one line's,
    // and the rows after it move down with it (the 40th to the next page).
    std::vector<double> heights(40, 7.5);
    heights[0] = 23;
    const auto tall = rows(heights);
    EXPECT_DOUBLE_EQ(tall.rows[0].y + tall.rows[0].height, L::kEntryTableTop);
    EXPECT_GE(tall.rows[0].height, 23 + L::kEntryTextPadding);
    EXPECT_DOUBLE_EQ(tall.rows[1].y, tall.rows[0].y - 18);
    EXPECT_EQ(tall.pages, 2);
    EXPECT_EQ(tall.rows[38].page, 0);
    EXPECT_GE(tall.rows[38].y, L::kEntryTableBottom);
    EXPECT_EQ(tall.rows[39].page, 1);

    // A row taller than a page gets the page to itself, cut to it; the next row goes on.
    const auto huge = rows({7.5, 5000, 7.5});
    EXPECT_EQ(huge.pages, 3);
    EXPECT_EQ(huge.rows[1].page, 1);
    EXPECT_DOUBLE_EQ(huge.rows[1].y, L::kEntryTableBottom);
    EXPECT_EQ(huge.rows[2].page, 2);
    EXPECT_DOUBLE_EQ(huge.rows[2].y, 744);
}

TEST(PDFCreatorPlan, DrawingOutsideAnExportDoesNothing) {
    PDFCreator creator;
    creator.drawText(QStringLiteral("x"), 8, 10, 10);
    EXPECT_EQ(creator.drawText(QStringLiteral("x"), 530, 8, 140, 100), 0);
    EXPECT_EQ(creator.measureText(QStringLiteral("x"), 8, 100, 100), 0);
}

TEST_F(PDFCreatorTest, SmallReportHasSummaryRecordsAndFooters) {
    auto logger = smallLogger();
    const QString file = path(QStringLiteral("report.pdf"));
    PDFCreator creator;
    creator.setLanguageZh(true);
    ASSERT_TRUE(creator.exportPDF(file, *logger, QString(), *logger->readings()));

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
    EXPECT_EQ(pageCount(file), 2);

    const QString summary = pageText(file, 1);
    for (const char* key : {"数据报告", "设备信息", "SN0001", "V1.3", "Cold chain", "配置信息",
                            "标记时间", "统计信息", "1/2", "文件名:report.pdf"})
        EXPECT_TRUE(summary.contains(QString::fromUtf8(key))) << key;
    // The switched-off zones show their label alone; MKT and the humidity maximum have no value.
    EXPECT_TRUE(summary.contains(QStringLiteral("N/A")));
    // The narrow columns show the unit's symbol rather than its name.
    EXPECT_TRUE(summary.contains(QStringLiteral("9.5°C/N/A")));
    EXPECT_TRUE(summary.simplified().contains(QStringLiteral("高于1: 8.0°C")));
    EXPECT_FALSE(summary.contains(QStringLiteral("摄氏度")));
    EXPECT_FALSE(summary.contains(QStringLiteral("300.0")));

    const QString records = pageText(file, 2);
    EXPECT_TRUE(records.contains(QStringLiteral("2/2")));
    EXPECT_TRUE(records.contains(QStringLiteral("文件名:report.pdf")));
    EXPECT_TRUE(records.contains(QStringLiteral("NC")));    // -100.0
    EXPECT_TRUE(records.contains(QStringLiteral("故障")));  // no temperature, no battery flag
    EXPECT_FALSE(records.contains(QStringLiteral("-100.0")));
    const QString range =
        QStringLiteral("从%1至%2")
            .arg(UserDateFormat::format(at(1, 8, 0)), UserDateFormat::format(at(1, 8, 3)));
    EXPECT_TRUE(records.simplified().contains(range.simplified())) << records.toStdString();
}

// The serial logger's unit line prints the unit's full name; the report's font has no outline
// for "℃", so the name must reach the page with "°C" (it printed "摄氏度(  )").
TEST_F(PDFCreatorTest, SerialUnitNameIsPrintedWithTheDegreeSign) {
    auto logger = summarytest::comLogger();
    const QString file = path(QStringLiteral("serial.pdf"));
    PDFCreator creator;
    creator.setLanguageZh(true);
    ASSERT_TRUE(creator.exportPDF(file, *logger, QString(), *logger->readings()));
    const QString summary = pageText(file, 1);
    EXPECT_TRUE(summary.simplified().contains(QStringLiteral("温度单位: 摄氏度(°C)")))
        << summary.toStdString();
    EXPECT_FALSE(summary.contains(QChar(0x2103)));
}

// A two-probe serial logger set to Fahrenheit: the summary page prints the second probe's
// limits converted (77.0 and 35.6 °F), never its Celsius values under the °F unit.
TEST_F(PDFCreatorTest, SecondProbeLimitsArePrintedInTheReadingsUnit) {
    auto logger = fahrenheit_two_probe::logger();
    const QString file = path(QStringLiteral("f2p.pdf"));
    PDFCreator creator;
    creator.setLanguageZh(true);
    ASSERT_TRUE(creator.exportPDF(file, *logger, QString(), *logger->readings()));
    const QString summary = pageText(file, 1).simplified();
    EXPECT_TRUE(summary.contains(QStringLiteral("77.0"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("35.6"))) << summary.toStdString();
    EXPECT_FALSE(summary.contains(QStringLiteral("25.0°F"))) << summary.toStdString();
    EXPECT_FALSE(summary.contains(QStringLiteral(" 2.0°F"))) << summary.toStdString();
}

TEST_F(PDFCreatorTest, FrameAndRowPositions) {
    auto logger = smallLogger();
    for (bool zh : {true, false}) {
        const QString file = path(zh ? QStringLiteral("zh.pdf") : QStringLiteral("en.pdf"));
        PDFCreator creator;
        creator.setLanguageZh(zh);
        ASSERT_TRUE(creator.exportPDF(file, *logger, QString(), *logger->readings()));
        const auto words = pageWords(file, 2);
        const auto pageNumber = findWord(words, QStringLiteral("2/2"));
        ASSERT_TRUE(pageNumber);
        EXPECT_NEAR(pageNumber->xMin, 300, 1.5);
        EXPECT_NEAR(pageNumber->yMax, 842 - 15, 4);  // the line box's lower edge at y 15
        const auto name = findWord(words, QStringLiteral("文件名:zh.pdf"))
                              ? findWord(words, QStringLiteral("文件名:zh.pdf"))
                              : findWord(words, QStringLiteral("文件名:en.pdf"));
        ASSERT_TRUE(name);
        EXPECT_NEAR(name->xMin, zh ? 392 : 378, 1.5);
        // The second reading of the page (-100.0) stands in group 0, row 1: x 67 + 38, y 747.
        const auto nc = findWord(words, QStringLiteral("NC"));
        ASSERT_TRUE(nc);
        EXPECT_NEAR(nc->xMin, 105, 1.5);
        EXPECT_NEAR(nc->yMax, 842 - 747, 3);
        // A missing value is printed 4 points further right.
        const auto fault = findWord(words, QStringLiteral("故障"));
        ASSERT_TRUE(fault);
        EXPECT_NEAR(fault->xMin, 109, 1.5);
    }
}

TEST_F(PDFCreatorTest, RecordPagesSplitAt426AndShowTheirOwnRange) {
    auto logger = smallLogger();
    logger->setTagRecordList({});
    const auto list = series(427);
    const QString file = path(QStringLiteral("long.pdf"));
    PDFCreator creator;
    ASSERT_TRUE(creator.exportPDF(file, *logger, QString(), ReadingStore::fromRecords(list)));
    EXPECT_EQ(pageCount(file), 3);
    const QString last = pageText(file, 3).simplified();
    const QString only = UserDateFormat::format(*list.back()->date);
    EXPECT_TRUE(last.contains(QStringLiteral("从%1至%1").arg(only).simplified()));
    EXPECT_TRUE(last.contains(QStringLiteral("3/3")));
    // The 426th reading of page 2 ends group 5 at x 457, y 57; the 72nd tops group 1.
    const auto words = pageWords(file, 2);
    const QString lastTime = DateHelper::formatTime(*list[425]->date);
    const QString time72 = DateHelper::formatTime(*list[71]->date);
    bool foundLast = false, found72 = false;
    for (const Word& w : words) {
        if (w.text == lastTime && std::abs(w.xMin - 457) < 1.5 && std::abs(w.yMax - (842 - 57)) < 3)
            foundLast = true;
        if (w.text == time72 && std::abs(w.xMin - 145) < 1.5 && std::abs(w.yMax - (842 - 757)) < 3)
            found72 = true;
    }
    EXPECT_TRUE(foundLast);
    EXPECT_TRUE(found72);
}

TEST_F(PDFCreatorTest, NoReadingsGiveTheSummaryAlone) {
    auto logger = smallLogger();
    const QString file = path(QStringLiteral("none.pdf"));
    PDFCreator creator;
    ASSERT_TRUE(creator.exportPDF(file, *logger, QString(), {}));
    EXPECT_EQ(pageCount(file), 1);
    const QString text = pageText(file, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("1/1")));
    EXPECT_TRUE(text.contains(UserDateFormat::format(at(1, 8, 0))));  // built from the whole read
}

TEST_F(PDFCreatorTest, SignatureAndAuditPagesFollowTheRecords) {
    auto logger = smallLogger();
    std::vector<DeviceLabel> signatures;
    for (int i = 0; i < 41; ++i) {
        DeviceLabel l;
        l.username = QStringLiteral("user%1").arg(i + 1);
        l.name = i == 40 ? std::nullopt : std::optional<QString>(QStringLiteral("Full Name"));
        l.label = QStringLiteral("批准");
        l.createTime = at(2, 9, 0);
        signatures.push_back(l);
    }
    std::vector<UserLog> audit;
    for (int i = 0; i < 3; ++i) {
        UserLog e;
        e.createTime = at(2, 10, i);
        e.username = QStringLiteral("admin");
        e.opttype = 25;
        e.detail = QStringLiteral("detail-%1").arg(i);
        audit.push_back(e);
    }
    const QString file = path(QStringLiteral("fda.pdf"));
    PDFCreator creator;
    ASSERT_TRUE(creator.writeReport(file, *logger, QString(), {}, signatures, audit, at(3, 12, 0)));
    EXPECT_EQ(pageCount(file), 4);

    const QString sign1 = pageText(file, 2);
    EXPECT_TRUE(sign1.contains(QStringLiteral("签名信息")));
    EXPECT_TRUE(sign1.contains(QStringLiteral("user40")));
    EXPECT_TRUE(sign1.contains(QStringLiteral("2/4")));
    EXPECT_TRUE(sign1.contains(UserDateFormat::format(at(2, 9, 0))));
    const QString sign2 = pageText(file, 3);
    EXPECT_TRUE(sign2.contains(QStringLiteral("user41")));
    EXPECT_FALSE(sign2.contains(QStringLiteral("Full Name")));
    EXPECT_TRUE(sign2.contains(QStringLiteral("3/4")));
    const auto row41 = findWord(pageWords(file, 3), QStringLiteral("41"));
    ASSERT_TRUE(row41);
    EXPECT_NEAR(row41->yMax, 842 - 744, 3);

    const QString log = pageText(file, 4);
    EXPECT_TRUE(log.contains(QStringLiteral("审计信息")));
    EXPECT_TRUE(log.contains(QStringLiteral("detail-2")));
    EXPECT_TRUE(log.contains(UserDateFormat::format(at(2, 10, 1))));
    EXPECT_TRUE(log.contains(QStringLiteral("4/4")));
    EXPECT_TRUE(log.contains(QStringLiteral("文件创建于:") + UserDateFormat::format(at(3, 12, 0))));
}

// The trail's head entry, first on the audit page, wraps to three lines: it stays below the
// header row, the next entry below it, and the page count follows the rows that moved down.
TEST_F(PDFCreatorTest, WrappedAuditRowGrowsBelowTheHeader) {
    auto logger = smallLogger();
    std::vector<UserLog> audit;
    for (int i = 0; i < 40; ++i) {
        UserLog e;
        e.createTime = at(2, 10, i);
        e.username = QStringLiteral("admin");
        e.opttype = 25;
        e.detail = QStringLiteral("entry-%1").arg(i + 1);
        audit.push_back(e);
    }
    audit[0].detail = QStringLiteral(
        "Headfirst trail head sha256 9f2c4e7a1b3d5f60 chained over every entry of this run up "
        "to now and kept in the anchor file beside the database for later comparison Tailword");
    const QString file = path(QStringLiteral("audit.pdf"));
    PDFCreator creator;
    ASSERT_TRUE(creator.writeReport(file, *logger, QString(), {}, {}, audit, at(3, 12, 0)));
    ASSERT_EQ(pageCount(file), 3);  // summary and two audit pages: the 40th row moved on

    const std::vector<Word> words = pageWords(file, 2);
    const auto header = findWord(words, QStringLiteral("详情"));
    const auto first = findWord(words, QStringLiteral("Headfirst"));
    const auto last = findWord(words, QStringLiteral("Tailword"));
    const auto next = findWord(words, QStringLiteral("entry-2"));
    ASSERT_TRUE(header && first && last && next);
    EXPECT_GT(last->yMin, first->yMax - 0.5);  // really more than one line
    // Top-left origin: the header row's lower rule is at 842 - 762.
    EXPECT_GE(first->yMin, 842 - 762 - 0.5) << "the wrapped row reaches into the header row";
    EXPECT_GT(first->yMin, header->yMax);
    EXPECT_GT(next->yMin, last->yMax);
    EXPECT_TRUE(pageText(file, 2).contains(QStringLiteral("2/3")));
    const QString second = pageText(file, 3);
    EXPECT_TRUE(second.contains(QStringLiteral("entry-40")));
    EXPECT_TRUE(second.contains(QStringLiteral("3/3")));

    // Details of two lines still fit the one-line row: 40 of them fill one page.
    for (UserLog& e : audit)
        e.detail = QStringLiteral(
            "Two lines of detail: the export of the read SN0001 to a "
            "workbook file named after the logger");
    const QString twoLines = path(QStringLiteral("two-lines.pdf"));
    ASSERT_TRUE(creator.writeReport(twoLines, *logger, QString(), {}, {}, audit, at(3, 12, 0)));
    EXPECT_EQ(pageCount(twoLines), 2);
    const std::vector<Word> page = pageWords(twoLines, 2);
    const auto firstLine = findWord(page, QStringLiteral("Two"));
    const auto secondLine = findWord(page, QStringLiteral("logger"));
    ASSERT_TRUE(firstLine && secondLine);
    EXPECT_GT(secondLine->yMin, firstLine->yMax - 0.5);
}

TEST_F(PDFCreatorTest, LongTripDescriptionPushesLaterBlocksDown) {
    const auto headingTop = [this](const QString& desc, const QString& name) {
        auto logger = smallLogger();
        logger->config()->TravelDesc = desc;
        const QString file = path(name);
        PDFCreator creator;
        EXPECT_TRUE(creator.exportPDF(file, *logger, QString(), {}));
        const auto words = pageWords(file, 1);
        const auto heading = findWord(words, QStringLiteral("配置信息"));
        return heading ? heading->yMin : -1.0;
    };
    const double oneLine = headingTop(QStringLiteral("short"), QStringLiteral("a.pdf"));
    const double threeLines =
        headingTop(QString(QStringLiteral("word ")).repeated(45), QStringLiteral("b.pdf"));
    ASSERT_GT(oneLine, 0);
    // Two more lines of size 8 text: about 2 x 10 points further down the page.
    EXPECT_GT(threeLines - oneLine, 15);
    EXPECT_LT(threeLines - oneLine, 30);
}

TEST_F(PDFCreatorTest, ChartPictureIsEmbeddedWhenReadable) {
    auto logger = smallLogger();
    QImage chart(960, 600, QImage::Format_RGB32);
    chart.fill(QColor(200, 220, 255));
    const QString picture = path(QStringLiteral("temp.dat"));  // the content tells the format
    ASSERT_TRUE(chart.save(picture, "JPG"));
    const auto hasImage = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("/Subtype /Image");
    };
    PDFCreator creator;
    ASSERT_TRUE(creator.exportPDF(path(QStringLiteral("img.pdf")), *logger, picture, {}));
    EXPECT_TRUE(hasImage(path(QStringLiteral("img.pdf"))));
    PDFCreator other;
    ASSERT_TRUE(other.exportPDF(path(QStringLiteral("noimg.pdf")), *logger,
                                path(QStringLiteral("missing.jpg")), {}));
    EXPECT_FALSE(hasImage(path(QStringLiteral("noimg.pdf"))));
}

TEST_F(PDFCreatorTest, UnwritablePathAnswersNo) {
    auto logger = smallLogger();
    PDFCreator creator;
    EXPECT_FALSE(creator.exportPDF(path(QStringLiteral("no/such/dir/r.pdf")), *logger, QString(),
                                   *logger->readings()));
    EXPECT_FALSE(creator.exportPDF(dir.path(), *logger, QString(), *logger->readings()));
    // The same writer still works afterwards.
    EXPECT_TRUE(
        creator.exportPDF(path(QStringLiteral("ok.pdf")), *logger, QString(), *logger->readings()));
}

TEST_F(PDFCreatorTest, ComplianceModeAddsTheReadsSignaturesAndThisRunsAudit) {
    Database& db = Database::sharedInstance();
    ASSERT_TRUE(db.open(path(QStringLiteral("database.db"))));
    auto logger = smallLogger();
    logger->setLogid(QStringLiteral("LOG-1"));
    for (const char* logid : {"LOG-1", "LOG-1", "OTHER"}) {
        DeviceLabel l;
        l.logid = QString::fromLatin1(logid);
        l.username = QStringLiteral("signer-") + QString::fromLatin1(logid);
        l.label = QStringLiteral("批准");
        l.createTime = at(2, 9, 0);
        ASSERT_TRUE(db.insertAndWait(l));
    }
    for (const QString& loginid : {Constants::getInstance().loginid(), QStringLiteral("old-run")}) {
        UserLog e;
        e.createTime = at(2, 10, 0);
        e.opttype = 25;
        e.detail = QStringLiteral("detail of ") + loginid;
        e.loginid = loginid;
        ASSERT_TRUE(db.insertAndWait(e));
    }

    const QString off = path(QStringLiteral("off.pdf"));
    PDFCreator creator;
    ASSERT_TRUE(creator.exportPDF(off, *logger, QString(), *logger->readings()));
    EXPECT_EQ(pageCount(off), 2);  // without "fda": summary and one record page

    QSettings().setValue(QStringLiteral("fda"), true);
    const QString on = path(QStringLiteral("on.pdf"));
    PDFCreator other;
    const bool written = other.exportPDF(on, *logger, QString(), *logger->readings());
    QSettings().remove(QStringLiteral("fda"));
    db.close();
    ASSERT_TRUE(written);
    ASSERT_EQ(pageCount(on), 4);
    const QString sign = pageText(on, 3);
    EXPECT_TRUE(sign.contains(QStringLiteral("signer-LOG-1")));
    EXPECT_FALSE(sign.contains(QStringLiteral("signer-OTHER")));
    EXPECT_TRUE(sign.contains(QStringLiteral("3/4")));
    const QString log = pageText(on, 4);
    EXPECT_TRUE(log.contains(QStringLiteral("detail of ") + Constants::getInstance().loginid()));
    EXPECT_FALSE(log.contains(QStringLiteral("old-run")));
}

// Each signature on the report says whether it still fits its read, in the signature view's
// words: bound to the read as stored now, bound to readings that were changed since, from a
// version without digests; an opened archive prints only its own signatures, as imported, even
// when it claims the id of a stored read.
TEST_F(PDFCreatorTest, SignaturesAreMarkedAsTheSignatureViewMarksThem) {
    Database& db = Database::sharedInstance();
    ASSERT_TRUE(db.open(path(QStringLiteral("marks.db"))));
    DeviceLog read;
    read.logid = QStringLiteral("LOG-2");
    read.data = QByteArrayLiteral("readings as stored now");
    ASSERT_TRUE(db.insertAndWait(read));
    const struct {
        const char* user;
        std::optional<QString> digest;
        const char* mark;
    } stored[] = {
        {"signer-ok", SignatureCheck::digest(read.data), "已验证"},
        {"signer-changed", SignatureCheck::digest("readings as signed"), "数据与签名不符"},
        {"signer-legacy", std::nullopt, "未绑定数据摘要"},
    };
    for (const auto& c : stored) {
        DeviceLabel l;
        l.logid = read.logid;
        l.username = QString::fromLatin1(c.user);
        l.label = QStringLiteral("批准");
        l.createTime = at(2, 9, 0);
        l.digest = c.digest;
        ASSERT_TRUE(db.insertAndWait(l));
    }
    auto logger = smallLogger();
    logger->setLogid(QStringLiteral("LOG-2"));
    auto forged = smallLogger();
    forged->setLogid(QStringLiteral("LOG-2"));
    auto claimed = std::make_shared<DeviceLabelModel>();
    claimed->username = QStringLiteral("signer-imported");
    claimed->label = QStringLiteral("批准");
    claimed->createTime = at(2, 9, 30);
    forged->setDeviceLabel({claimed});

    QSettings().setValue(QStringLiteral("fda"), true);
    const QString ownFile = path(QStringLiteral("own.pdf"));
    const QString forgedFile = path(QStringLiteral("forged.pdf"));
    const bool written = PDFCreator().exportPDF(ownFile, *logger, QString(), {}) &&
                         PDFCreator().exportPDF(forgedFile, *forged, QString(), {});
    QSettings().remove(QStringLiteral("fda"));
    db.close();
    ASSERT_TRUE(written);

    // The row of `user` on the signature page (page 2: no readings were printed).
    const auto rowOf = [](const QString& text, const QString& user) {
        for (const QString& line : text.split(u'\n'))
            if (line.contains(user)) return line;
        return QString();
    };
    const QString own = pageText(ownFile, 2);
    EXPECT_TRUE(own.contains(QStringLiteral("校验")));
    for (const auto& c : stored) {
        SCOPED_TRACE(c.user);
        EXPECT_TRUE(rowOf(own, QString::fromLatin1(c.user)).contains(QString::fromUtf8(c.mark)));
    }
    const QString imported = pageText(forgedFile, 2);
    EXPECT_TRUE(rowOf(imported, QStringLiteral("signer-imported"))
                    .contains(QStringLiteral("已导入,未在此验证")));
    EXPECT_FALSE(imported.contains(QStringLiteral("signer-ok")));
    EXPECT_FALSE(imported.contains(QStringLiteral("已验证")));

    // The signing time stays inside its column, left of the marks.
    const std::vector<Word> words = pageWords(ownFile, 2);
    const std::optional<Word> mark = findWord(words, QStringLiteral("数据与签名不符"));
    ASSERT_TRUE(mark);
    EXPECT_GE(mark->xMin, 435);
    for (const Word& w : words) {
        if (std::abs(w.yMax - mark->yMax) < 3 && w.xMin > 345 && w.xMin < 435) {
            EXPECT_LE(w.xMax, 435) << w.text.toStdString();
        }
    }
}

// A report long enough to be drawn by several threads must read exactly like the one drawn by
// one: the same pages in the same order, each numbered for the whole file, the record runs
// joined at their seams, the signature and audit pages last, every font embedded with its text
// map (Chinese text extractable from every thread's pages).
TEST_F(PDFCreatorTest, ReportDrawnBySeveralThreadsReadsLikeOneDrawnByOne) {
    auto logger = smallLogger();
    logger->setTagRecordList({});
    // 3m + 1 record pages (m, the fewest a thread is given): with three threads, runs of m, m
    // and m + 1 pages; the last page half full.
    const int m = PDFCreator::kMinPagesPerWorker;
    const int records = 3 * m + 1;
    const int readings = 3 * m * PDFCreator::kReadingsPerPage + 200;
    std::vector<DeviceDataRecordPtr> list = series(readings, at(1, 0, 0));
    // "故障" on the first page of the second run (page m + 2).
    const int faulty = m * PDFCreator::kReadingsPerPage + 3;
    list[size_t(faulty)] = reading(list[size_t(faulty)]->date.value(), std::nullopt);
    std::vector<DeviceLabel> signatures(41);
    for (size_t i = 0; i < signatures.size(); ++i)
        signatures[i].username = QStringLiteral("user%1").arg(i + 1);
    std::vector<UserLog> audit(1);
    audit[0].detail = QStringLiteral("detail-1");
    const int total = 1 + records + 2 + 1;

    const auto write = [&](const QString& folder, int workers) {
        EXPECT_TRUE(QDir(dir.path()).mkpath(folder));
        const QString file = path(folder + QStringLiteral("/long.pdf"));
        PDFCreator creator;
        creator.setWorkerCount(workers);
        EXPECT_TRUE(creator.writeReport(file, *logger, QString(), ReadingStore::fromRecords(list),
                                        signatures, audit, at(3, 12, 0)));
        return file;
    };
    const QString joined = write(QStringLiteral("three"), 3);
    const QString single = write(QStringLiteral("one"), 1);
    ASSERT_EQ(pageCount(joined), total);

    // The pages around each seam, and the first and last ones (0-based; reading the text of
    // every page of so long a file would take most of the test's time).
    QStringList joinedPages, singlePages;
    for (int p = 0; p < total; ++p) {
        const bool checked =
            p < 3 || std::abs(p - m) <= 2 || std::abs(p - 2 * m) <= 2 || p >= records - 1;
        joinedPages << (checked ? pageText(joined, p + 1) : QString());
        singlePages << (checked ? pageText(single, p + 1) : QString());
        if (!checked) continue;
        EXPECT_EQ(joinedPages[p], singlePages[p]) << "page " << p + 1;
        EXPECT_TRUE(joinedPages[p].contains(QStringLiteral("%1/%2").arg(p + 1).arg(total)))
            << "page " << p + 1;
    }
    // The seams between the runs: each record page shows its own readings' range.
    for (int page : {2, m + 1, m + 2, 2 * m + 1, 2 * m + 2, records + 1}) {
        const int first = (page - 2) * PDFCreator::kReadingsPerPage;
        const int last = std::min(readings, first + PDFCreator::kReadingsPerPage) - 1;
        const QString range = QStringLiteral("从%1至%2")
                                  .arg(UserDateFormat::format(*list[first]->date),
                                       UserDateFormat::format(*list[last]->date));
        EXPECT_TRUE(joinedPages[page - 1].simplified().contains(range.simplified()))
            << "page " << page;
    }
    EXPECT_TRUE(joinedPages[m + 1].contains(QStringLiteral("故障")));
    // In the order the page draws its text (what a viewer copies), each reading's cells stay
    // together although its temperature is red and its time and humidity black.
    const QString drawn =
        run(QStringLiteral("pdftotext"),
            {QStringLiteral("-raw"), QStringLiteral("-f"), QString::number(m + 2),
             QStringLiteral("-l"), QString::number(m + 2), joined, QStringLiteral("-")});
    const int second = m * PDFCreator::kReadingsPerPage + 1;
    EXPECT_TRUE(drawn.contains(DateHelper::formatTime(*list[second]->date) +
                               QStringLiteral(" 20.0 50.0\n")))
        << drawn.left(400).toStdString();
    EXPECT_TRUE(joinedPages[total - 3].contains(QStringLiteral("签名信息")));
    EXPECT_TRUE(joinedPages[total - 2].contains(QStringLiteral("user41")));
    EXPECT_TRUE(joinedPages[total - 1].contains(QStringLiteral("detail-1")));

    // pdffonts: "name type encoding emb sub uni object ID", one line per font.
    const auto fontsOf = [](const QString& file) {
        QStringList lines;
        for (const QString& line :
             run(QStringLiteral("pdffonts"), {file}).split(QLatin1Char('\n')).mid(2)) {
            if (line.simplified().split(QLatin1Char(' ')).size() >= 7) lines << line;
        }
        return lines;
    };
    const QStringList fonts = fontsOf(joined);
    for (const QString& line : fonts) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        EXPECT_EQ(f[f.size() - 5], QStringLiteral("yes")) << line.toStdString();  // embedded
        EXPECT_EQ(f[f.size() - 3], QStringLiteral("yes")) << line.toStdString();  // text map
    }
    // The threads' documents share one font program: the joined file embeds as many as the
    // file drawn by one thread, not one per thread.
    ASSERT_FALSE(fonts.isEmpty());
    EXPECT_EQ(fonts.size(), fontsOf(single).size()) << fonts.join(QLatin1Char('\n')).toStdString();
    QFile file(joined);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("/FontFile2"), fontsOf(single).size());
}

TEST_F(PDFCreatorTest, LongReportToAnUnwritablePathAnswersNo) {
    auto logger = smallLogger();
    PDFCreator creator;
    creator.setWorkerCount(4);
    const ReadingStore list = ReadingStore::fromRecords(
        series(2 * PDFCreator::kMinPagesPerWorker * PDFCreator::kReadingsPerPage));
    EXPECT_FALSE(
        creator.exportPDF(path(QStringLiteral("no/such/dir/r.pdf")), *logger, QString(), list));
    EXPECT_FALSE(creator.exportPDF(dir.path(), *logger, QString(), list));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("no/such/dir/r.pdf"))));
}

namespace {

// How many show-text operations the document's (compressed) content streams hold.
int showTextCount(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray pdf = f.readAll();
    int count = 0;
    for (qsizetype at = pdf.indexOf("stream\n"); at >= 0; at = pdf.indexOf("stream\n", at)) {
        const qsizetype object = pdf.lastIndexOf(" obj", at);
        at += 7;
        const qsizetype end = pdf.indexOf("endstream", at);
        if (end < 0) break;
        if (object < 0 || !pdf.mid(object, at - object).contains("/FlateDecode")) {
            at = end + 9;  // past "endstream"
            continue;
        }
        // qUncompress wants the length first: a generous guess (page content packs well).
        QByteArray packed(4, '\0');
        const quint32 guess = quint32(end - at) * 100 + 4096;
        for (int i = 0; i < 4; ++i) packed[i] = char(guess >> (24 - 8 * i));
        packed += pdf.mid(at, end - at);
        count += int(qUncompress(packed).count(" Tj\n"));
        at = end + 9;  // past "endstream"
    }
    return count;
}

}  // namespace

TEST_F(PDFCreatorTest, CellsSetIntoThePagesReadAndStandAsThePaintersCells) {
    auto logger = smallLogger();
    // Three record pages from 22:00 on, over midnight, with every kind of cell: low (blue), high
    // (red) and plain values, a disconnected probe, a missing reading, a low battery, a missing
    // humidity and a tagged reading (green).
    std::vector<DeviceDataRecordPtr> list =
        series(2 * PDFCreator::kReadingsPerPage + 100, at(1, 22, 0));
    for (size_t i = 0; i < list.size(); ++i) {
        list[i]->Temperature = float(int(i % 130) - 20) / 10.0f;
        list[i]->Humidity = float(i % 1000) / 10.0f;
    }
    list[5]->Temperature = -100.0f;
    list[6]->Temperature = std::nullopt;
    list[7] = reading(*list[7]->date, std::nullopt, std::nullopt, true);
    list[8]->Humidity = std::nullopt;
    logger->setTagRecordList({reading(*list[9]->date, 1.0f)});

    const auto write = [&](const QString& folder, bool direct) {
        EXPECT_TRUE(QDir(dir.path()).mkpath(folder));
        const QString file = path(folder + QStringLiteral("/cells.pdf"));
        PDFCreator creator;
        creator.setWorkerCount(1);
        creator.setTableTextDirect(direct);
        EXPECT_TRUE(creator.writeReport(file, *logger, QString(), ReadingStore::fromRecords(list),
                                        {}, {}, at(3, 12, 0)));
        return file;
    };
    const QString direct = write(QStringLiteral("direct"), true);
    const QString painted = write(QStringLiteral("painted"), false);
    ASSERT_EQ(pageCount(direct), 4);
    const auto layout = [](const QString& file) {
        return run(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), file, QStringLiteral("-")});
    };
    EXPECT_EQ(layout(direct), layout(painted));
    const QString firstPage = pageText(direct, 2);
    for (const char* shown : {"NC", "故障", "-2.0", "10.9"})
        EXPECT_TRUE(firstPage.contains(QString::fromUtf8(shown))) << shown;

    // The same words in the same places: every cell starts where the painter put it; its end
    // may differ by the rounding of the font's widths.
    for (int page = 2; page <= 4; ++page) {
        std::vector<Word> a = pageWords(direct, page);
        std::vector<Word> b = pageWords(painted, page);
        ASSERT_EQ(a.size(), b.size()) << "page " << page;
        // By line and place, to a tenth of a point (the two differ in the last decimals).
        const auto order = [](const Word& l, const Word& r) {
            return std::make_tuple(std::lround(l.yMax * 10), std::lround(l.xMin * 10), l.text) <
                   std::make_tuple(std::lround(r.yMax * 10), std::lround(r.xMin * 10), r.text);
        };
        std::sort(a.begin(), a.end(), order);
        std::sort(b.begin(), b.end(), order);
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].text, b[i].text) << "page " << page << " word " << i;
            EXPECT_NEAR(a[i].xMin, b[i].xMin, 0.01) << a[i].text.toStdString();
            EXPECT_NEAR(a[i].yMin, b[i].yMin, 0.01) << a[i].text.toStdString();
            EXPECT_NEAR(a[i].yMax, b[i].yMax, 0.01) << a[i].text.toStdString();
            EXPECT_NEAR(a[i].xMax, b[i].xMax, 0.25) << a[i].text.toStdString();
        }
    }
    // One show-text operation a cell instead of one a glyph.
    const int directOps = showTextCount(direct);
    const int paintedOps = showTextCount(painted);
    EXPECT_GT(directOps, 3 * 426);
    EXPECT_LT(directOps * 3, paintedOps) << directOps << " vs " << paintedOps;
}
