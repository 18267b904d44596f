// The entry points of the PDF module (built from PdfPageJoiner.cpp, PdfTableText.cpp and this
// file, see until/reports/PdfLibrary.h): the only symbols it shows; the program looks them up by
// name.
#include "until/reports/PdfPageJoiner.h"
#include "until/reports/PdfTableText.h"

#define QUILLMERE_PDF_EXPORT extern "C" __attribute__((visibility("default")))

QUILLMERE_PDF_EXPORT bool quillmere_pdf_join(const std::vector<QByteArray>& parts,
                                             const std::vector<PdfPageJoiner::PageRef>& pages,
                                             QIODevice& out, QString* error) {
    return PdfPageJoiner::join(parts, pages, out, error);
}

QUILLMERE_PDF_EXPORT PdfTableText::Result quillmere_pdf_table_text(
    const QByteArray& pdf, const std::vector<PdfTableText::Page>& pages,
    const PdfTableText::Texts& texts, QIODevice& out) {
    return PdfTableText::apply(pdf, pages, texts, out);
}

QUILLMERE_PDF_EXPORT QHash<char16_t, uint16_t> quillmere_pdf_text_map(const QByteArray& cmap) {
    return PdfTableText::readTextMap(cmap);
}
