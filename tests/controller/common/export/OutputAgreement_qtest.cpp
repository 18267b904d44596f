// Every output of a read agrees with every other: the same numbers in the same unit with the same
// alarm state. Each fixture (USB loggers in °C and °F, a serial logger in °F, a two-probe serial
// logger in °F with limits on both probes, a logger without limits, a logger reporting probe
// faults, and a several-logger set of them all) is rendered through every output: the readings
// table, the chart's series, the PDF report (its text layer through pdftotext, its colours from
// the page drawn by pdftoppm), the single-logger and the several-logger workbook (the xlsx file's
// cells and font colours), the live summary, the saved summary and the History row. What each
// shows is read back and compared with the readings table (readings) and the saved summary
// (statistics); where an output legitimately shows a thing otherwise, the table kOutputs says so.
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <map>

#include "controller/com/ComSummaryContent.h"
#include "controller/common/chart/PlotSeriesBuilder.h"
#include "controller/common/chart/PlotState.h"
#include "controller/common/history/DatabaseSelectorRules.h"
#include "controller/common/history/DatabaseSelectorTableModel.h"
#include "controller/common/history/SavedReads.h"
#include "controller/common/summary/MultiOverviewController.h"
#include "controller/common/summary/MultiSummaryContent.h"
#include "controller/common/tables/RecordTableModel.h"
#include "controller/usb/UsbSummaryContent.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceDict.h"
#include "devices/DeviceStatistics.h"
#include "devices/ShownValues.h"
#include "devices/com/ComModels.h"
#include "devices/usb/UsbModels.h"
#include "model/Database.h"
#include "support/SummaryTestLoggers.h"
#ifndef Q_MOC_RUN  // its raw Python text is no C++ to the meta-object compiler
#include "support/XlsxPython.h"
#endif
#include "base/StringHelper.h"
#include "until/reports/ExcelCreator.h"
#include "until/reports/PDFCreator.h"

using summarytest::at;
using Alarm = ShownValues::Alarm;

namespace {

// ---- what an output shows, as read back ----

enum class Kind { Value, NotConnected, Fault, Gap };

// One reading as an output shows it. The default is a gap with no text and no alarm, and that
// default is what a resized or pre-sized vector holds wherever an output yields nothing for a
// reading.
struct Cell {
    Kind kind = Kind::Gap;
    QString text;  // the number as printed, for a value
    Alarm alarm = Alarm::None;
};

// Both channels are indexed by reading position, so the n-th cell of any output is compared with
// the n-th cell of the readings table.
struct Readings {
    std::vector<Cell> first;
    std::vector<Cell> second;  // empty for a logger without a second channel
};

// An absent value means the statistic is not available. That covers "N/A", a blank, or any text
// parseStat cannot read as a number. The unit is always passed through normalUnit, so outputs
// spelling a unit differently still compare equal.
struct Stat {
    std::optional<double> value;
    QString unit;
};

// Keys: "max1", "min1", "avg1" (first probe), "max2", "min2", "avg2" (second channel), "mkt".
using Stats = std::map<QString, Stat>;

// The outputs and where they legitimately differ from the readings table and the saved summary.
struct Output {
    // Used only in failure messages, so a mismatch names the output it came from.
    const char* name;
    bool nonValuesAreGaps;  // "NC" and "故障" are gaps in a line, not texts
    bool coloured;          // readings carry their alarm colour
    bool blankForNA;        // a statistic that is not available is blank rather than "N/A"
    bool averages;          // shows the averages and the mean kinetic temperature
};
// The readings table is the reference for readings, so its flags are the strict ones: it shows
// "NC" and faults as texts, it colours readings, and it shows averages.
constexpr Output kTable{"readings table", false, true, false, true};
constexpr Output kChart{"chart", true, true, false, true};
constexpr Output kPdf{"PDF report", false, true, false, true};
constexpr Output kWorkbook{"single-logger workbook", false, true, false, true};
// This is the only output with coloured false. compareReadings clears the alarm of every expected
// cell for it, and fromMultiWorkbook reads no colours and gives every cell Alarm::None.
constexpr Output kMultiWorkbook{"several-logger workbook", false, false, false, true};
constexpr Output kLive{"live summary", false, true, false, true};
constexpr Output kSaved{"saved summary", false, true, false, true};
// averages is false, so compareStats skips avg1, avg2, avg... and mkt for the History row.
// fromHistory reads only maxima and minima.
constexpr Output kHistory{"History row", false, true, true, false};
// A humidity minimum below 1 %RH is stored as none in the History row (the row keeps 0 for "no
// value"): the History row shows it blank.
constexpr double kHistoryHumidityFloor = 1.0;
// Where the table above is not enough:
// - the live summary prints its values without a unit sign; its unit stands in its own field
//   ("温度单位") and a humidity is in %RH: the unit compared is that one;
// - the History row prints its unit in its own column, the same way.

QString normalUnit(const QString& unit) {
    // Trims the text and maps it through ShownValues::symbolOf. It then turns the one-character
    // Celsius and Fahrenheit signs (U+2103, U+2109) into the two-character "°C" and "°F", so "℃"
    // from one output equals "°C" from another.
    QString u = ShownValues::symbolOf(unit.trimmed());
    u.replace(QChar(0x2103), QStringLiteral("°C"));
    u.replace(QChar(0x2109), QStringLiteral("°F"));
    return u;
}

// "21.1 °C" gives 21.1 and "°C"; "-18.4°F" gives -18.4 and "°F"; "N/A" or "" fails the match and
// gives a Stat with no value and an empty unit. A non-null unitOfItsOwn replaces whatever follows
// the number, for outputs that print the unit in a field of its own; only a null QString falls
// back to the text's tail.
Stat parseStat(const QString& text, const QString& unitOfItsOwn = QString()) {
    static const QRegularExpression number(QStringLiteral(R"(^(-?\d+(?:\.\d+)?)\s*(.*)$)"));
    const auto m = number.match(text.trimmed());
    if (!m.hasMatch()) return {};
    const QString unit = unitOfItsOwn.isNull() ? m.captured(2) : unitOfItsOwn;
    return {m.captured(1).toDouble(), normalUnit(unit)};
}

// Only the exact localized "NC" and fault texts become non-values, and they drop any colour, so a
// coloured "NC" equals an uncoloured one. Every other text becomes a Value, including an empty
// string: an empty cell is a Value with empty text, not a Gap.
Cell cellOfText(const QString& text, Alarm alarm) {
    if (text == localizedString("NC")) return {Kind::NotConnected, {}, Alarm::None};
    if (text == localizedString("故障")) return {Kind::Fault, {}, Alarm::None};
    return {Kind::Value, text, alarm};
}

// Used only by describe for failure messages. A Gap falls out of the switch to the final return.
QString kindName(Kind kind) {
    switch (kind) {
        case Kind::Value:
            return QStringLiteral("value");
        case Kind::NotConnected:
            return QStringLiteral("NC");
        case Kind::Fault:
            return QStringLiteral("fault");
        case Kind::Gap:
            break;
    }
    return QStringLiteral("gap");
}

// A reading at a high limit prints, for example, as "value 30.5" followed by the alarm's integer
// enum value.
QString describe(const Cell& c) {
    return kindName(c.kind) + QLatin1Char(' ') + c.text + QLatin1Char(' ') +
           QString::number(int(c.alarm));
}

// Waits up to 60 s. A timeout, a failed start or a non-zero exit code all give an empty string.
// Callers then parse no words and no statistics, and the comparisons report mismatches.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Converts a zero-based column to spreadsheet letters in bijective base 26. Column 0 gives "A" and
// column 25 gives "Z". For column 26, c starts at 27: (27-1)%26 gives "A", then c becomes
// (27-1)/26 = 1, which prepends another "A", giving "AA".
QString columnLetters(int column) {
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26) letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters;
}

