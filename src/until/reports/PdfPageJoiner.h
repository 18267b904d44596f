#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

class QIODevice;

// Joins PDF documents held in memory into one: the pages named, in the order named, each with
// the resources it uses (its embedded font subsets and their text maps come along, so the text
// stays readable and searchable). Page content is copied as it stands, neither decoded nor
// compressed again. The document information (producer, title) is that of the first part.
// A page of a later part whose embedded font is a subset the first part's font begins with
// (glyph for glyph, as the report writer arranges) uses the first part's font instead, so the
// file holds that font program once.
class PdfPageJoiner {
  public:
    struct PageRef {
        int part = 0;  // index into the parts
        int page = 0;  // 0-based page of that part
    };

    // Writes the joined document to `out` (open for writing). Answers NO, with the reason in
    // `error` when given, when a part cannot be read, a page does not exist or `out` refuses
    // the bytes; `out` may then hold a partial document.
    static bool join(const std::vector<QByteArray>& parts, const std::vector<PageRef>& pages,
                     QIODevice& out, QString* error = nullptr);
};
