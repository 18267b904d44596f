#include "until/reports/WorkbookFileWriter.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>

#include "support/XlsxPython.h"

namespace {

// A sheet whose head is made out of row order (later rows first, a cell written twice), then a
// table in row order: what the single-logger data sheet does.
void headThenTable(WorkbookSheet& sheet) {
    sheet.merge(3, 0, 2, QStringLiteral("标题 3"), CellStyle::Section);
    sheet.text(1, 1, QStringLiteral("first"));
    sheet.merge(0, 0, 2, QStringLiteral("Title"), CellStyle::Title);
    sheet.text(1, 1, QStringLiteral("second"));  // the later text wins
    sheet.number(2, 0, 2.5);
    sheet.utf8Text(2, 1, "温度 held", CellStyle::Blue);  // a UTF-8 text held with the head
    sheet.rowsInOrderFromHere();
    for (int row = 4; row < 1004; ++row) {
        sheet.number(row, 0, row);
        sheet.text(row, 1, QStringLiteral("r%1").arg(row), CellStyle::Red);
        char text[32];
        std::snprintf(text, sizeof text, "u%d ℃", row);
        sheet.utf8Text(row, 2, text, CellStyle::Green);
    }
}

// A sheet that never says its rows are in order.
void unordered(WorkbookSheet& sheet) {
    sheet.text(5, 0, QStringLiteral("five"));
    sheet.text(0, 3, QStringLiteral("zero"));
    sheet.text(2, 1, QStringLiteral("two"));
}

}  // namespace

// Row by row or whole, the file holds exactly the cells the sheets made, whatever order the
// head of a sheet was made in.
TEST(WorkbookFileWriter, BothMemoryModesKeepEveryCell) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<WorkbookSheetPlan> plans = {
        {QStringLiteral("数据表"), std::nullopt, headThenTable},
        {QStringLiteral("其他"), std::nullopt, unordered},
        {QStringLiteral("空"), std::nullopt, {}},
    };
    for (const auto memory :
         {WorkbookFileWriter::Memory::Whole, WorkbookFileWriter::Memory::RowByRow}) {
        SCOPED_TRACE(memory == WorkbookFileWriter::Memory::Whole ? "whole" : "row by row");
        const QString path =
            dir.filePath(memory == WorkbookFileWriter::Memory::Whole ? "whole.xlsx" : "rows.xlsx");
        ASSERT_TRUE(WorkbookFileWriter::write(path, plans, memory));
        const QJsonObject book = xlsx_python::read(path);
        ASSERT_FALSE(book.isEmpty());
        EXPECT_EQ(book["sheets"].toArray(), (QJsonArray{"数据表", "其他", "空"}));

        const QJsonObject data = book["cells"]["数据表"].toObject();
        EXPECT_EQ(data["A1"].toString(), "Title");
        EXPECT_EQ(data["B2"].toString(), "second");
        EXPECT_EQ(data["A3"].toDouble(), 2.5);
        EXPECT_EQ(data["A4"].toString(), "标题 3");
        EXPECT_EQ(data["A5"].toDouble(), 4);
        EXPECT_EQ(data["B1004"].toString(), "r1003");
        EXPECT_EQ(data["B3"].toString(), "温度 held");
        EXPECT_EQ(data["C5"].toString(), "u4 ℃");
        EXPECT_EQ(data["C1004"].toString(), "u1003 ℃");
        EXPECT_FALSE(data.contains("A1005"));
        EXPECT_TRUE(book["merged"]["数据表"].toArray().contains("A4:C4"));

        const QJsonObject other = book["cells"]["其他"].toObject();
        EXPECT_EQ(other["A6"].toString(), "five");
        EXPECT_EQ(other["D1"].toString(), "zero");
        EXPECT_EQ(other["B3"].toString(), "two");
    }
}
