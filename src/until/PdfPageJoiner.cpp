/*
 * Joins pages of several in-memory PDF parts into one document, in the order given by `pages`.
 * Each part is parsed with qpdf and every reference is checked; then the first part's page list is
 * emptied and refilled with the referenced pages, and the base is written to memory and copied to
 * `out`. Any failure (no input, a bad reference, a qpdf exception, a short write) returns false,
 * with the reason in *error when it is given.
 */
#include "until/PdfPageJoiner.h"

#include <QIODevice>
#include <exception>
#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

std::unique_ptr<QPDF> readPart(const QByteArray& pdf, int index) {
    auto doc = std::make_unique<QPDF>();
    doc->setSuppressWarnings(true);
    // qpdf names the input by this text in its messages, so an error tells which part failed.
    const std::string name = "part " + std::to_string(index);
    doc->processMemoryFile(name.c_str(), pdf.constData(), size_t(pdf.size()));
    return doc;
}

}  // namespace

bool PdfPageJoiner::join(const std::vector<QByteArray>& parts, const std::vector<PageRef>& pages,
                         QIODevice& out, QString* error) {
    const auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    if (parts.empty() || pages.empty()) return fail(QStringLiteral("nothing to join"));
    try {
        // The first part is the base: its catalogue and information stay, its page list is
        // rebuilt in the order asked for.
        std::vector<std::unique_ptr<QPDF>> docs;
        std::vector<std::vector<QPDFPageObjectHelper>> partPages;
        for (size_t i = 0; i < parts.size(); ++i) {
            docs.push_back(readPart(parts[i], int(i)));
            partPages.push_back(QPDFPageDocumentHelper(*docs.back()).getAllPages());
        }
        // Every reference is checked before the base changes, so a bad one fails before any page
        // is moved.
        for (const PageRef& ref : pages) {
            if (ref.part < 0 || size_t(ref.part) >= parts.size() || ref.page < 0 ||
                size_t(ref.page) >= partPages[size_t(ref.part)].size())
                return fail(QStringLiteral("page %1 of part %2 does not exist")
                                .arg(ref.page)
                                .arg(ref.part));
        }
        QPDF& base = *docs.front();
        QPDFPageDocumentHelper basePages(base);
        // The base's own pages stay reachable through partPages, so the part 0 pages that are
        // asked for are added back below.
        for (QPDFPageObjectHelper& page : partPages.front()) basePages.removePage(page);
        for (const PageRef& ref : pages)
            basePages.addPage(partPages[size_t(ref.part)][size_t(ref.page)], false);

        QPDFWriter writer(base);
        writer.setOutputMemory();
        // The parts' streams are already compressed: copy them byte for byte.
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setObjectStreamMode(qpdf_o_disable);
        writer.write();
        const std::shared_ptr<Buffer> bytes = writer.getBufferSharedPointer();
        const qint64 size = qint64(bytes->getSize());
        // A short write to the device fails with the device's own error text.
        if (out.write(reinterpret_cast<const char*>(bytes->getBuffer()), size) != size)
            return fail(out.errorString());
        return true;
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}
