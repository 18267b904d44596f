/*
 * Adds a table's cell text to pages of an already painted PDF as real text set in an embedded
 * subset font, and reads the ToUnicode CMaps this relies on. apply parses the document and, for
 * each page with cells, looks through the page's fonts for one whose ToUnicode map, read by
 * readTextMap with CMapReader, reaches a subset glyph for every glyph of every cell. The cells
 * then become one compressed content stream appended after the page's own content, which is
 * wrapped in a saved graphics state. Any page it cannot serve refuses the whole document before a
 * byte is written; only the final writing step, through DeviceOutput, can leave partial output.
 */
#include "until/reports/PdfTableText.h"

#include <QColor>
#include <QIODevice>
#include <cctype>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>

namespace {

// The tokens of a CMap that the text map uses: hex strings, array brackets and keywords.
struct CMapToken {
    // End is also returned for a '<' that has no closing '>'.
    enum Kind { Hex, Open, Close, Word, End } kind = End;
    QByteArray text;  // the hex digits, or the keyword
};

class CMapReader {
  public:
    explicit CMapReader(const QByteArray& data) : data_(data) {}
    // Returns one token per call, skipping whitespace and comments, and End once the data runs
    // out.
    CMapToken next() {
        while (at_ < data_.size()) {
            const char c = data_[at_];
            if (c == '%') {  // a comment runs to the end of its line
                while (at_ < data_.size() && data_[at_] != '\n' && data_[at_] != '\r') ++at_;
            } else if (c == '<') {
                const qsizetype end = data_.indexOf('>', at_ + 1);
                if (end < 0) break;
                CMapToken t{CMapToken::Hex, {}};
                for (qsizetype i = at_ + 1; i < end; ++i)
                    if (std::isxdigit(static_cast<unsigned char>(data_[i]))) t.text += data_[i];
                at_ = end + 1;
                return t;
            } else if (c == '[') {
                ++at_;
                return {CMapToken::Open, {}};
            } else if (c == ']') {
                ++at_;
                return {CMapToken::Close, {}};
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++at_;
            } else {
                const qsizetype from = at_;
                while (at_ < data_.size()) {
                    const char d = data_[at_];
                    if (std::isspace(static_cast<unsigned char>(d)) || d == '<' || d == '[' ||
                        d == ']' || d == '%')
                        break;
                    ++at_;
                }
                if (at_ == from) ++at_;  // a lone delimiter such as '>'
                return {CMapToken::Word, data_.mid(from, at_ - from)};
            }
        }
        return {};
    }

  private:
    // Held by reference: the reader must not outlive the data it reads.
    const QByteArray& data_;
    qsizetype at_ = 0;
};

std::optional<uint32_t> hexValue(const QByteArray& hex) {
    bool ok = false;
    const uint32_t v = hex.toUInt(&ok, 16);
    // Accepts 1 to 8 hex digits: "0041" gives 65, while an empty string or more than 8 digits
    // gives nullopt.
    return ok && !hex.isEmpty() && hex.size() <= 8 ? std::optional<uint32_t>(v) : std::nullopt;
}

// One UTF-16 code unit, or nothing when the destination names several (or none).
std::optional<char16_t> singleChar(const QByteArray& hex) {
    // Exactly 4 digits are one code unit: "00410042" names two and is refused, as is a lone
    // surrogate half.
    if (hex.size() != 4) return std::nullopt;
    const auto v = hexValue(hex);
    if (!v || (*v >= 0xD800 && *v <= 0xDFFF)) return std::nullopt;
    return char16_t(*v);
}

// A number as the content stream writes it: at most three decimals, no trailing zeros.
void appendNumber(std::string& out, double value) {
    // Rounds to thousandths first: 12.3456 becomes 12346 and prints "12.346", 0.5 prints "0.5",
    // 2.0 prints "2", -0.25 prints "-0.25", and -0.0004 rounds to 0 and prints "0" without a sign.
    long long thousandths = std::llround(value * 1000.0);
    if (thousandths < 0) {
        out += '-';
        thousandths = -thousandths;
    }
    out += std::to_string(thousandths / 1000);
    if (long long rest = thousandths % 1000; rest != 0) {
        char digits[4] = {char('0' + rest / 100), char('0' + rest / 10 % 10), char('0' + rest % 10),
                          0};
        int n = 3;
        while (n > 0 && digits[n - 1] == '0') --n;
        out += '.';
        out.append(digits, size_t(n));
    }
}

// Writes the fill colour with rg, each channel scaled to 0 to 1: 255 gives "1", 128 gives "0.502".
void appendColor(std::string& out, QRgb rgb) {
    const auto component = [&out](int v) {
        appendNumber(out, double(v) / 255.0);
        out += ' ';
    };
    component(qRed(rgb));
    component(qGreen(rgb));
    component(qBlue(rgb));
    out += "rg\n";
}

// Hands what the writer writes to a device, in the writer's own pieces.
class DeviceOutput : public Pipeline {
  public:
    // No next stage: this pipeline ends at the device.
    explicit DeviceOutput(QIODevice& out) : Pipeline("report", nullptr), out_(out) {}
    // After the first short write nothing more is written; ok() then answers false.
    void write(unsigned char const* data, size_t len) override {
        if (ok_ && out_.write(reinterpret_cast<const char*>(data), qint64(len)) != qint64(len))
            ok_ = false;
    }
    // Nothing is buffered, so finishing has nothing to flush.
    void finish() override {}
    bool ok() const { return ok_; }

