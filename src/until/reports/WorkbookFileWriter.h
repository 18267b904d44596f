#pragma once

#include <QString>
#include <vector>

#include "until/reports/WorkbookSheet.h"

// Writes report sheets (WorkbookSheet) as one .xlsx file through libxlsxwriter, in the library's
// default (in-memory) mode; the file is produced when the workbook is closed.
class WorkbookFileWriter {
  public:
    // True only when the library wrote the whole file. A picture that cannot be read leaves its
    // sheet without it and does not fail the file; a sheet name the library refuses is replaced
    // by the library's default name, so no sheet and no cell is lost.
    static bool write(const QString& path, const std::vector<WorkbookSheet>& sheets);
    // How the library holds the cells until the file is closed.
    enum class Memory {
        // Every cell until the end: cells may come in any order.
        Whole,
        // Row by row: a sheet's cells are held until it says its rows come in order
        // (WorkbookSheet::rowsInOrderFromHere) or ends, then written sorted by row; after
        // that each row goes out as soon as the next begins.
        RowByRow
    };
    // The same from sheet plans: each plan's cells go to the library as they are made.
    static bool write(const QString& path, const std::vector<WorkbookSheetPlan>& plans,
                      Memory memory = Memory::Whole);
};
