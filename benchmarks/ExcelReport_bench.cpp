// Writing the Excel workbook of one logger read of 100,000 readings (the largest USB capacity),
// and of two such reads side by side, to a temporary folder. The export blocks the window, so
// the whole write should stay within a few seconds.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <QCoreApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "base/MemoryPolicy.h"
#include "devices/DeviceConfig.h"
#include "devices/usb/UsbDevice.h"
#include "model/Database.h"
#include "until/UserDateFormat.h"
#include "until/audit/AuditTrail.h"
#include "until/audit/Constants.h"
#include "until/reports/ExcelCreator.h"
#include "until/reports/SingleWorkbookLayout.h"

namespace {

// At one reading every 60 seconds, 100,000 readings span 100,000 / 1,440 ≈ 69.4 days from the
// start date.
constexpr int kReadings = 100'000;

class BenchUsbLogger : public UsbDevice {
  public:
    QString deviceName() const override { return QStringLiteral("BenchUsb"); }
    bool hasHumidity() const override { return true; }
    // Capacity equals kReadings, so the logger's list is exactly full.
    int32_t deviceCapaticy() const override { return kReadings; }
};

// Readings follow a sine wave with a period of 1,440 readings (one day at 60 seconds). Temperature
// runs 15 ± 14 (1 to 29) across the alarm limits 2 and 28, and humidity runs 50 ± 35 (15 to 85)
// across the limits 20 and 80, so the report meets readings on both sides of every limit.
std::shared_ptr<Device> makeLogger() {
    auto device = std::make_shared<BenchUsbLogger>();
    auto config = std::make_shared<DeviceConfig>();
    config->protolVer = 4;
    config->TempUnits = 0;
    config->Interval = 60;
    config->Serial = QStringLiteral("SN-BENCH");
    config->TravelNum = QStringLiteral("T-1");
    config->TempAlarmType = 1;
    config->TempAlarmHigh1 = 28.0f;
    config->TempAlarmLow1 = 2.0f;
    config->HumiAlarmHigh = 80.0f;
    config->HumiAlarmLow = 20.0f;
    device->setConfig(config);
    device->setStatistics(std::make_shared<DeviceStatistics>());
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    std::vector<DeviceDataRecordPtr> records;
    records.reserve(kReadings);
    for (int i = 0; i < kReadings; ++i) {
        auto r = std::make_shared<DeviceDataRecord>();
        r->date = start.addSecs(qint64(i) * 60);
        const double wave = std::sin(i * 2.0 * M_PI / 1440.0);
        // Indexes 0, 997, 1,994 … 99,700 get no temperature: 101 readings without one.
        if (i % 997 != 0) r->Temperature = float(15.0 + 14.0 * wave);
        r->Humidity = float(50.0 + 35.0 * wave);
        records.push_back(std::move(r));
    }
    std::vector<DeviceDataRecordPtr> tags;
    // Tags are at indexes 0, 9,001 … 81,009, all below 100,000, and share their records with the
    // list. They must be taken before records is moved into the device, which empties it.
    for (int i = 0; i < 10; ++i) tags.push_back(records[size_t(i) * 9'001]);
    device->setTagRecordList(std::move(tags));
    device->setRecordList(std::move(records));
    return device;
}

struct Fixture {
    QTemporaryDir dir;
    QString image;
    std::shared_ptr<Device> logger = makeLogger();
    // dir is declared first, so it exists before the constructor body builds the image path in it;
    // the logger is also built before the body runs.
    Fixture() {
        image = dir.filePath("chart.jpg");
        QImage picture(800, 500, QImage::Format_RGB32);
        picture.fill(Qt::white);
        picture.save(image, "JPG");
    }
};

Fixture& fixture() {
    // Built on first use and shared by all benchmarks, so the 100,000-reading logger and the
    // picture are made once per process and never timed.
    static Fixture f;
    return f;
}

void BM_SingleLoggerWorkbook(benchmark::State& state) {
    Fixture& f = fixture();
    const ReadingStorePtr list = f.logger->readings();
    const QString path = f.dir.filePath("single.xlsx");
    for (auto _ : state) {
        // A new ExcelCreator each iteration writes to the same path, replacing the previous file.
        if (!ExcelCreator().exportXls(path, *f.logger, f.image, *list)) {
            state.SkipWithError("workbook not written");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kReadings);
}
BENCHMARK(BM_SingleLoggerWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library's own limit for the same workbook: the cells the single-logger export writes (its
// layout run once beforehand, every text already UTF-8), handed to libxlsxwriter in the same
// constant-memory mode with the same formats, sheets and picture. What the export costs above
// this is the program's own work per cell.
struct PreparedCell {
    // kind selects the write call in writePrepared: text is used by Text and Merge, number only by
    // Number, and lastCol only by Merge. style indexes the 7 formats there, so its value must stay
    // below 7.
    WorkbookCell::Kind kind;
    lxw_row_t row;
    lxw_col_t col;
    lxw_col_t lastCol;
    std::string text;
    double number;
    CellStyle style;
};

struct PreparedSheet {
    std::string name;
    // When set, the picture is inserted at the sheet's first cell after all of its cells are
    // written.
    std::optional<std::string> image;
    std::vector<PreparedCell> cells;
};

// Signatures are read only when the logger has a logid. Audit entries for the current login come
// newest first, with the head entry put at the front. Dates use the user's pattern plus "
// HH:mm:ss", and invalid dates become empty text.
std::vector<PreparedSheet> prepareSingleWorkbook(const Fixture& f) {
    SingleWorkbookLayout::Input input;
    input.summary = ReportSummaryInput::fromDevice(*f.logger, QDateTime::currentDateTimeUtc());
    input.hasTemperature = f.logger->hasTemperature();
    input.list = *f.logger->readings();
    input.imagePath = f.image;
    const Database& db = Database::sharedInstance();
    if (!f.logger->logid().isEmpty())
        input.signatures =
            db.fetchWhere<DeviceLabel>("logid", f.logger->logid(), "createTime", false);
    const Constants& constants = Constants::getInstance();
    input.auditEntries =
        db.fetchWhere<UserLog>("loginid", constants.loginid(), "createTime", false);
    if (auto head = AuditTrail::headEntry(db)) input.auditEntries.prepend(*head);
    for (const UserLogOperation& operation : constants.userLogOpt())
        input.operationNames.append(operation.name);
    SummarySettings settings = SummarySettings::current();
    const QString pattern = UserDateFormat::pattern() + QStringLiteral(" HH:mm:ss");
    // pattern is captured by value, so the formatter still holds it after this function's local
    // goes out of scope.
    settings.formatDate = [pattern](const QDateTime& date) {
        return date.isValid() ? DateHelper::formatDate(date, pattern) : QString();
    };

    std::vector<PreparedSheet> prepared;
    for (const WorkbookSheet& sheet : SingleWorkbookLayout::sheets(input, settings)) {
        PreparedSheet p{sheet.name.toStdString(), std::nullopt, {}};
        if (sheet.imagePath) p.image = sheet.imagePath->toStdString();
        p.cells.reserve(sheet.cells.size());
        for (const WorkbookCell& c : sheet.cells) {
            // Every text is converted to UTF-8 here, once, so the timed writes do no conversion.
            p.cells.push_back({c.kind, lxw_row_t(c.row), lxw_col_t(c.col), lxw_col_t(c.lastCol),
                               c.text.toStdString(), c.number, c.style});
        }
        // Constant memory takes the rows in order.
        std::stable_sort(
            p.cells.begin(), p.cells.end(),
            [](const PreparedCell& a, const PreparedCell& b) { return a.row < b.row; });
        prepared.push_back(std::move(p));
    }
    return prepared;
}

// Returns false when the workbook cannot be created or when closing it reports an error;
// workbook_close is where the file is finished and written.
[[gnu::noinline]] bool writePrepared(const char* path, const std::vector<PreparedSheet>& sheets) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(path, &options);
    if (!workbook) return false;
    struct Look {
        uint8_t horizontal;
        lxw_color_t color;
        double size;
    };
    // Indexed by CellStyle's value. A color of 0 means the font color is left at the library
    // default, because the loop below sets only non-zero colors.
    const std::array<Look, 7> looks{{{LXW_ALIGN_CENTER, 0x0000FF, 18},
                                     {LXW_ALIGN_RIGHT, 0, 14},
                                     {LXW_ALIGN_LEFT, 0, 14},
                                     {LXW_ALIGN_LEFT, 0, 10},
                                     {LXW_ALIGN_LEFT, 0xFF0000, 10},
                                     {LXW_ALIGN_LEFT, 0x0000FF, 10},
                                     {LXW_ALIGN_LEFT, 0x00FF00, 10}}};
    std::array<lxw_format*, 7> formats{};
    for (size_t i = 0; i < looks.size(); ++i) {
        formats[i] = workbook_add_format(workbook);
        format_set_align(formats[i], looks[i].horizontal);
        // Horizontal and vertical alignment are separate properties of a format, so the second
        // call keeps the first.
        format_set_align(formats[i], LXW_ALIGN_VERTICAL_CENTER);
        if (looks[i].color != 0) format_set_font_color(formats[i], looks[i].color);
        format_set_font_size(formats[i], looks[i].size);
    }
    for (const PreparedSheet& s : sheets) {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, s.name.c_str());
        for (const PreparedCell& c : s.cells) {
            lxw_format* format = formats[size_t(c.style)];
            switch (c.kind) {
                case WorkbookCell::Kind::Text:
                    worksheet_write_string(sheet, c.row, c.col, c.text.c_str(), format);
                    break;
                case WorkbookCell::Kind::Number:
                    worksheet_write_number(sheet, c.row, c.col, c.number, format);
                    break;
                case WorkbookCell::Kind::Merge:
                    // The merge spans one row, from col to lastCol, and writes text into it.
                    worksheet_merge_range(sheet, c.row, c.col, c.row, c.lastCol, c.text.c_str(),
                                          format);
                    break;
            }
        }
        if (s.image) worksheet_insert_image(sheet, 0, 0, s.image->c_str());
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}

void BM_SingleWorkbookLibraryLimit(benchmark::State& state) {
    Fixture& f = fixture();
    // Layout and conversion run before the loop and are never timed; only writePrepared is.
    const std::vector<PreparedSheet> sheets = prepareSingleWorkbook(f);
    const std::string path = f.dir.filePath("limit.xlsx").toStdString();
    for (auto _ : state) {
        if (!writePrepared(path.c_str(), sheets)) {
            state.SkipWithError("workbook not written");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kReadings);
}
BENCHMARK(BM_SingleWorkbookLibraryLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwoLoggerWorkbook(benchmark::State& state) {
    Fixture& f = fixture();
    const QString path = f.dir.filePath("multi.xlsx");
    for (auto _ : state) {
        // The same logger is passed twice, so one workbook holds 2 × 100,000 readings, which is
        // what the item count below uses.
        if (!ExcelCreator().exportXlsMulti(path, {f.logger, f.logger}, f.image, std::nullopt,
                                           std::nullopt)) {
            state.SkipWithError("workbook not written");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * kReadings);
}
BENCHMARK(BM_TwoLoggerWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime();

// One workbook, for the side-by-side comparison with the Python peer (compare_with_peers.sh).
void BM_SingleLoggerWorkbookOnce(benchmark::State& state) {
    Fixture& f = fixture();
    const ReadingStorePtr list = f.logger->readings();
    const QString path = f.dir.filePath("once.xlsx");
    for (auto _ : state) {
        // No break is needed because the benchmark runs only one iteration.
        if (!ExcelCreator().exportXls(path, *f.logger, f.image, *list))
            state.SkipWithError("workbook not written");
    }
}
// Process CPU time counts every thread of the process, next to the wall-clock time, for a single
// iteration.
BENCHMARK(BM_SingleLoggerWorkbookOnce)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    MemoryPolicy::apply();  // the program's own heap set-up
    // Test mode keeps standard paths away from the user's own locations while the export and the
    // shared database are used.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