// Only the last six hex digits are compared, so a leading alpha byte in an ARGB string does not
// matter. Pure red is High and pure blue is Low; anything else, including an empty string, is
// None.
Alarm alarmOfRgb(const QString& rgb) {
    if (rgb.endsWith(QLatin1String("FF0000"), Qt::CaseInsensitive)) return Alarm::High;
    if (rgb.endsWith(QLatin1String("0000FF"), Qt::CaseInsensitive)) return Alarm::Low;
    return Alarm::None;
}

// ---- the fixtures ----

DeviceDataRecordPtr reading(int minute, std::optional<float> t, std::optional<float> h,
                            bool lowBattery = false) {
    // All readings fall on one day, one minute apart from 10:00. The minute passed is also the
    // reading's index in its fixture's list.
    auto r = summarytest::reading(at(2026, 3, 1, 10, minute), t, h);
    r->isLowBattery = lowBattery;
    return r;
}

// The name picks the fixture's own checks in checkWhatTheFixtureIsAbout and prefixes every failure
// message.
struct Fixture {
    QString name;
    DevicePtr device;
};

// These values are the logger's own summary as stored, passed unconverted. RecordCount is filled
// in later by logger() from the readings list.
std::shared_ptr<DeviceStatistics> statistics(float max, float min, float avg, float maxH,
                                             float minH, float avgH, float mkt) {
    auto s = std::make_shared<DeviceStatistics>();
    s->MaxTemp = max;
    s->MinTemp = min;
    s->AvgTemp = avg;
    s->MaxHumi = maxH;
    s->MinHumi = minH;
    s->AvgHumi = avgH;
    s->MeanKineticTemp = mkt;
    return s;
}

// Builds the settings the outputs read. Each limit is optional, and the "missing limits" fixture
// passes none at all to show that a missing limit is not treated as a limit of 0.
std::shared_ptr<DeviceConfig> config(const char* serial, int units, std::optional<float> high,
                                     std::optional<float> low, std::optional<float> humiHigh,
                                     std::optional<float> humiLow) {
    auto c = std::make_shared<DeviceConfig>();
    c->Serial = QString::fromLatin1(serial);
    c->TravelNum = QStringLiteral("T1");
    c->Interval = 60;
    c->TempUnits = units;
    c->protolVer = 4;
    c->TempAlarmType = 1;
    c->TempAlarmHigh1 = high;
    c->TempAlarmLow1 = low;
    c->HumiAlarmHigh = humiHigh;
    c->HumiAlarmLow = humiLow;
    return c;
}

// Sets RecordCount to the number of readings so the statistics and the list agree. It hands the
// config, statistics and readings to the device and flags its summary as the logger's own.
template <class Model>
std::shared_ptr<Model> logger(const char* id, std::shared_ptr<DeviceConfig> c,
                              std::shared_ptr<DeviceStatistics> s,
                              std::vector<DeviceDataRecordPtr> readings) {
    auto device = std::make_shared<Model>();
    device->setIdentifier(QString::fromLatin1(id));
    s->RecordCount = int(readings.size());
    device->setConfig(std::move(c));
    device->setStatistics(std::move(s));
    device->setRecordList(std::move(readings));
    device->setOwnSummaryRead(true);
    return device;
}

