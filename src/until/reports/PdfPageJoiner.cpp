/*
 * Builds one PDF from several in-memory PDFs with libqpdf. Every part is parsed, the first part's
 * page list is emptied and refilled with the requested pages from all parts, and the result is
 * written without re-encoding any stream. Before writing, shareFonts reads the embedded TrueType
 * programs of the joined pages through readGlyphs and points a later part's font resource at a
 * font of the first part whose glyphs match from index zero. The vector docs keeps every part's
 * QPDF alive until the writer has run, as pages copied into the base draw their stream data from
 * those documents.
 */
#include "until/reports/PdfPageJoiner.h"

#include <QIODevice>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <string_view>
#include <vector>

namespace {

// processMemoryFile reads from the caller's bytes without copying them, so `pdf` must outlive the
// returned document; the name only labels qpdf's messages, and parse errors throw to join.
std::unique_ptr<QPDF> readPart(const QByteArray& pdf, int index) {
    auto doc = std::make_unique<QPDF>();
    doc->setSuppressWarnings(true);
    const std::string name = "part " + std::to_string(index);
    doc->processMemoryFile(name.c_str(), pdf.constData(), size_t(pdf.size()));
    return doc;
}

// The glyphs of a TrueType font program: each glyph's outline bytes and its advance width.
struct TrueTypeGlyphs {
    std::vector<std::string_view> outlines;
    std::vector<uint16_t> advances;
};

// Reads `bytes` big-endian bytes from `at`, as TrueType stores integers: bytes 0x01 0x02 give 258.
// Callers check beforehand that the range lies inside the string.
uint32_t be(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | uint8_t(b[at + size_t(i)]);
    return v;
}

// The font starts with a 12-byte header whose numTables sits at offset 4, followed by 16-byte
// table records of tag, checksum, offset and length; any record out of bounds or any required
// table missing yields nullopt.
std::optional<TrueTypeGlyphs> readGlyphs(const std::string& font) {
    if (font.size() < 12) return std::nullopt;
    struct Table {
        size_t offset = 0, length = 0;
    };
    std::map<std::string, Table> tables;
    const size_t count = be(font, 4, 2);
    if (font.size() < 12 + 16 * count) return std::nullopt;
    for (size_t i = 0; i < count; ++i) {
        const size_t record = 12 + 16 * i;
        const Table t{be(font, record + 8, 4), be(font, record + 12, 4)};
        // Compares the length against the room left after the offset, so a huge offset plus length
        // cannot wrap around.
        if (t.offset > font.size() || t.length > font.size() - t.offset) return std::nullopt;
        // A repeated tag keeps its last record.
        tables[font.substr(record, 4)] = t;
    }
    for (const char* needed : {"head", "maxp", "loca", "glyf", "hhea", "hmtx"})
        if (!tables.count(needed)) return std::nullopt;
    const Table head = tables["head"], maxp = tables["maxp"], loca = tables["loca"],
                glyf = tables["glyf"], hhea = tables["hhea"], hmtx = tables["hmtx"];
    // These minimum lengths reach the fields read below: indexToLocFormat at byte 50 of head,
    // numGlyphs at 4 of maxp, numberOfHMetrics at 34 of hhea.
    if (head.length < 54 || maxp.length < 6 || hhea.length < 36) return std::nullopt;
    const bool longOffsets = be(font, head.offset + 50, 2) != 0;
    const size_t glyphs = be(font, maxp.offset + 4, 2);
    const size_t metrics = be(font, hhea.offset + 34, 2);
    // loca holds one entry more than there are glyphs, the last marking the end of the final
    // glyph: 10 glyphs with short offsets need 22 bytes.
    if (metrics == 0 || hmtx.length < 4 * metrics ||
        loca.length < (glyphs + 1) * (longOffsets ? 4 : 2))
        return std::nullopt;
    const std::string_view data(font);
    TrueTypeGlyphs out;
    for (size_t g = 0; g < glyphs; ++g) {
        const auto offset = [&](size_t i) -> size_t {
            return longOffsets ? be(font, loca.offset + 4 * i, 4)
                               : size_t(be(font, loca.offset + 2 * i, 2)) * 2;
        };
        const size_t from = offset(g), to = offset(g + 1);
        // Offsets are relative to the start of glyf; an empty glyph, with equal offsets, gives an
        // empty outline.
        if (from > to || to > glyf.length) return std::nullopt;
        // The outline is a view into `font`, valid only while that string lives unchanged.
        out.outlines.push_back(data.substr(glyf.offset + from, to - from));
        // Each hmtx entry is 4 bytes, advance first; glyphs past numberOfHMetrics share the last
        // advance, so with 3 metrics glyph 7 reads entry 2.
        out.advances.push_back(uint16_t(be(font, hmtx.offset + 4 * std::min(g, metrics - 1), 2)));
    }
    return out;
}

// A page font as the joiner compares it: the font's name without its subset tag, and the
// glyphs of its embedded TrueType program.
struct EmbeddedFont {
    // The font's dictionary handle, put in place of a later part's matching font.
    QPDFObjectHandle font;
    std::string name;
    TrueTypeGlyphs glyphs;
    std::string bytes;  // the program, which the glyphs' outlines point into
};

// Answers null for anything that is not a font with an embedded TrueType (/FontFile2) program and
// a /BaseFont name; a Type0 font keeps its descriptor on its first descendant.
std::shared_ptr<EmbeddedFont> embeddedFont(QPDFObjectHandle font) {
    if (!font.isDictionary()) return nullptr;
    QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
    QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
    if (descendants.isArray() && descendants.getArrayNItems() > 0)
        descriptor = descendants.getArrayItem(0).getKey("/FontDescriptor");
    if (!descriptor.isDictionary()) return nullptr;
    QPDFObjectHandle program = descriptor.getKey("/FontFile2");
    QPDFObjectHandle baseFont = font.getKey("/BaseFont");
    if (!program.isStream() || !baseFont.isName()) return nullptr;
    auto out = std::make_shared<EmbeddedFont>();
    out->font = font;
    out->name = baseFont.getName();
    // A subset name "ABCDEF+Name" becomes "Name", so different subsets of one font compare equal.
    if (const size_t tag = out->name.find('+'); tag != std::string::npos)
        out->name.erase(0, tag + 1);
    // Generalized decoding undoes Flate and similar filters to give the raw program; unreadable
    // data throws, caught in join.
    const std::shared_ptr<Buffer> data = program.getStreamData(qpdf_dl_generalized);
    out->bytes.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    std::optional<TrueTypeGlyphs> glyphs = readGlyphs(out->bytes);
    if (!glyphs) return nullptr;
    out->glyphs = std::move(*glyphs);
    return out;
}

// Whether text set in `subset` reads the same set in `shared`: every glyph of `subset` stands
// at the same index of `shared` with the same outline and advance.
bool startsWith(const EmbeddedFont& shared, const EmbeddedFont& subset) {
    // A subset of 40 glyphs matches a shared font of 120 whose first 40 outlines and advances
    // agree.
    const size_t n = subset.glyphs.outlines.size();
    if (shared.name != subset.name || shared.glyphs.outlines.size() < n) return false;
    for (size_t g = 0; g < n; ++g) {
        if (shared.glyphs.outlines[g] != subset.glyphs.outlines[g] ||
            shared.glyphs.advances[g] != subset.glyphs.advances[g])
            return false;
    }
    return true;
}

// The pages taken from the other parts use the first part's font where its program begins
// with every glyph theirs holds (the report writer draws the same glyphs first in every
// part): the file then carries that font program once, not once per part.
void shareFonts(std::vector<QPDFPageObjectHelper>& pages,
                const std::vector<PdfPageJoiner::PageRef>& refs) {
    // Candidates come from the first part's pages in page order; seen keeps a font object used on
    // several pages from being parsed again.
    std::vector<std::shared_ptr<EmbeddedFont>> shared;
    std::map<QPDFObjGen, bool> seen;
    const auto fontsOf = [](QPDFPageObjectHelper& page) {
        return page.getObjectHandle().getKey("/Resources").getKey("/Font");
    };
    for (size_t i = 0; i < pages.size() && i < refs.size(); ++i) {
        // refs[i] describes joined page i, since join rebuilt the base page list in the order of
        // refs.
        if (refs[i].part != 0) continue;
        QPDFObjectHandle fonts = fontsOf(pages[i]);
        if (!fonts.isDictionary()) continue;
        for (const std::string& key : fonts.getKeys()) {
            QPDFObjectHandle font = fonts.getKey(key);
            if (!font.isIndirect() || seen[font.getObjGen()]) continue;
            seen[font.getObjGen()] = true;
            if (auto f = embeddedFont(font)) shared.push_back(std::move(f));
        }
    }
    if (shared.empty()) return;
    // Caches the outcome per font object, no match included, so a font used on many pages is
    // parsed and compared once.
    std::map<QPDFObjGen, std::optional<QPDFObjectHandle>> replacement;
    for (size_t i = 0; i < pages.size() && i < refs.size(); ++i) {
        if (refs[i].part == 0) continue;
        QPDFObjectHandle fonts = fontsOf(pages[i]);
        if (!fonts.isDictionary()) continue;
        for (const std::string& key : fonts.getKeys()) {
            QPDFObjectHandle font = fonts.getKey(key);
            if (!font.isIndirect()) continue;
            auto known = replacement.find(font.getObjGen());
            if (known == replacement.end()) {
                std::optional<QPDFObjectHandle> found;
                if (const auto own = embeddedFont(font)) {
                    for (const auto& candidate : shared) {
                        // The first matching candidate wins.
                        if (startsWith(*candidate, *own)) {
                            found = candidate->font;
                            break;
                        }
                    }
                }
                known = replacement.emplace(font.getObjGen(), found).first;
            }
            // The page now names the first part's font; the replaced program drops out of the file
            // if no other page refers to it, as QPDFWriter writes only reachable objects.
            if (known->second) fonts.replaceKey(key, *known->second);
        }
    }
}

}  // namespace

