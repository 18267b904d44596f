/*
 * Writes report sheets into an .xlsx file through libxlsxwriter. Each sheet plan fills a
 * WorkbookSheet whose sink is a LibrarySink, which turns every cell into a library write using a
 * format taken from Formats, a cache shared by all sheets of the workbook. In row-by-row mode the
 * library's constant-memory option is on, and that mode takes rows in increasing order, so the
 * sink holds a sheet's cells until the sheet says its rows are ordered or its fill ends, then
 * writes them sorted by row. The overload taking finished sheets wraps each one as a plan that
 * replays its cells.
 */
#include "until/reports/WorkbookFileWriter.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <string>

namespace {

struct StyleLook {
    uint8_t horizontal;
    uint8_t vertical;
    lxw_color_t color;  // 0: the default colour
    double size;
};

// Maps a style to alignment, font colour and size; the return after the switch covers values
// outside the enum.
StyleLook lookOf(CellStyle style) {
    switch (style) {
        case CellStyle::Title:
            return {LXW_ALIGN_CENTER, LXW_ALIGN_VERTICAL_CENTER, 0x0000FF, 18};
        case CellStyle::Creation:
            return {LXW_ALIGN_RIGHT, LXW_ALIGN_VERTICAL_CENTER, 0, 14};
        case CellStyle::Section:
            return {LXW_ALIGN_LEFT, LXW_ALIGN_VERTICAL_CENTER, 0, 14};
        case CellStyle::Normal:
            return {LXW_ALIGN_LEFT, LXW_ALIGN_VERTICAL_CENTER, 0, 10};
        case CellStyle::Red:
            return {LXW_ALIGN_LEFT, LXW_ALIGN_VERTICAL_CENTER, 0xFF0000, 10};
        case CellStyle::Blue:
            return {LXW_ALIGN_LEFT, LXW_ALIGN_VERTICAL_CENTER, 0x0000FF, 10};
        case CellStyle::Green:
            return {LXW_ALIGN_LEFT, LXW_ALIGN_VERTICAL_CENTER, 0x00FF00, 10};
    }
    return {LXW_ALIGN_LEFT, LXW_ALIGN_VERTICAL_CENTER, 0, 10};
}

// The cache is indexed by the style's value, so Green must stay the last enumerator.
constexpr size_t kStyleCount = size_t(CellStyle::Green) + 1;

// The library's formats, made on first use and owned by the workbook.
class Formats {
  public:
    explicit Formats(lxw_workbook* workbook) : workbook_(workbook) {}
    lxw_format* get(CellStyle style) {
        // A reference into the cache, so a newly made format is stored in place; a null slot means
        // it has not been made yet.
        lxw_format*& format = formats_[size_t(style)];
        if (!format) {
            const StyleLook look = lookOf(style);
            format = workbook_add_format(workbook_);
            // Horizontal and vertical alignment are separate settings in the library, so both are
            // applied to the same format.
            format_set_align(format, look.horizontal);
            format_set_align(format, look.vertical);
            if (look.color != 0) format_set_font_color(format, look.color);
            format_set_font_size(format, look.size);
        }
        return format;
    }

  private:
    lxw_workbook* workbook_;
    std::array<lxw_format*, kStyleCount> formats_{};
};

// Hands each cell to the library as the layout makes it.
class LibrarySink : public WorkbookCellSink {
  public:
    LibrarySink(lxw_worksheet* sheet, Formats& formats, bool holdUntilOrdered)
        : sheet_(sheet), formats_(formats), holding_(holdUntilOrdered) {}

    void cell(const WorkbookCell& cell) override {
        // While holding, each cell is copied into held_ instead of written.
        if (holding_) {
            held_.push_back(cell);
            return;
        }
        write(cell);
    }

    void utf8Text(int row, int col, const char* text, CellStyle style) override {
        if (holding_) {
            WorkbookCellSink::utf8Text(row, col, text, style);
            return;
        }
        // Raw UTF-8 goes straight to the library, with no QString conversion.
        worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(col), text, formats_.get(style));
    }

    void rowsInOrderFromHere() override { release(); }