  private:
    QIODevice& out_;
    bool ok_ = true;
};

}  // namespace

// Builds the reverse of the CMap, character to glyph code. When several codes map to one character
// the first one read stays, and codes above 0xFFFF are dropped.
QHash<char16_t, uint16_t> PdfTableText::readTextMap(const QByteArray& cmap) {
    QHash<char16_t, uint16_t> out;
    const auto add = [&out](uint32_t code, char16_t c) {
        if (code <= 0xFFFF && !out.contains(c)) out.insert(c, uint16_t(code));
    };
    CMapReader reader(cmap);
    // Only bfchar and bfrange sections are read; tokens elsewhere, such as codespace ranges, are
    // skipped.
    enum { None, Chars, Ranges } section = None;
    for (CMapToken t = reader.next(); t.kind != CMapToken::End; t = reader.next()) {
        if (t.kind == CMapToken::Word) {
            if (t.text == "beginbfchar")
                section = Chars;
            else if (t.text == "beginbfrange")
                section = Ranges;
            else if (t.text == "endbfchar" || t.text == "endbfrange")
                section = None;
            continue;
        }
        if (section == Chars && t.kind == CMapToken::Hex) {
            // Each bfchar entry is a source code then its destination; a destination that is not a
            // hex string is consumed and the entry skipped.
            const CMapToken dst = reader.next();
            const auto code = hexValue(t.text);
            if (dst.kind != CMapToken::Hex) continue;
            if (const auto c = singleChar(dst.text); code && c) add(*code, *c);
        } else if (section == Ranges && t.kind == CMapToken::Hex) {
            const CMapToken hi = reader.next();
            // A range that cannot be read maps nothing (its codes run from 1 to 0).
            const uint32_t low = hexValue(t.text).value_or(1);
            const uint32_t high =
                (hi.kind == CMapToken::Hex ? hexValue(hi.text) : std::nullopt).value_or(0);
            const CMapToken dst = reader.next();
            // The array form gives one destination per code from low upward; entries past high are
            // read but map nothing.
            if (dst.kind == CMapToken::Open) {
                uint32_t code = low;
                for (CMapToken d = reader.next(); d.kind == CMapToken::Hex; d = reader.next()) {
                    if (const auto c = singleChar(d.text); c && code <= high) add(code, *c);
                    ++code;
                }
            } else if (dst.kind == CMapToken::Hex && high >= low && high - low <= 0xFFFF) {
                if (const auto first = singleChar(dst.text)) {
                    for (uint32_t code = low; code <= high; ++code) {
                        // Destinations count up from the first: "<0010> <0012> <0041>" maps 0x10,
                        // 0x11 and 0x12 to 'A', 'B' and 'C', stopping at the surrogate block or
                        // past 0xFFFF.
                        const uint32_t c = uint32_t(*first) + (code - low);
                        if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) break;
                        add(code, char16_t(c));
                    }
                }
            }
        }
    }
    return out;
}