bool PdfPageJoiner::join(const std::vector<QByteArray>& parts, const std::vector<PageRef>& pages,
                         QIODevice& out, QString* error) {
    const auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    // Both lists must be non-empty; `out` is not touched in that case.
    if (parts.empty() || pages.empty()) return fail(QStringLiteral("nothing to join"));
    try {
        // The first part is the base: its catalogue and information stay, its page list is
        // rebuilt in the order asked for.
        std::vector<std::unique_ptr<QPDF>> docs;
        std::vector<std::vector<QPDFPageObjectHelper>> partPages;
        for (size_t i = 0; i < parts.size(); ++i) {
            // The index only names the part in qpdf's messages, such as "part 2".
            docs.push_back(readPart(parts[i], int(i)));
            partPages.push_back(QPDFPageDocumentHelper(*docs.back()).getAllPages());
        }
        for (const PageRef& ref : pages) {
            // Every reference is checked before the base is changed, so a bad one leaves nothing
            // half joined.
            if (ref.part < 0 || size_t(ref.part) >= parts.size() || ref.page < 0 ||
                size_t(ref.page) >= partPages[size_t(ref.part)].size())
                return fail(QStringLiteral("page %1 of part %2 does not exist")
                                .arg(ref.page)
                                .arg(ref.part));
        }
        QPDF& base = *docs.front();
        QPDFPageDocumentHelper basePages(base);
        // The handles were gathered before removal, so the loop is not disturbed; a first-part
        // page returns below only where asked. Pages of other parts are copied into the base as
        // foreign pages.
        for (QPDFPageObjectHelper& page : partPages.front()) basePages.removePage(page);
        for (const PageRef& ref : pages)
            basePages.addPage(partPages[size_t(ref.part)][size_t(ref.page)], false);
        // Font sharing has its own try: a failure there keeps the join, with each part's fonts as
        // they were.
        try {
            std::vector<QPDFPageObjectHelper> joined = basePages.getAllPages();
            shareFonts(joined, pages);
        } catch (const std::exception&) {
            // A font that cannot be read stays with its pages: the file is only larger.
        }

        QPDFWriter writer(base);
        // Writing to memory first means `out` receives nothing when qpdf throws during the write.
        writer.setOutputMemory();
        // The parts' streams are already compressed: copy them byte for byte.
        writer.setCompressStreams(false);
        // With no decoding and no recompression, every stream keeps the bytes it had in its part.
        writer.setDecodeLevel(qpdf_dl_none);
        // Objects are written one by one, not packed into object streams.
        writer.setObjectStreamMode(qpdf_o_disable);
        writer.write();
        const std::shared_ptr<Buffer> bytes = writer.getBufferSharedPointer();
        const qint64 size = qint64(bytes->getSize());
        // A short write reports the device's own error.
        if (out.write(reinterpret_cast<const char*>(bytes->getBuffer()), size) != size)
            return fail(out.errorString());
        return true;
    } catch (const std::exception& e) {
        // qpdf reports errors by exceptions; the part names given in readPart show which input
        // failed.
        return fail(QString::fromLocal8Bit(e.what()));
    }
}
