#pragma once

#include <string>

// Number texts of the workbook's long tables, written straight into a UTF-8 buffer: a table of
// 100,000 readings writes two of them a row, and the C library's printf costs more than the rest
// of a cell.
class WorkbookNumberText {
  public:
    // Appends the value with one decimal, exactly as SummaryFormat::oneDecimal writes it (the C
    // library's "%.1f": nearest, ties to even on the binary value; "nan", "inf" as printf).
    static void appendOneDecimal(double value, std::string& out);
    // The same for a logger's value, a float.
    static void appendOneDecimal(float value, std::string& out);
};
