/*
 * Loads the PDF module on first use and routes the program's PdfPageJoiner and PdfTableText entry
 * points to the module's exported functions, found by name with dlsym. pdfModulePath picks the
 * file, pdfModule opens it once per process, and PdfLibrary::function looks a symbol up. Each
 * entry point caches its looked-up pointer in a function-local static, so each symbol is resolved
 * at most once. When the module or a symbol is missing, the entry point returns a failure result
 * instead of calling through null.
 */
#include "until/reports/PdfLibrary.h"

#include <dlfcn.h>

#include <QFileInfo>
#include <QLoggingCategory>

#include "until/reports/PdfPageJoiner.h"
#include "until/reports/PdfTableText.h"

namespace {
Q_LOGGING_CATEGORY(lcPdfLibrary, "quillmere.pdf")

QString pdfModulePath() {
    // /proc/self/exe is the Linux link to the running executable; canonicalFilePath resolves links
    // so the prefix test below compares real paths.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // The trailing slash keeps a sibling folder whose name merely begins with the build folder's
    // name, such as ".../build2/app" against ".../build", from matching.
    const QString buildDir = QStringLiteral(QUILLMERE_BUILD_DIR "/");
    // Only a program of this build folder loads the module built there.
    if (program.startsWith(buildDir)) return QStringLiteral(QUILLMERE_PDF_MODULE_BUILT);
    return QFileInfo(program).absolutePath() +
           QStringLiteral("/" QUILLMERE_PDF_MODULE_FROM_PROGRAM);
}

void* pdfModule() {
    // Loaded once, by whichever thread needs it first; kept for the process.
    static void* const handle = [] {
        const QByteArray path = pdfModulePath().toLocal8Bit();
        // RTLD_NOW resolves every symbol of the module at load, so a missing dependency fails here
        // rather than at a first call; RTLD_LOCAL keeps the module's symbols out of the namespace
        // used for later loads.
        void* loaded = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!loaded) qCWarning(lcPdfLibrary) << "long reports cannot be joined:" << dlerror();
        return loaded;
    }();
    return handle;
}

template <typename Function>
Function* pdfModuleFunction(const char* name) {
    // The function types below must match the signatures exported in PdfModuleEntry.cpp exactly,
    // since nothing checks them at run time; null stays null.
    return reinterpret_cast<Function*>(PdfLibrary::function(name));
}

using JoinFunction = bool(const std::vector<QByteArray>&,
                          const std::vector<PdfPageJoiner::PageRef>&, QIODevice&, QString*);
using ApplyFunction = PdfTableText::Result(const QByteArray&,
                                           const std::vector<PdfTableText::Page>&,
                                           const PdfTableText::Texts&, QIODevice&);
using TextMapFunction = QHash<char16_t, uint16_t>(const QByteArray&);
}  // namespace

void* PdfLibrary::function(const char* name) {
    void* module = pdfModule();
    // The load failure was already logged when the module was opened.
    if (!module) return nullptr;
    void* found = dlsym(module, name);
    // Callers keep the result in a static, so a missing name is logged once per entry point.
    if (!found) qCWarning(lcPdfLibrary) << "the PDF module lacks" << name;
    return found;
}

bool PdfPageJoiner::join(const std::vector<QByteArray>& parts, const std::vector<PageRef>& pages,
                         QIODevice& out, QString* error) {
    // Resolved on the first call; every later call reuses the pointer, null included.
    static auto* const join = pdfModuleFunction<JoinFunction>("quillmere_pdf_join");
    if (join) return join(parts, pages, out, error);
    if (error) *error = QStringLiteral("the PDF module could not be loaded");
    return false;
}

PdfTableText::Result PdfTableText::apply(const QByteArray& pdf, const std::vector<Page>& pages,
                                         const Texts& texts, QIODevice& out) {
    static auto* const apply = pdfModuleFunction<ApplyFunction>("quillmere_pdf_table_text");
    // Without the module the painter draws the cells, as for a document the module refuses.
    return apply ? apply(pdf, pages, texts, out) : Result::Refused;
}

QHash<char16_t, uint16_t> PdfTableText::readTextMap(const QByteArray& cmap) {
    static auto* const read = pdfModuleFunction<TextMapFunction>("quillmere_pdf_text_map");
    return read ? read(cmap) : QHash<char16_t, uint16_t>();
}
