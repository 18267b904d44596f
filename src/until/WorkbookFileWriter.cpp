/*
 * Report sheets become one .xlsx workbook. write creates the workbook and adds one worksheet per
 * sheet, in order. It writes each sheet's cells with formats from a single Formats cache that
 * builds each style on first use and shares it across every sheet. It inserts the optional picture
 * at the top-left cell, then closes the workbook, which is when the file is produced.
 */
#include "until/WorkbookFileWriter.h"

#include <xlsxwriter.h>

#include <array>

namespace {

struct StyleLook {
    uint8_t horizontal;
    uint8_t vertical;
    lxw_color_t color;  // 0: the default colour
    double size;
};

// Each style maps to an alignment, a colour and a size. The return after the switch gives any
// value outside the enumeration the Normal look.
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

// There is one slot per style, indexed by the enum's value, which holds only while Green is the
// highest CellStyle value.
constexpr size_t kStyleCount = size_t(CellStyle::Green) + 1;

// The library's formats, made on first use and owned by the workbook.
class Formats {
  public:
    explicit Formats(lxw_workbook* workbook) : workbook_(workbook) {}
    lxw_format* get(CellStyle style) {
        // This is a reference into the array, so the format made here is cached for later calls.
        // Formats belong to the workbook and are freed when it closes.
        lxw_format*& format = formats_[size_t(style)];
        if (!format) {
            const StyleLook look = lookOf(style);
            format = workbook_add_format(workbook_);
            // format_set_align sets either the horizontal or the vertical alignment depending on
            // the value, so two calls apply both.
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

void writeCells(lxw_worksheet* sheet, const WorkbookSheet& content, Formats& formats) {
    for (const WorkbookCell& cell : content.cells) {
        lxw_format* format = formats.get(cell.style);
        const auto row = lxw_row_t(cell.row);
        const auto col = lxw_col_t(cell.col);
        switch (cell.kind) {
            case WorkbookCell::Kind::Text:
                // The UTF-8 temporary lives until the end of the call, so its data stays valid
                // while the library reads it.
                worksheet_write_string(sheet, row, col, cell.text.toUtf8().constData(), format);
                break;
            case WorkbookCell::Kind::Number:
                worksheet_write_number(sheet, row, col, cell.number, format);
                break;
            case WorkbookCell::Kind::Merge:
                // A merge spans the single row, from col to lastCol, with the text placed in the
                // merged cell.
                worksheet_merge_range(sheet, row, col, row, lxw_col_t(cell.lastCol),
                                      cell.text.toUtf8().constData(), format);
                break;
        }
    }
}

}  // namespace

bool WorkbookFileWriter::write(const QString& path, const std::vector<WorkbookSheet>& sheets) {
    const QByteArray filename = path.toUtf8();
    lxw_workbook* workbook = workbook_new(filename.constData());
    if (!workbook) return false;

    Formats formats(workbook);
    for (const WorkbookSheet& content : sheets) {
        const QByteArray name = content.name.toUtf8();
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.constData());
        // Passing no name makes the library use its default sheet name when it refuses the given
        // one.
        if (!sheet) sheet = workbook_add_worksheet(workbook, nullptr);
        if (!sheet) {
            workbook_close(workbook);  // frees it; the file may be partial, so answer NO
            return false;
        }
        writeCells(sheet, content, formats);
        if (content.imagePath) {
            worksheet_insert_image(sheet, 0, 0, content.imagePath->toUtf8().constData());
        }
    }
    // True only when closing wrote the file without error.
    return workbook_close(workbook) == LXW_NO_ERROR;
}
