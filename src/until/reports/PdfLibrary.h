#pragma once

// The PDF joining and table-text code (PdfPageJoiner, PdfTableText) and libqpdf under it live
// in a module of their own, loaded when a report first needs them: most starts write no PDF,
// and loading and relocating libqpdf with the crypto libraries it needs was the largest single
// part of the start's cost. In the program their entry points (PdfLibrary.cpp) look the
// module's counterparts up here. The module is looked for beside the build when the program
// runs from its build folder, else where the installation put it, relative to the program.
class PdfLibrary {
  public:
    // The module's function `name`, or null (module or function missing; the reason is
    // logged once).
    static void* function(const char* name);
};
