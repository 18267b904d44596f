/*
 * Records a worksheet's cells either in its own list or through a sink. Each cell method builds
 * one WorkbookCell and hands it on, so a sheet with a sink keeps nothing and cellAt, textAt and
 * lastRow then find nothing. collectSheets fills sheets without a sink, so their cells stay for
 * reading.
 */
#include "until/reports/WorkbookSheet.h"

#include <algorithm>

namespace {

// With a sink the cell is passed by reference and dropped here. Without one it is moved into cells
// in call order, and cellAt depends on that order.
void put(WorkbookSheet& sheet, WorkbookCell&& cell) {
    if (sheet.sink) {
        sheet.sink->cell(cell);
    } else {
        sheet.cells.push_back(std::move(cell));
    }
}

}  // namespace

void WorkbookSheet::text(int row, int col, const QString& value, CellStyle style) {
    put(*this, {WorkbookCell::Kind::Text, row, col, col, value, 0, style});
}

void WorkbookSheet::number(int row, int col, double value, CellStyle style) {
    put(*this, {WorkbookCell::Kind::Number, row, col, col, {}, value, style});
}

void WorkbookSheet::utf8Text(int row, int col, const char* value, CellStyle style) {
    if (sink) {
        // The raw UTF-8 goes to the sink unconverted; only a kept cell is turned into a QString.
        sink->utf8Text(row, col, value, style);
    } else {
        cells.push_back(
            {WorkbookCell::Kind::Text, row, col, col, QString::fromUtf8(value), 0, style});
    }
}

void WorkbookCellSink::utf8Text(int row, int col, const char* text, CellStyle style) {
    cell({WorkbookCell::Kind::Text, row, col, col, QString::fromUtf8(text), 0, style});
}

void WorkbookSheet::merge(int row, int firstCol, int lastCol, const QString& value,
                          CellStyle style) {
    put(*this, {WorkbookCell::Kind::Merge, row, firstCol, lastCol, value, 0, style});
}

void WorkbookSheet::rowsInOrderFromHere() {
    if (sink) sink->rowsInOrderFromHere();
}

std::vector<WorkbookSheet> collectSheets(const std::vector<WorkbookSheetPlan>& plans) {
    std::vector<WorkbookSheet> sheets;
    sheets.reserve(plans.size());
    for (const WorkbookSheetPlan& plan : plans) {
        WorkbookSheet sheet(plan.name);
        sheet.imagePath = plan.imagePath;
        // An empty fill leaves a sheet with only its name and picture.
        if (plan.fill) plan.fill(sheet);
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

const WorkbookCell* WorkbookSheet::cellAt(int row, int col) const {
    // Searched from the newest cell, so a later write to the same place wins. Text and number
    // cells have lastCol equal to col. A merge over columns 2 to 4 answers for (row, 3), and one
    // whose lastCol is below col covers col alone.
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        if (it->row == row && col >= it->col && col <= std::max(it->col, it->lastCol)) return &*it;
    }
    return nullptr;
}

QString WorkbookSheet::textAt(int row, int col) const {
    const WorkbookCell* cell = cellAt(row, col);
    if (!cell) return {};
    if (cell->kind == WorkbookCell::Kind::Number) return QString::number(cell->number, 'g', 15);
    return cell->text;
}

int WorkbookSheet::lastRow() const {
    int last = -1;
    for (const WorkbookCell& cell : cells) last = std::max(last, cell.row);
    return last;
}