PdfTableText::Result PdfTableText::apply(const QByteArray& pdf, const std::vector<Page>& pages,
                                         const Texts& texts, QIODevice& out) {
    // Declared outside the try so the writing step below can use it.
    std::unique_ptr<QPDF> doc;
    try {
        doc = std::make_unique<QPDF>();
        doc->setSuppressWarnings(true);
        doc->processMemoryFile("report", pdf.constData(), size_t(pdf.size()));
        std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(*doc).getAllPages();

        // Each text as the hex codes of one font's subset glyphs, by font; empty when the font
        // lacks one of its glyphs.
        struct FontTexts {
            // Character to glyph code, from the font's ToUnicode stream; empty when the font has
            // none.
            QHash<char16_t, uint16_t> map;
            // Indexed by text: a cached hex string, or empty until computed or while a glyph is
            // missing.
            std::vector<std::optional<std::string>> hex;
        };
        std::map<QPDFObjGen, FontTexts> fonts;
        // Built once per font object on first use, so a font shared by several pages reads its
        // CMap once.
        const auto fontTexts = [&fonts, &texts](QPDFObjectHandle font) -> FontTexts& {
            auto it = fonts.find(font.getObjGen());
            if (it == fonts.end()) {
                FontTexts f;
                QPDFObjectHandle toUnicode = font.getKey("/ToUnicode");
                if (toUnicode.isStream()) {
                    const std::shared_ptr<Buffer> data =
                        toUnicode.getStreamData(qpdf_dl_generalized);
                    f.map = readTextMap(
                        QByteArray::fromRawData(reinterpret_cast<const char*>(data->getBuffer()),
                                                qsizetype(data->getSize())));
                }
                f.hex.resize(texts.glyphs.size());
                it = fonts.emplace(font.getObjGen(), std::move(f)).first;
            }
            return it->second;
        };
        // The subset glyph of a font program glyph: through any character it was shaped from.
        const auto subsetGlyph = [&texts](const QHash<char16_t, uint16_t>& map,
                                          uint32_t glyph) -> std::optional<uint16_t> {
            // Tries the characters shaped into this glyph in order; the first one the font's map
            // knows gives the subset glyph.
            const auto chars = texts.chars.constFind(glyph);
            if (chars == texts.chars.constEnd()) return std::nullopt;
            for (const QChar c : *chars) {
                const auto found = map.constFind(c.unicode());
                if (found != map.constEnd()) return *found;
            }
            return std::nullopt;
        };
        static constexpr char kHex[] = "0123456789ABCDEF";
        // Each glyph becomes a two-byte code as 4 hex digits: glyph 0x01A3 gives "01A3", and a
        // text of 3 glyphs gives 12 digits.
        const auto hexOf = [&](FontTexts& f, uint32_t text) -> const std::optional<std::string>& {
            std::optional<std::string>& hex = f.hex[text];
            if (hex) return hex;
            std::string codes;
            for (uint32_t glyph : texts.glyphs[text]) {
                const auto g = subsetGlyph(f.map, glyph);
                // A missing glyph is not cached, so the same text is tried again for the next
                // cell.
                if (!g) return hex;  // stays empty
                const char digits[4] = {kHex[*g >> 12], kHex[(*g >> 8) & 15], kHex[(*g >> 4) & 15],
                                        kHex[*g & 15]};
                codes.append(digits, 4);
            }
            hex = std::move(codes);
            return hex;
        };

        // Pages without cells stay as they are; a bad page number or a page no font can serve
        // refuses the whole document.
        for (const Page& page : pages) {
            if (page.cells.empty()) continue;
            if (page.page < 0 || size_t(page.page) >= all.size()) return Result::Refused;
            QPDFPageObjectHelper& target = all[size_t(page.page)];
            QPDFObjectHandle pageFonts =
                target.getObjectHandle().getKey("/Resources").getKey("/Font");
            if (!pageFonts.isDictionary()) return Result::Refused;
            // The page's font that holds every glyph of the cells.
            FontTexts* font = nullptr;
            std::string fontName;
            for (const std::string& key : pageFonts.getKeys()) {
                QPDFObjectHandle candidate = pageFonts.getKey(key);
                if (!candidate.isDictionary()) continue;
                FontTexts& f = fontTexts(candidate);
                // The first font, in key order, whose map reaches every cell's glyphs is chosen;
                // an out-of-range text index fails every font.
                bool holdsAll = !f.map.isEmpty();
                for (size_t i = 0; holdsAll && i < page.cells.size(); ++i)
                    holdsAll = page.cells[i].text < texts.glyphs.size() &&
                               hexOf(f, page.cells[i].text).has_value();
                if (holdsAll) {
                    font = &f;
                    fontName = key;
                    break;
                }
            }
            if (!font) return Result::Refused;

            // The painter's content is kept in a saved state, so the cells start from the page's
            // own coordinates (points, origin at the lower-left corner).
            std::string content = "Q\nBT\n";
            content.reserve(page.cells.size() * 40);
            std::optional<QRgb> color;
            // A size of -1 and no colour force the first cell to set both.
            float size = -1;
            double x = 0, y = 0;
            for (const Cell& cell : page.cells) {
                if (!color || *color != cell.color) {
                    appendColor(content, cell.color);
                    color = cell.color;
                }
                if (cell.size != size) {
                    content += fontName;
                    content += ' ';
                    appendNumber(content, cell.size);
                    content += " Tf\n";
                    size = cell.size;
                }
                // Td moves relative to the previous line start, which BT sets to 0 0: cells at
                // (50, 700) and (120, 700) write "50 700 Td" then "70 0 Td".
                appendNumber(content, double(cell.x) - x);
                content += ' ';
                appendNumber(content, double(cell.y) - y);
                content += " Td <";
                x = cell.x;
                y = cell.y;
                // Every cell's hex string is present: choosing the font computed it for each.
                content += *font->hex[cell.text];
                content += "> Tj\n";
            }
            content += "ET\n";
            // The fastest level: the text of a table repeats itself so much that the higher levels
            // take several times as long for a few per cent less.
            const QByteArray packed = qCompress(reinterpret_cast<const uchar*>(content.data()),
                                                qsizetype(content.size()), 1);
            // qCompress puts the length before the zlib stream.
            QPDFObjectHandle stream = QPDFObjectHandle::newStream(doc.get());
            // Skipping qCompress's 4-byte length prefix leaves a plain zlib stream, which
            // FlateDecode reads; the decode parameters stay null.
            stream.replaceStreamData(std::string(packed.constData() + 4, size_t(packed.size() - 4)),
                                     QPDFObjectHandle::newName("/FlateDecode"),
                                     QPDFObjectHandle::newNull());
            // true prepends the "q" to the page's contents; the text stream is appended after
            // them.
            target.addPageContents(QPDFObjectHandle::newStream(doc.get(), "q\n"), true);
            target.addPageContents(stream, false);
        }
    } catch (const std::exception&) {
        return Result::Refused;
    }

    // From here on the bytes go to `out`.
    try {
        // The writer streams straight to the device, so a failure from here on may leave partial
        // bytes, hence Failed rather than Refused.
        DeviceOutput pipe(out);
        QPDFWriter writer(*doc);
        writer.setOutputPipeline(&pipe);
        // The painter's streams are compressed already: copy them byte for byte.
        writer.setCompressStreams(false);
        // The new text stream and the document's existing streams are written with their bytes as
        // they are.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setObjectStreamMode(qpdf_o_disable);
        writer.write();
        return pipe.ok() ? Result::Written : Result::Failed;
    } catch (const std::exception&) {
        return Result::Failed;
    }
}