// Order matters: fixture i is column i + 1 of the saved summary and block i of the several-logger
// workbook, both built from the whole set in this order.
std::vector<Fixture> fixtures() {
    std::vector<Fixture> out;
    // A USB logger in °C: values and limits as the logger sends them; a reading at a limit, runs
    // and single readings beyond them, a disconnected probe, a missing value with and without
    // the reader's flag.
    out.push_back(
        {QStringLiteral("USB °C"),
         logger<Nerin44>(
             "usb-c", config("C-1", 0, 30.0f, 5.0f, 80.0f, 20.0f),
             statistics(31.0f, 4.5f, 21.1f, 85.0f, 15.0f, 53.0f, 22.0f),
             {reading(0, 20.0f, 50.0f), reading(1, 30.0f, 80.0f), reading(2, 30.5f, 85.0f),
              reading(3, 25.0f, 50.0f), reading(4, 4.5f, 15.0f), reading(5, 22.0f, 50.0f),
              reading(6, -100.0f, 50.0f), reading(7, std::nullopt, 50.0f),
              reading(8, std::nullopt, std::nullopt, true), reading(9, 31.0f, 50.0f)})});
    // A USB logger in °F.
    out.push_back({QStringLiteral("USB °F"),
                   logger<Nerin44>("usb-f", config("F-1", 1, 86.0f, 41.0f, 80.0f, 20.0f),
                                   statistics(86.5f, 40.0f, 67.9f, 60.0f, 40.0f, 50.0f, 70.0f),
                                   {reading(0, 68.0f, 40.0f), reading(1, 86.5f, 60.0f),
                                    reading(2, 40.0f, 50.0f), reading(3, 77.0f, 50.0f)})});
    // A serial logger in °F: its own statistics come in °C (32.0 / 18.0 / 25.6).
    auto serial = config("S-1", 0x13, 86.0f, 35.6f, 80.0f, 20.0f);
    serial->sensorType = 19;
    out.push_back(
        {QStringLiteral("serial °F"),
         logger<Nerin34>(
             "serial-f", serial, statistics(32.0f, 18.0f, 25.6f, 85.0f, 40.0f, 58.3f, 78.0f),
             {reading(0, 64.4f, 40.0f), reading(1, 89.6f, 85.0f), reading(2, 78.1f, 50.0f)})});
    // A two-probe serial logger in °F: the second probe's limits (25 / 2 °C) and statistics
    // stay in °C as stored; its minimum lies below 0 °C (-28.0 °C, -18.4 °F).
    auto twoProbe = config("S-2", 0x13, 86.0f, 35.6f, 25.0f, 2.0f);
    twoProbe->sensorType = 21;
    out.push_back(
        {QStringLiteral("two-probe °F"),
         logger<Nerin34>(
             "two-probe-f", twoProbe, statistics(32.0f, 18.0f, 25.6f, 26.7f, -28.0f, 12.0f, 78.0f),
             {reading(0, 64.4f, 37.4f), reading(1, 89.6f, 75.2f), reading(2, 78.1f, 80.0f),
              reading(3, 70.0f, -18.4f), reading(4, 70.0f, 50.0f)})});
    // No limits at all: nothing is coloured, nothing counts as a limit of 0.
    out.push_back(
        {QStringLiteral("missing limits"),
         logger<Nerin44>(
             "no-limits", config("M-1", 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
             statistics(45.0f, -5.0f, 20.0f, 60.0f, 0.5f, 30.0f, 25.0f),
             {reading(0, 20.0f, 0.5f), reading(1, 45.0f, 60.0f), reading(2, -5.0f, 30.0f)})});
    // Probe faults on a serial logger in °F: the raw 32767 and -32768 marks (converted by the
    // download to 5930.1 and -5866.2 °F), a missing value, a flagged one, a disconnected probe;
    // its own maximum is the fault mark itself.
    auto faulty = config("P-1", 0x13, 86.0f, 35.6f, 80.0f, 20.0f);
    faulty->sensorType = 19;
    out.push_back(
        {QStringLiteral("probe faults"),
         logger<Nerin34>(
             "faults", faulty, statistics(3276.7f, 21.1f, 21.7f, 50.0f, 50.0f, 50.0f, 71.0f),
             {reading(0, 70.0f, 50.0f), reading(1, 5930.1f, 50.0f), reading(2, -5866.2f, 50.0f),
              reading(3, std::nullopt, 50.0f), reading(4, std::nullopt, std::nullopt, true),
              reading(5, -100.0f, 50.0f), reading(6, 72.0f, 50.0f)})});
    // A USB logger whose own summary holds the marks themselves: the probe fault as its
    // maximum, the disconnected probe as its minimum, the humidity's fault marks.
    out.push_back(
        {QStringLiteral("own summary marks"),
         logger<Nerin44>(
             "own-marks", config("O-1", 0, 30.0f, 5.0f, 80.0f, 20.0f),
             statistics(3276.7f, -100.0f, 21.0f, 3276.7f, -3276.8f, 50.0f, 21.0f),
             {reading(0, 20.0f, 50.0f), reading(1, -100.0f, 50.0f), reading(2, 22.0f, 50.0f)})});
    // The set shares one timestamp pattern, so readings line up by index across all outputs.
    return out;
}

// ---- reading the outputs back ----

Readings fromTable(const DevicePtr& device) {
    // Builds the table with the dark override off and reads each row's text and text colour. Only
    // exactly Qt::red and Qt::blue count as alarms, so any other tint reads as no alarm.
    RecordTableModel model;
    model.setDarkOverride(false);
    model.setDevice(device);
    model.setupView();
    Readings out;
    const auto alarm = [](const QColor& colour) {
        if (colour == QColor(Qt::red)) return Alarm::High;
        if (colour == QColor(Qt::blue)) return Alarm::Low;
        return Alarm::None;
    };
    for (int row = 0; row < model.rowCount(); ++row) {
        using C = RecordTableModel::Column;
        out.first.push_back(cellOfText(model.cellText(row, C::TempColumn),
                                       alarm(model.textColor(row, C::TempColumn, false))));
        // The second column is read only when the device has humidity. This matches the hasSecond
        // flag the comparisons use and leaves second empty otherwise.
        if (device->hasHumidity()) {
            out.second.push_back(cellOfText(model.cellText(row, C::HumiColumn),
                                            alarm(model.textColor(row, C::HumiColumn, false))));
        }
    }
    return out;
}

// Rebuilds one plot per channel and recovers cells from point positions. With the serial-number
// axis, a point's rounded key is the reading's index. Non-finite points are skipped, so readings
// the chart leaves out stay default Gap cells.
Readings fromChart(const DevicePtr& device) {
    const size_t n = device->readings()->size();
    const auto channel = [&](PlotMode mode, const QString& line, const QString& high,
                             const QString& low) {
        PlotState state;
        state.deviceList = {device};
        state.mode = mode;
        state.axis = PlotAxisType::SerialNumber;
        state.tempUnits = ShownValues::of(*device).unitName(DeviceDict::sharedInstance());
        // No bounds on either side: every reading is kept.
        state.filterData(std::nullopt, std::nullopt);
        const auto series = PlotSeriesBuilder::getPlotLine(state, false);
        // Pre-sized to the reading count, so an index with no point stays a Gap. cells.at throws
        // for a key outside the list.
        std::vector<Cell> cells(n);
        const auto points = [&](const QString& suffix) {
            std::map<int, double> at;
            for (const PlotSeries& s : series) {
                if (!s.identifier.endsWith(suffix)) continue;
                for (const QCPGraphData& p : s.points)
                    if (std::isfinite(p.value)) at[int(std::lround(p.key))] = p.value;
            }
            return at;
        };
        // Each map holds index to value for the series whose identifier ends with the suffix. An
        // index present in the high or low series marks that reading's alarm.
        const auto values = points(line);
        const auto highs = points(high);
        const auto lows = points(low);
        for (const auto& [x, y] : values) {
            Cell& c = cells.at(size_t(x));
            c.kind = Kind::Value;
            // The text must match the table's text exactly, so the value is formatted to one
            // decimal; 30.0 becomes "30.0".
            c.text = SummaryFormat::oneDecimal(y);
            // A point in the high-alarm series wins over one in the low series at the same index.
            c.alarm = highs.count(x) ? Alarm::High : lows.count(x) ? Alarm::Low : Alarm::None;
        }
        return cells;
    };
    Readings out;
    out.first = channel(PlotMode::Temperature, QStringLiteral(":temp"),
                        QStringLiteral(":alarmtemphigh"), QStringLiteral(":alarmtemplow"));
    if (device->hasHumidity()) {
        // A second probe is drawn with the first; a humidity on its own.
        out.second = channel(device->isDoubleTemp() ? PlotMode::Temperature : PlotMode::Humidity,
                             QStringLiteral(":humi"), QStringLiteral(":alarmhumihigh"),
                             QStringLiteral(":alarmhumilow"));
    }
    return out;
}

// A word's text and its box in PDF points, as pdftotext -bbox reports them: x to the right and y
// downward from the top of the page.
struct Word {
    QString text;
    double xMin, yMin, xMax, yMax;
};

// Extracts a single page as XHTML with word boxes and takes each <word> element's four coordinates
// and text. Only "&amp;" is unescaped; any other entity stays as written.
std::vector<Word> pageWords(const QString& file, int page) {
    const QString html =
        run(QStringLiteral("pdftotext"),
            {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
             QStringLiteral("-l"), QString::number(page), file, QStringLiteral("-")});
    std::vector<Word> words;
    static const QRegularExpression re(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(5).replace(QLatin1String("&amp;"), QLatin1String("&")),
                         m.captured(1).toDouble(), m.captured(2).toDouble(),
                         m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}

// The colour a word is drawn in, from the page drawn at 288 dpi.
Alarm alarmOfWord(const QImage& page, const Word& w) {
    // Pixels per PDF point, taken from the rendered height so the word's box maps onto the image.
    // At 288 dpi, a 72-points-per-inch page gives 4.
    const double scale = page.height() / PDFCreator::kPageHeight;
    int red = 0, blue = 0;
    // Scans the word's box in image pixels, clipped at the image's bottom and right edges.
    for (int y = int(w.yMin * scale); y <= int(w.yMax * scale) && y < page.height(); ++y) {
        for (int x = int(w.xMin * scale); x <= int(w.xMax * scale) && x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Counts only strongly red and strongly blue pixels. Black text and anti-aliased grey
            // edges fall into neither count.
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90) ++red;
            if (c.blue() > 180 && c.red() < 90 && c.green() < 90) ++blue;
        }
    }
    // More than three pixels are needed, so stray pixels do not colour a word. Red must also
    // outnumber blue to count as High.
    if (red > 3 && red > blue) return Alarm::High;
    if (blue > 3) return Alarm::Low;
    return Alarm::None;
}

// Works in two passes. The first finds each group's rows from its time cells; the second assigns
// every value word to the row whose top it shares. The rendered page supplies each word's colour.
Readings fromPdfRecords(const QString& file, const DevicePtr& device, const QString& folder) {
    const std::vector<Word> words = pageWords(file, 2);
    const QString prefix = folder + QStringLiteral("/records");
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"),
         QStringLiteral("-r"), QStringLiteral("288"), QStringLiteral("-png"),
         QStringLiteral("-singlefile"), file, prefix});
    const QImage page(prefix + QStringLiteral(".png"));
    // Group g of the table starts at x = 67 + 78g: the time there, the first value 38 points
    // further (a missing value's text 42), the second 58. Rows below the column headings.
    const double top = PDFCreator::kPageHeight - 765;
    const double bottom = PDFCreator::kPageHeight - 50;
    std::map<int, std::vector<double>> rowTops;  // per group, the tops of its time cells
    for (const Word& w : words) {
        // A word at x = 145 gives floor(80/78) = 1, group 1. Its offset from 67 + 78 = 145 is 0,
        // below 30, so it is a time cell and starts a row.
        const int g = int(std::floor((w.xMin - 65) / 78));
        if (w.yMin < top || w.yMin > bottom || g < 0 || g > 5 || w.xMin - (67 + 78 * g) >= 30)
            continue;
        auto& tops = rowTops[g];
        // Words within 2 points vertically belong to the same row, so a time printed as several
        // words adds one row top, not several.
        if (std::none_of(tops.begin(), tops.end(),
                         [&](double t) { return std::fabs(t - w.yMin) < 2; }))
            tops.push_back(w.yMin);
    }
    // Sorted from the top of the page, a top's position in the list is that row's rank within its
    // group.
    for (auto& [g, tops] : rowTops) std::sort(tops.begin(), tops.end());
    const size_t n = device->readings()->size();
    Readings out;
    out.first.resize(n);
    if (device->hasHumidity()) out.second.resize(n);
    for (const Word& w : words) {
        const int g = int(std::floor((w.xMin - 65) / 78));
        if (w.yMin < top || w.yMin > bottom || g < 0 || g > 5) continue;
        // Within group 1, a word at x = 183 has offset 38 and is a first value. One at x = 203 has
        // offset 58 and is a second value.
        const double offset = w.xMin - (67 + 78 * g);
        if (offset < 30) continue;
        const auto& tops = rowTops[g];
        const auto row = std::find_if(tops.begin(), tops.end(),
                                      [&](double t) { return std::fabs(t - w.yMin) < 2; });
        // A value word with no time cell at its height belongs to no row and is dropped.
        if (row == tops.end()) continue;
        // Each group holds 71 consecutive readings: the third row of group 1 gives 1 × 71 + 2 =
        // 73.
        const size_t index = size_t(g) * 71 + size_t(row - tops.begin());
        // An offset under 50 is the first channel; 50 and beyond is the second.
        std::vector<Cell>& column = offset < 50 ? out.first : out.second;
        // Indices beyond the reading count are ignored. Without humidity, second has size 0, so
        // every second-column word is dropped.
        if (index < column.size()) column[index] = cellOfText(w.text, alarmOfWord(page, w));
    }
    return out;
}

