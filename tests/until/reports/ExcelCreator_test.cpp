/*
 * Tests ExcelCreator: the text formatDelay gives for a number of seconds, and single- and
 * multi-logger exports. Each workbook is read back through xlsx_python::read as JSON holding sheet
 * names, cells, merged ranges, chart drawings and embedded media. The fixture opens a database in
 * a temporary folder, from which signatures are read, and saves a small blue JPEG that the exports
 * embed as the chart picture.
 */
#include "until/reports/ExcelCreator.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <map>

#include "base/DateHelper.h"
#include "model/Database.h"
#include "model/DeviceLabel.h"
#include "support/WorkbookTestLoggers.h"
#include "support/XlsxPython.h"
#include "until/UserDateFormat.h"

using workbook_fixture::at;
using workbook_fixture::reading;

TEST(ExcelCreator, FormatDelayTruncatesEachPart) {
    // Each part is truncated. For example, 90061 = 86400 + 3600 + 60 + 1 gives 1D 1H 1M 1S. C++
    // division truncates toward zero, so -61 gives -1M -1S and no -1H. INT32_MAX = 24855×86400 +
    // 11647 splits into 3H 14M 7S.
    const std::vector<std::pair<int32_t, const char*>> cases = {
        {0, "0D 0H 0M 0S"},     {59, "0D 0H 0M 59S"},   {3661, "0D 1H 1M 1S"},
        {90061, "1D 1H 1M 1S"}, {-61, "0D 0H -1M -1S"}, {2147483647, "24855D 3H 14M 7S"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(ExcelCreator::formatDelay(seconds), text);
}

class ExcelCreatorFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(Database::sharedInstance().open(dir_.filePath("database.db")));
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        imagePath_ = dir_.filePath("temp.jpg");
        // The picture is saved in JPEG format because the exporters are handed a file path, not an
        // image.
        ASSERT_TRUE(picture.save(imagePath_, "JPG"));
    }
    void TearDown() override { Database::sharedInstance().close(); }

    QTemporaryDir dir_;
    QString imagePath_;
};

TEST_F(ExcelCreatorFileTest, SingleLoggerWorkbookReadsBackWithItsSheetsAndCells) {
    auto logger = workbook_fixture::logger<UsbWorkbookLogger>(true);
    logger->setLogid(QStringLiteral("LOG-1"));
    DeviceLabel signature;
    signature.logid = QStringLiteral("LOG-1");
    signature.username = QStringLiteral("anna");
    signature.name = QStringLiteral("Anna Berg");
    signature.label = QStringLiteral("批准");
    signature.createTime = at(10, 0);
    // saveAndWait returns only after the insert, so the signature row exists when the export reads
    // it for the signature sheet.
    ASSERT_TRUE(Database::sharedInstance().saveAndWait(
        [signature](WriteContext& context) { return context.insert(signature).has_value(); }));

    const QString path = dir_.filePath("report.xlsx");
    const ReadingStorePtr records = logger->readings();
    // Only the first two of the three stored readings are exported. The statistics at E30 still
    // count all three, while the table stops after rows 33 and 34.
    ASSERT_TRUE(ExcelCreator().exportXls(path, *logger, imagePath_, records->slice(0, 2)));

    const QJsonObject book = xlsx_python::read(path);
    ASSERT_FALSE(book.isEmpty());
    EXPECT_EQ(book["sheets"].toArray(), (QJsonArray{"数据表", "曲线", "签名信息"}));
    const QJsonObject data = book["cells"]["数据表"].toObject();
    EXPECT_EQ(data["A1"].toString(), "数据报告");
    EXPECT_EQ(data["B5"].toString(), "Test-1");
    EXPECT_EQ(data["A26"].toString(), "统计信息");
    EXPECT_EQ(data["E30"].toDouble(), 3);  // all stored readings, a number cell
    EXPECT_EQ(data["A32"].toString(), "序号");
    EXPECT_EQ(data["A33"].toDouble(), 1);
    EXPECT_EQ(data["C34"].toString(), "31.0");
    EXPECT_EQ(data["B34"].toString(), UserDateFormat::format(at(8, 10)));  // the user's pattern
    EXPECT_FALSE(data.contains("A35"));                                    // two readings exported
    EXPECT_TRUE(book["merged"]["数据表"].toArray().contains("A1:E1"));
    EXPECT_TRUE(book["drawings"]["曲线"].toBool());
    EXPECT_EQ(book["media"].toArray().size(), 1);
    const QJsonObject signatures = book["cells"]["签名信息"].toObject();
    EXPECT_EQ(signatures["C2"].toString(), "Anna Berg");
    EXPECT_EQ(signatures["A2"].toDouble(), 1);
}

