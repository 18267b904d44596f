#pragma once

#include <QString>
#include <vector>

#include "until/WorkbookSheet.h"

// Writes report sheets (WorkbookSheet) as one .xlsx file through libxlsxwriter, in the library's
// default (in-memory) mode; the file is produced when the workbook is closed.
class WorkbookFileWriter {
  public:
    // True only when the library wrote the whole file. A picture that cannot be read leaves its
    // sheet without it and does not fail the file; a sheet name the library refuses is replaced
    // by the library's default name, so no sheet and no cell is lost.
    static bool write(const QString& path, const std::vector<WorkbookSheet>& sheets);
    // The same from sheet plans: each plan's cells go to the library as they are made.
    static bool write(const QString& path, const std::vector<WorkbookSheetPlan>& plans);
};