// "first/second" of an extremes line, where either may be "N/A".
QStringList splitPair(const QString& text) {
    // "31.0°C/85.0%RH" splits at the first slash. "N/A/85.0%RH" is cut after "N/A" so its own
    // slash is not taken as the separator. "N/A" alone, or text without a slash, comes back as one
    // part, so no second key is written.
    const QString na = QStringLiteral("N/A");
    const qsizetype cut = text.startsWith(na) ? na.size() : text.indexOf(QLatin1Char('/'));
    if (cut < 0 || cut >= text.size()) return {text};
    return {text.left(cut), text.mid(cut + 1)};
}

// Reads page 1 in layout mode. after() returns the first run of non-space characters after a
// label, so a value and its unit must print as one token to be read together. A missing label
// gives an empty string and therefore no value.
Stats fromPdfSummary(const QString& file) {
    const QString text =
        run(QStringLiteral("pdftotext"),
            {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
             QStringLiteral("-layout"), file, QStringLiteral("-")});
    const auto after = [&](const QString& label) {
        const QRegularExpression re(QRegularExpression::escape(label) +
                                    QStringLiteral(R"(\s*(\S+))"));
        const auto m = re.match(text);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    Stats out;
    const std::pair<const char*, const char*> lines[] = {
        {"最大值:", "max"}, {"最小值:", "min"}, {"平均值:", "avg"}};
    for (const auto& [label, key] : lines) {
        // The part before the separator fills the "…1" key. A second part, when present, fills the
        // "…2" key.
        const QStringList parts = splitPair(after(localizedString(label)));
        out[QString::fromLatin1(key) + QLatin1Char('1')] = parseStat(parts.value(0));
        if (parts.size() > 1)
            out[QString::fromLatin1(key) + QLatin1Char('2')] = parseStat(parts[1]);
    }
    out[QStringLiteral("mkt")] = parseStat(after(localizedString("平均动力学温度 (MKT)")));
    return out;
}

// Same splitting as the PDF summary lines, applied to cell texts already found. Keys are written
// only for the parts present.
Stats splitStatistics(const QString& max, const QString& min, const QString& avg,
                      const QString& mkt) {
    Stats out;
    const std::pair<const QString*, const char*> lines[] = {
        {&max, "max"}, {&min, "min"}, {&avg, "avg"}};
    for (const auto& [value, key] : lines) {
        const QStringList parts = splitPair(*value);
        out[QString::fromLatin1(key) + QLatin1Char('1')] = parseStat(parts.value(0));
        if (parts.size() > 1)
            out[QString::fromLatin1(key) + QLatin1Char('2')] = parseStat(parts[1]);
    }
    out[QStringLiteral("mkt")] = parseStat(mkt);
    return out;
}

// The single-logger workbook: its statistics and its reading table with the cells' colours.
struct Workbook {
    Stats stats;
    Readings readings;
};

// The book is the JSON from xlsx_python::read: "cells" and "colours" keyed by sheet name, then by
// cell reference such as "C5". Labels are found in the first column of the first 200 rows. A
// missing label gives row -1, whose reference "B0" is absent and reads as empty, so that statistic
// is not available.
Workbook fromWorkbook(const QJsonObject& book, const DevicePtr& device) {
    const QString sheet = localizedString("数据表");
    const QJsonObject cells = book[QStringLiteral("cells")][sheet].toObject();
    const QJsonObject colours = book[QStringLiteral("colours")][sheet].toObject();
    const auto text = [&](int row, int column) {
        return cells[columnLetters(column) + QString::number(row + 1)].toString();
    };
    const auto rowOf = [&](const QString& label) {
        for (int row = 0; row < 200; ++row)
            if (text(row, 0) == label) return row;
        return -1;
    };
    Workbook out;
    out.stats = splitStatistics(text(rowOf(localizedString("最大值")), 1),
                                text(rowOf(localizedString("最小值")), 1),
                                text(rowOf(localizedString("平均值")), 1),
                                text(rowOf(localizedString("平均动力学温度 (MKT)")), 1));
    // Readings start on the row after the heading row. The temperature is in column C (index 2)
    // and the second channel in column D.
    const int header = rowOf(localizedString("序号"));
    const size_t n = device->readings()->size();
    for (size_t i = 0; i < n; ++i) {
        const int row = header + 1 + int(i);
        const auto cell = [&](int column) {
            const QString ref = columnLetters(column) + QString::number(row + 1);
            return cellOfText(cells[ref].toString(), alarmOfRgb(colours[ref].toString()));
        };
        out.readings.first.push_back(cell(2));
        if (device->hasHumidity()) out.readings.second.push_back(cell(3));
    }
    return out;
}

Workbook fromMultiWorkbook(const QJsonObject& book, const DevicePtr& device, int index) {
    const QJsonObject summary = book[QStringLiteral("cells")][localizedString("概述")].toObject();
    const QJsonObject table = book[QStringLiteral("cells")][localizedString("数据表")].toObject();
    const auto at = [](const QJsonObject& cells, int row, int column) {
        return cells[columnLetters(column) + QString::number(row + 1)].toString();
    };
    const int b = 2 * index + 1;
    Workbook out;
    out.stats = splitStatistics(at(summary, 23, b), at(summary, 24, b), at(summary, 25, b),
                                at(summary, 26, b));
    const int c = 3 * index;
    for (size_t i = 0; i < device->readings()->size(); ++i) {
        const int row = 2 + int(i);
        out.readings.first.push_back(cellOfText(at(table, row, c + 1), Alarm::None));
        if (device->hasHumidity())
            out.readings.second.push_back(cellOfText(at(table, row, c + 2), Alarm::None));
    }
    return out;
}

// The model's display text for that cell.
QString cell(QTableView* view, int row, int column) {
    return view->model()->index(row, column).data().toString();
}

// Reads seven consecutive rows starting at MaxTemp, in the key order listed. This relies on
// MultiSummaryContent numbering those rows in that order. The column is chosen by the caller.
Stats fromSavedSummary(QTableView* view, int column) {
    using M = MultiSummaryContent;
    Stats out;
    const char* keys[] = {"max1", "min1", "avg1", "max2", "min2", "avg2", "mkt"};
    for (int i = 0; i < 7; ++i)
        out[QString::fromLatin1(keys[i])] = parseStat(cell(view, M::MaxTemp + i, column));
    return out;
}

// USB and serial loggers build different summary types with differently named fields. put maps
// both onto the same keys. Each value is parsed with the unit from the summary's own unit field,
// so any text after the number is ignored.
Stats fromLiveSummary(const Device& device) {
    const ShownValues shown = ShownValues::of(device);
    Stats out;
    const auto put = [&](const QString& unit, const QString& max, const QString& min,
                         const QString& avg, const QString& max2, const QString& min2,
                         const QString& avg2, const QString& mkt) {
        // A second probe shares the temperature unit; a humidity is in %RH.
        const QString second = shown.secondIsTemperature() ? unit : QStringLiteral("%RH");
        out[QStringLiteral("max1")] = parseStat(max, unit);
        out[QStringLiteral("min1")] = parseStat(min, unit);
        out[QStringLiteral("avg1")] = parseStat(avg, unit);
        out[QStringLiteral("max2")] = parseStat(max2, second);
        out[QStringLiteral("min2")] = parseStat(min2, second);
        out[QStringLiteral("avg2")] = parseStat(avg2, second);
        out[QStringLiteral("mkt")] = parseStat(mkt, unit);
    };
    if (shown.facts().isUsb) {
        const UsbSummaryContent c = buildUsbSummary(device, summarytest::settings());
        put(c.TempUnits, c.MaxTemp, c.MinTemp, c.AvgTEmp, c.MaxHumi, c.MinHumi, c.AvgHumi,
            c.MeanKineticTemp);
    } else {
        const ComSummaryContent c = buildComSummary(device, summarytest::settings());
        put(c.tempUnits, c.tempMax, c.tempMin, c.tempAvg, c.humiMax, c.humiMin, c.humiAvg, c.MKT);
    }
    return out;
}

// Builds one saved-log row from the device, with the stored-units reader answering from the device
// itself. It then reads the unit column and the maxima and minima as displayed. Keys it leaves out
// are treated as not available by compareStats.
Stats fromHistory(const DevicePtr& device) {
    DatabaseSelectorTableModel model;
    model.setStoredUnitsReader(
        [device](const DeviceLog&) { return DatabaseSelectorRules::storedUnits(*device); });
    model.setRows({SavedReads::makeDeviceLog(*device, QStringLiteral("log"), at(2026, 3, 2, 9))},
                  {});
    const auto text = [&](int column) { return model.index(0, column).data().toString(); };
    const QString unit = text(DatabaseSelectorTableModel::UnitColumn);
    const QString second =
        ShownValues::of(*device).secondIsTemperature() ? unit : QStringLiteral("%RH");
    Stats out;
    out[QStringLiteral("max1")] = parseStat(text(DatabaseSelectorTableModel::TMaxColumn), unit);
    out[QStringLiteral("min1")] = parseStat(text(DatabaseSelectorTableModel::TMinColumn), unit);
    if (device->hasHumidity()) {
        out[QStringLiteral("max2")] =
            parseStat(text(DatabaseSelectorTableModel::HMaxColumn), second);
        out[QStringLiteral("min2")] =
            parseStat(text(DatabaseSelectorTableModel::HMinColumn), second);
    }
    return out;
}

// ---- the comparisons ----

void compareReadings(const QString& fixture, const Readings& reference, const Output& output,
                     const Readings& shown) {
    // QCOMPARE inside the lambda returns only from the lambda, so a size mismatch in the first
    // channel still lets the second channel be compared.
    const auto column = [&](const std::vector<Cell>& want, const std::vector<Cell>& got,
                            const char* channel) {
        QCOMPARE(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            Cell expected = want[i];
            // For an output that draws non-values as gaps, an expected "NC" or fault becomes the
            // default Gap, with no text and no alarm.
            if (output.nonValuesAreGaps && expected.kind != Kind::Value) expected = Cell{};
            if (!output.coloured) expected.alarm = Alarm::None;
            const Cell& actual = got[i];
            const QString where =
                QStringLiteral("%1, %2, %3 channel, reading %4: %5 shows %6")
                    .arg(fixture, QString::fromUtf8(output.name), QString::fromLatin1(channel),
                         QString::number(i), describe(expected), describe(actual));
            // Kind, text and alarm must all match. The message shows both cells through describe.
            QVERIFY2(actual.kind == expected.kind && actual.text == expected.text &&
                         actual.alarm == expected.alarm,
                     qPrintable(where));
        }
    };
    column(reference.first, shown.first, "first");
    column(reference.second, shown.second, "second");
}

void compareStats(const QString& fixture, const Stats& reference, const Output& output,
                  const Stats& shown, bool hasSecond) {
    // Loops over the reference keys, so a key the output does not produce is treated as not
    // available and must then be "N/A" in the reference too.
    for (const auto& [key, want] : reference) {
        // Without a second channel, the "…2" keys are skipped whatever the reference holds.
        if (!hasSecond && key.endsWith(QLatin1Char('2'))) continue;
        if (!output.averages && (key.startsWith(QLatin1String("avg")) || key == "mkt")) continue;
        // In the "missing limits" fixture, the humidity minimum is 0.5 %RH, below the floor. The
        // History row stores it as 0 and shows it blank, so this one key is skipped.
        if (&output == &kHistory && key == QLatin1String("min2") && want.unit == "%RH" &&
            want.value && *want.value < kHistoryHumidityFloor)
            continue;
        const auto found = shown.find(key);
        const Stat got = found == shown.end() ? Stat{} : found->second;
        const QString where =
            QStringLiteral("%1, %2, %3: %4 %5 against %6 %7")
                .arg(fixture, QString::fromUtf8(output.name), key,
                     want.value ? SummaryFormat::oneDecimal(*want.value) : QStringLiteral("N/A"),
                     want.unit,
                     got.value ? SummaryFormat::oneDecimal(*got.value) : QStringLiteral("N/A"),
                     got.unit);
        // Presence is checked first. Values are then compared as one-decimal texts, so 21.1 and
        // 21.1000004 both give "21.1", and the normalized units must be equal.
        QVERIFY2(want.value.has_value() == got.value.has_value(), qPrintable(where));
        if (!want.value) continue;
        QVERIFY2(SummaryFormat::oneDecimal(*want.value) == SummaryFormat::oneDecimal(*got.value),
                 qPrintable(where));
        QVERIFY2(want.unit == got.unit, qPrintable(where));
    }
}

// Both poppler tools must be on the PATH: pdftotext for the text and word boxes, pdftoppm for the
// page image used for colours.
bool havePoppler() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

}  // namespace

