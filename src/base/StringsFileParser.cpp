/*
 * Parses the translation table text in a single forward pass. A Scanner walks the QString by index
 * and counts lines, and parse() alternates skipSpace() and readToken() to take a key, '=', a value
 * and ';'. Each entry goes into a hash, a first-seen list and a duplicate list. The first syntax
 * error returns what was gathered so far, with a message and a line. The Scanner holds only a
 * reference to the text, so the text must outlive it.
 */
#include "base/StringsFileParser.h"

#include <QFile>

namespace {

// A cursor over the text that tracks the line for error reports.
class Scanner {
  public:
    explicit Scanner(const QString& text) : text_(text) {
        // A leading U+FEFF byte order mark is stepped over, so that it is not read as the start of
        // a key.
        if (!text_.isEmpty() && text_.front() == QChar(0xFEFF)) pos_ = 1;
    }

    bool atEnd() const { return pos_ >= text_.size(); }
    // Past the end this gives a null QChar, which matches none of the characters the callers test
    // for, so looking ahead is allowed anywhere.
    QChar peek(qsizetype ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_.at(pos_ + ahead) : QChar();
    }
    // Precondition: not atEnd(); callers check atEnd() or peek() first. Counting lines here keeps
    // line() right whichever routine consumes the newline.
    QChar take() {
        const QChar c = text_.at(pos_++);
        if (c == u'\n') ++line_;
        return c;
    }
    int line() const { return line_; }
    // Line on which the last token or comment began, where an unterminated one is reported.
    int startLine() const { return startLine_; }

    // Skips blanks and comments; false on a comment that never ends.
    bool skipSpace() {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                take();
            } else if (c == u'/' && peek(1) == u'/') {
                while (!atEnd() && peek() != u'\n') take();
            } else if (c == u'/' && peek(1) == u'*') {
                startLine_ = line_;
                take();
                take();
                for (;;) {
                    if (atEnd()) return false;
                    if (peek() == u'*' && peek(1) == u'/') {
                        take();
                        take();
                        break;
                    }
                    take();
                }
            } else {
                break;
            }
        }
        return true;
    }

    // Reads a quoted string (cursor on the opening quote) or a bare word.
    bool readToken(QString& out, QString& error) {
        out.clear();
        // Set before reading, so an unterminated string is reported on the line of its opening
        // quote.
        startLine_ = line_;
        if (peek() == u'"') return readQuoted(out, error);
        while (!atEnd() && isBareChar(peek())) out.append(take());
        // A bare run of the allowed characters (such as key_1 or a/b.c) is accepted without
        // quotes. Nothing usable, as with a stray '=', is an error.
        if (out.isEmpty()) {
            error = QStringLiteral("expected a quoted string");
            return false;
        }
        return true;
    }

  private:
    static bool isBareChar(QChar c) {
        return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'+' || c == u'/' ||
               c == u':' || c == u'.' || c == u'-';
    }

    static int hexValue(QChar c) {
        if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
        if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
        return -1;
    }

    bool readQuoted(QString& out, QString& error) {
        take();  // opening quote
        for (;;) {
            if (atEnd()) {
                error = QStringLiteral("unterminated string");
                return false;
            }
            const QChar c = take();
            if (c == u'"') return true;
            if (c != u'\\') {
                out.append(c);
                continue;
            }
            if (atEnd()) {
                error = QStringLiteral("unterminated string");
                return false;
            }
            const QChar e = take();
            switch (e.unicode()) {
                case 'n':
                    out.append(u'\n');
                    break;
                case 't':
                    out.append(u'\t');
                    break;
                case 'r':
                    out.append(u'\r');
                    break;
                case '0':
                    out.append(QChar(0));
                    break;
                case 'U':
                case 'u': {
                    char16_t code = 0;
                    int digits = 0;
                    while (digits < 4 && !atEnd() && hexValue(peek()) >= 0) {
                        code = static_cast<char16_t>(code * 16 + hexValue(take()));
                        ++digits;
                    }
                    if (digits == 0) {
                        out.append(e);  // not an escape after all: keep the letter
                    } else {
                        out.append(QChar(code));
                    }
                    break;
                }
                default:
                    out.append(e);
                    break;  // \" \\ \' and any other character itself
            }
        }
    }

    const QString& text_;
    qsizetype pos_ = 0;
    int line_ = 1;
    int startLine_ = 1;
};

}  // namespace

StringsFileParser::Result StringsFileParser::parse(const QString& text) {
    Result result;
    Scanner in(text);
    QHash<QString, int> seen;
    // Marks the result failed and returns a copy of it, so the entries read before the error stay
    // in what the caller gets.
    auto fail = [&](const QString& message, int line) {
        result.ok = false;
        result.errorLine = line;
        result.error = message;
        return result;
    };

    for (;;) {
        // Comment errors use startLine(), the line the comment opened on; a missing '=' or ';'
        // uses line(), the line the cursor stands on.
        if (!in.skipSpace()) return fail(QStringLiteral("unterminated comment"), in.startLine());
        if (in.atEnd()) break;
        QString key, value, error;
        if (!in.readToken(key, error)) return fail(error, in.startLine());
        if (!in.skipSpace()) return fail(QStringLiteral("unterminated comment"), in.startLine());
        if (in.peek() == u';') {
            value = key;  // `"key";` names a text that translates to itself
        } else {
            // Example: `"a" "b";` stops here with "expected '='", because another quote follows
            // the key.
            if (in.peek() != u'=') return fail(QStringLiteral("expected '='"), in.line());
            in.take();
            if (!in.skipSpace())
                return fail(QStringLiteral("unterminated comment"), in.startLine());
            if (!in.readToken(value, error)) return fail(error, in.startLine());
            if (!in.skipSpace())
                return fail(QStringLiteral("unterminated comment"), in.startLine());
            if (in.peek() != u';') return fail(QStringLiteral("expected ';'"), in.line());
        }
        in.take();  // ';'
        // The count picks the list: the first occurrence adds the key to keysInOrder, the second
        // adds it to duplicateKeys, and later ones add nothing. Each key therefore appears at most
        // once in each list.
        const int count = ++seen[key];
        if (count == 1) {
            result.keysInOrder.append(key);
        } else if (count == 2) {
            result.duplicateKeys.append(key);
        }
        result.entries.insert(key, value);
    }
    return result;
}

StringsFileParser::Result StringsFileParser::parseFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives ok false with errorLine left at 0, since there is no line
    // to point to.
    if (!file.open(QIODevice::ReadOnly)) {
        Result result;
        result.ok = false;
        result.error = QStringLiteral("cannot read %1").arg(path);
        return result;
    }
    return parse(QString::fromUtf8(file.readAll()));
}
