#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

// The cell styles of the report workbooks. The writer turns each into one library format:
//  Title    centre/vertical centre, blue (0x0000FF), 18 pt - report and logger titles
//  Creation right/vertical centre, 14 pt                  - the creation line
//  Section  left/vertical centre, 14 pt                   - block headings
//  Normal   left/vertical centre, 10 pt                   - every other cell
//  Red, Blue, Green  as Normal in 0xFF0000, 0x0000FF, 0x00FF00 - alarms and tags
enum class CellStyle { Title, Creation, Section, Normal, Red, Blue, Green };

// One cell operation of a sheet: a text, a number, or a text merged over a range of columns of
// one row. Rows and columns count from 0 (row 0, column 0 is A1).
struct WorkbookCell {
    enum class Kind { Text, Number, Merge };
    Kind kind = Kind::Text;
    int row = 0;
    int col = 0;
    int lastCol = 0;  // Merge only: the last column of the range
    QString text;
    double number = 0;
    CellStyle style = CellStyle::Normal;
};

// Takes a sheet's cells as the layouts make them. The file writer hands each cell straight to
// the workbook library, so a sheet of 100,000 readings is never held as a list of cells.
class WorkbookCellSink {
  public:
    virtual ~WorkbookCellSink() = default;
    virtual void cell(const WorkbookCell& cell) = 0;
    // A text cell whose text is already UTF-8 (nul-terminated, valid only during the call): the
    // long tables write theirs so, with no QString per cell. By default it becomes a Text cell.
    virtual void utf8Text(int row, int col, const char* text, CellStyle style);
    // The cells from here on come in row order, each row below every cell made before.
    virtual void rowsInOrderFromHere() {}
};

// What one worksheet holds, as plain data: its name, its cells in the order they are written
// and an optional picture at A1. The report layouts build these without touching a file, so
// what a sheet shows is tested directly; WorkbookFileWriter turns them into the file.
class WorkbookSheet {
  public:
    WorkbookSheet() = default;
    explicit WorkbookSheet(QString sheetName) : name(std::move(sheetName)) {}

    QString name;
    std::vector<WorkbookCell> cells;
    std::optional<QString> imagePath;  // inserted at A1 at the picture's own size
    // When set, cells go to it instead of into `cells`.
    WorkbookCellSink* sink = nullptr;

    void text(int row, int col, const QString& value, CellStyle style = CellStyle::Normal);
    void number(int row, int col, double value, CellStyle style = CellStyle::Normal);
    // The same as text() for a text already in UTF-8 (nul-terminated); kept cells hold it as a
    // QString like any other text.
    void utf8Text(int row, int col, const char* value, CellStyle style = CellStyle::Normal);
    void merge(int row, int firstCol, int lastCol, const QString& value, CellStyle style);
    // Tells the writer that the cells made from now on come in row order, below every cell made
    // so far, so it may write them out row by row (a long table then needs no memory per cell).
    void rowsInOrderFromHere();

    // The last cell written whose range covers (row, col); null when none does.
    const WorkbookCell* cellAt(int row, int col) const;
    // The text of that cell (a number as "%g"); empty when no cell covers it.
    QString textAt(int row, int col) const;
    // The highest row holding a cell; -1 for an empty sheet.
    int lastRow() const;
};

// One sheet of a workbook still to be made: its name, its picture and what fills its cells.
// The writer makes the sheets one after the other in the workbook's order.
struct WorkbookSheetPlan {
    QString name;
    std::optional<QString> imagePath;
    std::function<void(WorkbookSheet&)> fill;  // may be empty (a picture sheet)
};

// The sheets a plan makes, with their cells kept (for display tests and comparisons).
std::vector<WorkbookSheet> collectSheets(const std::vector<WorkbookSheetPlan>& plans);
