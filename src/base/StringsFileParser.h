#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Reader of the translation table format: `"key" = "value";` entries, UTF-8, with /* */ and //
// comments; escapes \" \\ \n \t \r and \Uxxxx inside quotes.
class StringsFileParser {
  public:
    struct Result {
        QHash<QString, QString> entries;  // on a repeated key the later entry wins
        QStringList duplicateKeys;        // each key that appeared more than once
        QStringList keysInOrder;          // first appearance order
        bool ok = true;                   // false when the text had a syntax error
        int errorLine = 0;                // 1-based line of the first error, 0 when ok
        QString error;
    };

    // Parses the whole text. A syntax error stops the parse; entries before it are kept.
    static Result parse(const QString& text);
    // Reads and parses a UTF-8 file; a missing file gives an empty, failed result.
    static Result parseFile(const QString& path);
};