    // Writes the held cells sorted by row (in the order they were made within a row).
    void release() {
        // A second call does nothing, so the writer's release after the fill is harmless once the
        // sheet has called rowsInOrderFromHere.
        if (!holding_) return;
        holding_ = false;
        // A stable sort keeps the in-row order: cells at rows 5, 2, 5 (columns 0, 1, 1) come out
        // as (2,1), (5,0), (5,1).
        std::stable_sort(
            held_.begin(), held_.end(),
            [](const WorkbookCell& a, const WorkbookCell& b) { return a.row < b.row; });
        for (const WorkbookCell& cell : held_) write(cell);
        // Assigning an empty vector also drops the held storage.
        held_ = {};
    }

  private:
    void write(const WorkbookCell& cell) {
        lxw_format* format = formats_.get(cell.style);
        const auto row = lxw_row_t(cell.row);
        const auto col = lxw_col_t(cell.col);
        switch (cell.kind) {
            case WorkbookCell::Kind::Text:
                worksheet_write_string(sheet_, row, col, utf8(cell.text), format);
                break;
            case WorkbookCell::Kind::Number:
                worksheet_write_number(sheet_, row, col, cell.number, format);
                break;
            case WorkbookCell::Kind::Merge:
                // The merge spans col to lastCol within one row and carries the text.
                worksheet_merge_range(sheet_, row, col, row, lxw_col_t(cell.lastCol),
                                      utf8(cell.text), format);
                break;
        }
    }

    // The library copies the text; one buffer serves every cell.
    const char* utf8(const QString& text) {
        // Fast path: pure ASCII is copied byte by byte. The first non-ASCII unit discards that
        // partial copy and converts the whole string at once. The pointer stays valid only until
        // the next call.
        buffer_.clear();
        // The reservation allows up to three UTF-8 bytes per UTF-16 unit, plus the terminator.
        buffer_.reserve(size_t(text.size()) * 3 + 1);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            if (c >= 0x80) {  // anything beyond ASCII: Qt's encoder (surrogates included)
                buffer_ = text.toStdString();
                return buffer_.c_str();
            }
            buffer_.push_back(char(c));
        }
        return buffer_.c_str();
    }

    lxw_worksheet* sheet_;
    Formats& formats_;
    bool holding_;
    std::vector<WorkbookCell> held_;
    std::string buffer_;
};

}  // namespace

bool WorkbookFileWriter::write(const QString& path, const std::vector<WorkbookSheet>& sheets) {
    std::vector<WorkbookSheetPlan> plans;
    plans.reserve(sheets.size());
    for (const WorkbookSheet& content : sheets) {
        // The lambda captures the sheet by reference, which holds because the plans are used only
        // within this call.
        plans.push_back({content.name, content.imagePath, [&content](WorkbookSheet& sheet) {
                             for (const WorkbookCell& cell : content.cells) sheet.sink->cell(cell);
                         }});
    }
    return write(path, plans);
}

bool WorkbookFileWriter::write(const QString& path, const std::vector<WorkbookSheetPlan>& plans,
                               Memory memory) {
    const QByteArray filename = path.toUtf8();
    // One flag sets both the library's constant-memory option and whether the sinks hold their
    // cells.
    const bool rowByRow = memory == Memory::RowByRow;
    lxw_workbook_options options{};
    options.constant_memory = rowByRow ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* workbook = workbook_new_opt(filename.constData(), &options);
    if (!workbook) return false;

    Formats formats(workbook);
    for (const WorkbookSheetPlan& plan : plans) {
        const QByteArray name = plan.name.toUtf8();
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.constData());
        // If the library refuses the name, the sheet is added again under the library's default
        // name.
        if (!sheet) sheet = workbook_add_worksheet(workbook, nullptr);
        if (!sheet) {
            workbook_close(workbook);  // frees it; the file may be partial, so answer NO
            return false;
        }
        if (plan.fill) {
            // Each sheet gets a fresh sink. The release after the fill writes whatever is still
            // held; in Whole mode nothing is held and each cell goes out at once.
            LibrarySink sink(sheet, formats, rowByRow);
            WorkbookSheet content(plan.name);
            content.sink = &sink;
            plan.fill(content);
            sink.release();
        }
        if (plan.imagePath) {
            // The picture is anchored at the first cell; the call's result is not checked.
            worksheet_insert_image(sheet, 0, 0, plan.imagePath->toUtf8().constData());
        }
    }
    // The file is produced only at close, so the close result alone decides the answer.
    return workbook_close(workbook) == LXW_NO_ERROR;
}
