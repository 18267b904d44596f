#pragma once

#include <xlsxwriter.h>

// libxlsxwriter (and the zip and crypto libraries under it) is loaded when the first workbook
// is written, not when the program starts: most starts write none, and loading and relocating
// those libraries was a good part of the start's cost. The functions of its C API the writers
// call are defined in XlsxwriterLibrary.cpp; each looks its real counterpart up here. When the
// library cannot be loaded a workbook cannot be made (`workbook_new_opt` answers NULL, the rest
// an error), with the reason in the log.
class XlsxwriterLibrary {
  public:
    // The loaded library's function `name`, or null (library or function missing).
    static void* function(const char* name);
    // The library's file name as the program loads it (its SONAME).
    static const char* fileName();
};
