#pragma once

#include <QByteArray>
#include <QHash>
#include <QRgb>
#include <QString>
#include <cstdint>
#include <vector>

class QIODevice;

// Sets one-line texts (the cells of a long table) straight into the pages of a PDF the painter
// has written, in the painter's own embedded font: the painter emits every glyph with a move of
// its own, which for a table of many thousand cells makes the page content ten times larger than
// one show-text operation a cell and most of the cost of writing the document. The cells' glyphs
// must already be in the document's font subset (the painter has drawn each of them at least
// once); the font is found by its text map (ToUnicode), which names the characters each subset
// glyph stands for.
class PdfTableText {
  public:
    struct Cell {
        QRgb color = 0;
        float size = 0;  // points
        // The first glyph's origin in PDF space: points from the page's lower-left corner.
        float x = 0;
        float y = 0;
        uint32_t text = 0;  // index into Texts::glyphs
    };
    struct Page {
        int page = 0;  // 0-based page of the document
        std::vector<Cell> cells;
    };
    // The distinct texts the cells show, each as the font program's own glyph numbers, and for
    // every glyph the characters it was shaped from.
    struct Texts {
        std::vector<std::vector<uint32_t>> glyphs;
        QHash<uint32_t, QString> chars;
    };

    // Writes `pdf` with each page's cells added after its content to `out`. Refused, before
    // anything is written, when the document cannot be read or a cell's glyph is not in the font
    // of its page (the caller then draws the cells through the painter); Failed when `out`
    // refuses the bytes.
    enum class Result { Written, Refused, Failed };
    static Result apply(const QByteArray& pdf, const std::vector<Page>& pages, const Texts& texts,
                        QIODevice& out);

    // The subset glyph of each character in a ToUnicode map (one character a code; codes
    // standing for several characters are left out).
    static QHash<char16_t, uint16_t> readTextMap(const QByteArray& cmap);
};