TEST_F(ExcelCreatorFileTest, MultiLoggerWorkbookReadsBack) {
    auto usb = workbook_fixture::logger<UsbWorkbookLogger>(true);
    auto serial = workbook_fixture::logger<ComWorkbookLogger>(false);
    usb->setRecordList({reading(at(8, 0), -100.0f, 40.0f), reading(at(8, 10), 20.0f, 41.0f)});
    const QString path = dir_.filePath("multi.xlsx");
    // std::nullopt leaves no lower bound, and at(8, 5) is the end, so only the 08:00 reading fits.
    // Its -100 temperature is written as "NC".
    ASSERT_TRUE(
        ExcelCreator().exportXlsMulti(path, {usb, serial}, imagePath_, std::nullopt, at(8, 5)));

    const QJsonObject book = xlsx_python::read(path);
    ASSERT_FALSE(book.isEmpty());
    EXPECT_EQ(book["sheets"].toArray(), (QJsonArray{"概述", "数据表", "曲线"}));
    const QJsonObject summary = book["cells"]["概述"].toObject();
    EXPECT_EQ(summary["A1"].toString(), "数据报告");
    EXPECT_EQ(summary["C3"].toString(), "设备名称2:SN1T-9");
    EXPECT_EQ(summary["B30"].toDouble(), 2);
    EXPECT_TRUE(book["merged"]["概述"].toArray().contains("A1:D1"));
    const QJsonObject table = book["cells"]["数据表"].toObject();
    EXPECT_EQ(table["B3"].toString(), "NC");  // a disconnected probe, as every output shows it
    EXPECT_FALSE(table.contains("A4"));       // 08:10 is after the end of the filter
    EXPECT_TRUE(table["D3"].isString());
    EXPECT_TRUE(book["drawings"]["曲线"].toBool());
}