class OutputAgreementTest : public QObject {
    Q_OBJECT

  private slots:
    // Opens the database in the temporary directory and writes a 40×30 white JPEG that serves as
    // the chart picture in every report. Skipping here, when poppler is missing, skips every test
    // function in this class.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(Database::sharedInstance().open(dir_.filePath(QStringLiteral("database.db"))));
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::white);
        image_ = dir_.filePath(QStringLiteral("chart.jpg"));
        QVERIFY(picture.save(image_, "JPG"));
        if (!havePoppler()) QSKIP("poppler-utils (pdftotext, pdftoppm) not installed");
    }
    // Closes the database before the temporary directory holding its file is removed.
    void cleanupTestCase() { Database::sharedInstance().close(); }

    // Builds the several-logger outputs once for the whole set. Then, for each fixture, it
    // compares every output's readings with the table and its statistics with the saved summary.
    // Finally it checks the references themselves.
    void everyOutputShowsTheSameValuesUnitsAndColours() {
        const std::vector<Fixture> all = fixtures();
        std::vector<DevicePtr> set;
        for (const Fixture& f : all) set.push_back(f.device);

        // The several-logger outputs of the whole set: the saved summary and the workbook.
        MultiOverviewController saved;
        saved.setSummarySettings(summarytest::settings());
        saved.setDeviceList(set);
        // The view must be loaded before tableView() is read for each fixture's column.
        saved.loadViewIfNeeded();
        const QString multiPath = dir_.filePath(QStringLiteral("set.xlsx"));
        QVERIFY(ExcelCreator().exportXlsMulti(multiPath, set, image_, std::nullopt, std::nullopt));
        const QJsonObject multiBook = xlsx_python::read(multiPath);
        QVERIFY(!multiBook.isEmpty());

        for (size_t i = 0; i < all.size(); ++i) {
            const Fixture& f = all[i];
            const DevicePtr& device = f.device;
            const bool second = device->hasHumidity();
            // Each fixture gets its own folder, so its report files and the "records.png" from
            // pdftoppm never overwrite another fixture's.
            const QString folder = dir_.filePath(QStringLiteral("fixture-%1").arg(i));
            QVERIFY(QDir().mkpath(folder));

            const Readings table = fromTable(device);
            // The fixture's column is its position in the set plus one.
            const Stats summary = fromSavedSummary(saved.tableView(), int(i) + 1);

            compareReadings(f.name, table, kChart, fromChart(device));

            const QString pdf = folder + QStringLiteral("/report.pdf");
            PDFCreator creator;
            creator.setWorkerCount(1);
            QVERIFY(creator.writeReport(pdf, *device, image_, *device->readings(), {}, {},
                                        at(2026, 3, 2, 9)));
            compareReadings(f.name, table, kPdf, fromPdfRecords(pdf, device, folder));
            compareStats(f.name, summary, kPdf, fromPdfSummary(pdf), second);

            const QString xlsx = folder + QStringLiteral("/report.xlsx");
            QVERIFY(ExcelCreator().exportXls(xlsx, *device, image_, *device->readings()));
            const Workbook book = fromWorkbook(xlsx_python::read(xlsx), device);
            compareReadings(f.name, table, kWorkbook, book.readings);
            compareStats(f.name, summary, kWorkbook, book.stats, second);

            const Workbook multi = fromMultiWorkbook(multiBook, device, int(i));
            compareReadings(f.name, table, kMultiWorkbook, multi.readings);
            compareStats(f.name, summary, kMultiWorkbook, multi.stats, second);

            compareStats(f.name, summary, kLive, fromLiveSummary(*device), second);
            compareStats(f.name, summary, kHistory, fromHistory(device), second);

            // Checked after all the comparisons, so that outputs agreeing on a wrong reference
            // value still fail.
            checkWhatTheFixtureIsAbout(f.name, table, summary);
        }
    }

  private:
    // The reference outputs themselves hold what each fixture was made to show, so that all the
    // outputs cannot agree on a wrong value.
    static void checkWhatTheFixtureIsAbout(const QString& name, const Readings& table,
                                           const Stats& summary) {
        // Gives a statistic as one-decimal text with its unit, such as "31.0°C", or "N/A" when
        // none.
        const auto value = [&](const char* key) {
            const Stat& s = summary.at(QString::fromLatin1(key));
            return s.value ? SummaryFormat::oneDecimal(*s.value) + s.unit : QStringLiteral("N/A");
        };
        // One letter per reading: n for not connected, f for a fault, H for high, L for low, and
        // '.' for no alarm or a gap.
        const auto alarms = [](const std::vector<Cell>& cells) {
            QString out;
            for (const Cell& c : cells) {
                out += c.kind == Kind::NotConnected ? QLatin1Char('n')
                       : c.kind == Kind::Fault      ? QLatin1Char('f')
                       : c.alarm == Alarm::High     ? QLatin1Char('H')
                       : c.alarm == Alarm::Low      ? QLatin1Char('L')
                                                    : QLatin1Char('.');
            }
            return out;
        };
        if (name == QStringLiteral("USB °C")) {
            // The reading at exactly 30.0 stays '.', 30.5 is H, 4.5 is L, -100 is n, and the
            // reading 31.0 is H again.
            QCOMPARE(alarms(table.first), QStringLiteral("..H.L.nfnH"));
            QCOMPARE(alarms(table.second), QStringLiteral("..H.L...n."));
            QCOMPARE(value("max1"), QStringLiteral("31.0°C"));
        } else if (name == QStringLiteral("USB °F")) {
            // 86.5 is above the 86 limit and 40 below 41; the readings at 68 and 77 are inside.
            QCOMPARE(alarms(table.first), QStringLiteral(".HL."));
            QCOMPARE(value("max1"), QStringLiteral("86.5°F"));
        } else if (name == QStringLiteral("serial °F")) {
            QCOMPARE(alarms(table.first), QStringLiteral(".H."));
            // The logger's own 32.0, 18.0 and 25.6 °C become 89.6, 64.4 and 78.08 °F, which shows
            // as 78.1.
            QCOMPARE(value("max1") + value("min1") + value("avg1"),
                     QStringLiteral("89.6°F64.4°F78.1°F"));
            QCOMPARE(value("max2"), QStringLiteral("85.0%RH"));
        } else if (name == QStringLiteral("two-probe °F")) {
            // The second probe against 77.0 / 35.6 °F, not its Celsius limits.
            QCOMPARE(alarms(table.second), QStringLiteral("..HL."));
            QCOMPARE(value("min2"), QStringLiteral("-18.4°F"));
            // The stored 26.7 °C becomes 26.7 × 1.8 + 32 = 80.06 °F, shown as 80.1, and -28.0 °C
            // becomes -18.4 °F.
            QCOMPARE(value("max2"), QStringLiteral("80.1°F"));
        } else if (name == QStringLiteral("missing limits")) {
            QCOMPARE(alarms(table.first), QStringLiteral("..."));
            QCOMPARE(alarms(table.second), QStringLiteral("..."));
        } else if (name == QStringLiteral("probe faults")) {
            QCOMPARE(alarms(table.first), QStringLiteral(".fffnn."));
            QCOMPARE(value("max1"), QStringLiteral("N/A"));  // the logger's own is the fault mark
            // The logger's own minimum of 21.1 °C becomes 69.98 °F, which shows as 70.0.
            QCOMPARE(value("min1"), QStringLiteral("70.0°F"));
        } else if (name == QStringLiteral("own summary marks")) {
            QCOMPARE(alarms(table.first), QStringLiteral(".n."));
            for (const char* key : {"max1", "min1", "max2", "min2"})
                QCOMPARE(value(key), QStringLiteral("N/A"));
            // The average is the only statistic of this fixture that is not a mark, so it alone
            // keeps a value.
            QCOMPARE(value("avg1"), QStringLiteral("21.0°C"));
        }
    }

    // Holds the database, the chart picture and every fixture's folder. It is removed along with
    // its contents when the test object is destroyed.
    QTemporaryDir dir_;
    QString image_;
};

// Creates the application and runs the private slots, with initTestCase first and cleanupTestCase
// last.
QTEST_MAIN(OutputAgreementTest)
#include "OutputAgreement_qtest.moc"
