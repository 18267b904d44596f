/*
 * Loads libxlsxwriter on first need and defines the library functions the writers call under their
 * own names, each forwarding to the real one found by dlsym. The library handle is cached for the
 * process, and each wrapper caches its own function pointer. A missing library or symbol makes
 * each call return null or an error instead of calling through.
 */
#include "until/reports/XlsxwriterLibrary.h"

#include <dlfcn.h>

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcXlsxwriter, "quillmere.xlsxwriter")

void* xlsxwriterHandle() {
    // Loaded once, by whichever thread writes the first workbook; kept for the process.
    static void* const handle = [] {
        // RTLD_NOW resolves all the library's symbols at load, so a missing dependency fails here
        // rather than at a later call. RTLD_LOCAL keeps its symbols from resolving references in
        // other libraries.
        void* loaded = dlopen(XlsxwriterLibrary::fileName(), RTLD_NOW | RTLD_LOCAL);
        // A failed load is cached as null too, so there is no retry and the warning is logged
        // once.
        if (!loaded) qCWarning(lcXlsxwriter) << "workbooks cannot be written:" << dlerror();
        return loaded;
    }();
    return handle;
}

// The real function of the same name and type, or null.
template <typename Function>
Function* realXlsxwriterFunction(const char* name) {
    // Function is the type of the header's declaration, so the pointer carries the real function's
    // exact signature.
    return reinterpret_cast<Function*>(XlsxwriterLibrary::function(name));
}
}  // namespace

void* XlsxwriterLibrary::function(const char* name) {
    void* handle = xlsxwriterHandle();
    if (!handle) return nullptr;
    // The lookup goes through the library's handle, so it searches that library and its
    // dependencies and finds its own definition rather than the same-named wrapper below.
    void* found = dlsym(handle, name);
    if (!found) qCWarning(lcXlsxwriter) << "the workbook library lacks" << name;
    return found;
}

const char* XlsxwriterLibrary::fileName() {
    return QUILLMERE_XLSXWRITER_SONAME;
}

// Each forwards to the library's own; the pointer is looked up once per function.
#define QUILLMERE_XLSXWRITER_FUNCTION(name) \
    static auto* const fn = realXlsxwriterFunction<decltype(name)>(#name)

extern "C" {

lxw_workbook* workbook_new_opt(const char* filename, lxw_workbook_options* options) {
    // A function-local static: the lookup runs on the first call only, and a null result stays
    // null for the process.
    QUILLMERE_XLSXWRITER_FUNCTION(workbook_new_opt);
    return fn ? fn(filename, options) : nullptr;
}

lxw_error workbook_close(lxw_workbook* workbook) {
    QUILLMERE_XLSXWRITER_FUNCTION(workbook_close);
    // Without the function, each call that returns lxw_error reports a non-success code, so the
    // caller treats the step as failed.
    return fn ? fn(workbook) : LXW_ERROR_MEMORY_MALLOC_FAILED;
}

lxw_format* workbook_add_format(lxw_workbook* workbook) {
    QUILLMERE_XLSXWRITER_FUNCTION(workbook_add_format);
    return fn ? fn(workbook) : nullptr;
}

lxw_worksheet* workbook_add_worksheet(lxw_workbook* workbook, const char* sheetname) {
    QUILLMERE_XLSXWRITER_FUNCTION(workbook_add_worksheet);
    return fn ? fn(workbook, sheetname) : nullptr;
}

void format_set_align(lxw_format* format, uint8_t alignment) {
    QUILLMERE_XLSXWRITER_FUNCTION(format_set_align);
    // The setters return nothing, so without the function the format stays as it is.
    if (fn) fn(format, alignment);
}

void format_set_font_color(lxw_format* format, lxw_color_t color) {
    QUILLMERE_XLSXWRITER_FUNCTION(format_set_font_color);
    if (fn) fn(format, color);
}

void format_set_font_size(lxw_format* format, double size) {
    QUILLMERE_XLSXWRITER_FUNCTION(format_set_font_size);
    if (fn) fn(format, size);
}

lxw_error worksheet_insert_image(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col,
                                 const char* filename) {
    QUILLMERE_XLSXWRITER_FUNCTION(worksheet_insert_image);
    return fn ? fn(worksheet, row, col, filename) : LXW_ERROR_MEMORY_MALLOC_FAILED;
}

lxw_error worksheet_merge_range(lxw_worksheet* worksheet, lxw_row_t first_row, lxw_col_t first_col,
                                lxw_row_t last_row, lxw_col_t last_col, const char* string,
                                lxw_format* format) {
    QUILLMERE_XLSXWRITER_FUNCTION(worksheet_merge_range);
    return fn ? fn(worksheet, first_row, first_col, last_row, last_col, string, format)
              : LXW_ERROR_MEMORY_MALLOC_FAILED;
}

lxw_error worksheet_write_number(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col,
                                 double number, lxw_format* format) {
    QUILLMERE_XLSXWRITER_FUNCTION(worksheet_write_number);
    return fn ? fn(worksheet, row, col, number, format) : LXW_ERROR_MEMORY_MALLOC_FAILED;
}

lxw_error worksheet_write_string(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col,
                                 const char* string, lxw_format* format) {
    QUILLMERE_XLSXWRITER_FUNCTION(worksheet_write_string);
    return fn ? fn(worksheet, row, col, string, format) : LXW_ERROR_MEMORY_MALLOC_FAILED;
}

}  // extern "C"

#undef QUILLMERE_XLSXWRITER_FUNCTION