// The reading tables stand side by side and are written across them a row at a time: tables
// of different lengths each keep every reading the filter lets through (one skipped before the
// start in the middle of a table included), in order, and no table gets a cell of another.
TEST_F(ExcelCreatorFileTest, MultiLoggerTablesOfDifferentLengthsKeepEveryReading) {
    auto first = workbook_fixture::logger<UsbWorkbookLogger>(true);
    // The 07:00 reading, placed second, falls before the 07:30 start. The 08:30 reading falls
    // after the 08:25 end. Rows 3 to 5 of columns A–C therefore hold 08:00, 08:10 and 08:20.
    first->setRecordList({reading(at(8, 0), 20.0f, 50.0f), reading(at(7, 0), 21.0f, 51.0f),
                          reading(at(8, 10), 22.0f, 52.0f), reading(at(8, 20), 23.0f, 53.0f),
                          reading(at(8, 30), 24.0f, 54.0f)});
    auto second = workbook_fixture::logger<ComWorkbookLogger>(false);
    second->setRecordList({reading(at(8, 0), 5.0f)});
    auto third = workbook_fixture::logger<UsbWorkbookLogger>(true);
    std::vector<DeviceDataRecordPtr> many;
    // Minutes 0, 5, 10, 15 and 20 give five readings, all inside the filter, in rows 3 to 7 of
    // columns G–I.
    for (int minute = 0; minute <= 20; minute += 5)
        many.push_back(reading(at(8, minute), 10.0f + float(minute), 60.0f));
    third->setRecordList(many);
    auto empty = workbook_fixture::logger<UsbWorkbookLogger>(true);
    // A logger with no readings still gets its header cells at J1 and J2, but no reading rows.
    empty->setRecordList({});

    const QString path = dir_.filePath("uneven.xlsx");
    ASSERT_TRUE(ExcelCreator().exportXlsMulti(path, {first, second, third, empty}, imagePath_,
                                              at(7, 30), at(8, 25)));
    const QJsonObject book = xlsx_python::read(path);
    ASSERT_FALSE(book.isEmpty());
    const QJsonObject table = book["cells"]["数据表"].toObject();

    // Columns A-C, D-F (no humidity: E only beside D), G-I, J-L; rows from 3.
    const auto date = [](const QDateTime& time) { return UserDateFormat::format(time); };
    const std::map<QString, QString> expected = {
        {"A3", date(at(8, 0))},  {"B3", "20.0"}, {"C3", "50.0"},
        {"A4", date(at(8, 10))}, {"B4", "22.0"}, {"C4", "52.0"},
        {"A5", date(at(8, 20))}, {"B5", "23.0"}, {"C5", "53.0"},
        {"D3", date(at(8, 0))},  {"E3", "5.0"},  {"G3", date(at(8, 0))},
        {"H3", "10.0"},          {"I3", "60.0"}, {"G4", date(at(8, 5))},
        {"H4", "15.0"},          {"I4", "60.0"}, {"G5", date(at(8, 10))},
        {"H5", "20.0"},          {"I5", "60.0"}, {"G6", date(at(8, 15))},
        {"H6", "25.0"},          {"I6", "60.0"}, {"G7", date(at(8, 20))},
        {"H7", "30.0"},          {"I7", "60.0"},
    };
    std::map<QString, QString> readings;
    for (auto it = table.begin(); it != table.end(); ++it) {
        // mid(1) reads the row from a single-letter column name, which covers A–L. For example,
        // "G7" gives 7, and header rows 1 and 2 are dropped.
        if (it.key().mid(1).toInt() >= 3) readings[it.key()] = it.value().toString();
    }
    // The maps must match exactly, so any stray cell fails the test, such as an F value beside the
    // second table or a row under the empty table.
    EXPECT_EQ(readings, expected);
    // The headers of every table, the empty one's too.
    EXPECT_EQ(table["J1"].toString(), "设备名称4:SN1T-9");
    EXPECT_EQ(table["J2"].toString(), "时间");
    EXPECT_EQ(table["D2"].toString(), "时间");
}

TEST_F(ExcelCreatorFileTest, UnwritablePathAnswersNo) {
    auto logger = workbook_fixture::logger<UsbWorkbookLogger>();
    const QString missingFolder = dir_.filePath("no/such/folder/report.xlsx");
    // The target's parent folders do not exist, so the write fails.
    EXPECT_FALSE(ExcelCreator().exportXls(missingFolder, *logger, imagePath_, {}));
    // The path given is the temporary folder itself, so no file can be written there.
    EXPECT_FALSE(ExcelCreator().exportXlsMulti(dir_.path(), {logger, logger}, imagePath_,
                                               std::nullopt, std::nullopt));
    // A missing picture leaves the chart sheet empty but the workbook is still written.
    const QString path = dir_.filePath("nochart.xlsx");
    ASSERT_TRUE(
        ExcelCreator().exportXls(path, *logger, dir_.filePath("missing.jpg"), *logger->readings()));
    const QJsonObject book = xlsx_python::read(path);
    // The written workbook's sheet list ends at the chart sheet.
    EXPECT_EQ(book["sheets"].toArray(), (QJsonArray{"数据表", "曲线"}));
    EXPECT_FALSE(book["drawings"]["曲线"].toBool());
}
