// Completeness of the translation tables: every Chinese text the program shows through
// localizedString("…") or marks with translatable("…"), and every name of the enumerated-setting
// tables, needs a non-empty entry in each non-Chinese table.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include "base/StringsFileParser.h"
#include "devices/DeviceDict.h"

namespace {

// The source root comes from a compile-time macro; both the source scan and the tables are read
// from there.
const QString kSourceDir = QStringLiteral(QUILLMERE_SOURCE_DIR);
// Tables that must translate every text; zh-Hans is left out here and joins only the repeated-key
// check.
const QStringList kTables = {"en", "es", "es-419", "pt-BR", "pt-PT"};

// A text counts as Chinese when any UTF-16 unit lies in CJK punctuation, the CJK ideograph blocks
// (extension A, unified, compatibility) or halfwidth and fullwidth forms; 确定 falls in
// 0x4E00–0x9FFF. Characters beyond the BMP arrive as surrogates and match none of these.
bool hasCjk(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x4DBF) ||
            (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) ||
            (u >= 0xFF00 && u <= 0xFFEF)) {
            return true;
        }
    }
    return false;
}

// The value of a C++ string literal body (simple escapes only).
QString unescapeLiteral(const QString& body) {
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        // A backslash that ends the body is kept as is; otherwise n, t and r become control
        // characters and any other escaped character stands for itself, so an escaped quote yields
        // a quote. A hex or octal escape keeps only its letters, e.g. x41 rather than A.
        if (body[i] != u'\\' || i + 1 == body.size()) {
            out.append(body[i]);
            continue;
        }
        const QChar e = body[++i];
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
            default:
                out.append(e);
                break;
        }
    }
    return out;
}

// Texts to translate, each with the first place it was found.
QMap<QString, QString> textsFromSources() {
    // Matches only a call whose single argument is one plain or u8 string literal closed directly
    // by ')'; group 1 is the body with escapes still in it. A call given a variable or
    // concatenated literals is not collected.
    static const QRegularExpression call(QStringLiteral(
        R"re(\b(?:localizedString|translatable)\s*\(\s*(?:u8)?"((?:[^"\\\n]|\\.)*)"\s*\))re"));
    QMap<QString, QString> texts;
    // Every .h and .cpp under src, recursively; unreadable files are skipped.
    QDirIterator it(kSourceDir + "/src", {"*.h", "*.cpp"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString source = QString::fromUtf8(file.readAll());
        auto matches = call.globalMatch(source);
        while (matches.hasNext()) {
            const auto match = matches.next();
            const QString text = unescapeLiteral(match.captured(1));
            // Only texts with Chinese are kept, and the first match wins, so a text used in many
            // files reports only where it was first found.
            if (!hasCjk(text) || texts.contains(text)) continue;
            // Newlines before the match plus one give the 1-based line of the call.
            const qsizetype line = source.left(match.capturedStart()).count(u'\n') + 1;
            // The location is made relative by dropping the root and its slash.
            texts.insert(text, path.mid(kSourceDir.size() + 1) + ":" + QString::number(line));
        }
    }
    return texts;
}

// ASSERT in a void helper returns from the helper only; the failure is recorded and the caller's
// own checks still run.
void addTextsFromDeviceProperty(QMap<QString, QString>& texts) {
    QFile file(kSourceDir + "/resources/DeviceProperty.plist");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto tables = DeviceDict::parseTables(file.readAll());
    ASSERT_TRUE(tables);
    for (auto it = tables->cbegin(); it != tables->cend(); ++it) {
        // These two tables are skipped, so their names are never required in any table.
        if (it.key() == "DateFormat" || it.key() == "TimeFormat") continue;  // patterns
        for (const DictEntry& entry : it.value()) {
            if (!entry.name.isEmpty() && !texts.contains(entry.name)) {
                texts.insert(entry.name, "DeviceProperty.plist " + it.key());
            }
        }
    }
}

StringsFileParser::Result readTable(const QString& lang) {
    return StringsFileParser::parseFile(kSourceDir + "/resources/i18n/" + lang +
                                        ".lproj/Strings.strings");
}

TEST(Translations, TheScanFindsTheProgramsTexts) {
    // Guards the scan itself: an empty result would let every table pass.
    const auto texts = textsFromSources();
    EXPECT_TRUE(texts.contains("确定"));
    EXPECT_TRUE(texts.contains("取消"));
}

TEST(Translations, EveryTextHasATranslationInEveryTable) {
    QMap<QString, QString> texts = textsFromSources();
    addTextsFromDeviceProperty(texts);
    ASSERT_FALSE(texts.isEmpty());
    for (const QString& lang : kTables) {
        const auto table = readTable(lang);
        ASSERT_TRUE(table.ok) << lang.toStdString() << ": line " << table.errorLine << ": "
                              << table.error.toStdString();
        QStringList missing;
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            // An absent key and an empty value both count as missing, because value() gives an
            // empty string for a key the map lacks.
            if (table.entries.value(it.key()).isEmpty()) {
                missing << QStringLiteral("  \"%1\"  (%2)").arg(it.key(), it.value());
            }
        }
        EXPECT_TRUE(missing.isEmpty())
            << lang.toStdString() << " lacks " << missing.size() << " text(s):\n"
            << missing.join('\n').toStdString();
    }
}

TEST(Translations, TablesHaveNoRepeatedKeysAndNoChineseValues) {
    // zh-Hans must not repeat keys, but its values are meant to be Chinese, so it skips the value
    // scan below.
    for (const QString& lang : kTables + QStringList{"zh-Hans"}) {
        const auto table = readTable(lang);
        ASSERT_TRUE(table.ok) << lang.toStdString() << ": line " << table.errorLine << ": "
                              << table.error.toStdString();
        EXPECT_TRUE(table.duplicateKeys.isEmpty())
            << lang.toStdString() << " repeats: " << table.duplicateKeys.join(", ").toStdString();
        if (lang == "zh-Hans") continue;
        QStringList chinese;
        for (auto it = table.entries.cbegin(); it != table.entries.cend(); ++it) {
            // Any CJK unit in a non-Chinese table's value, such as a text copied across
            // untranslated, is listed with its key.
            if (hasCjk(it.value()))
                chinese << QStringLiteral("  \"%1\" = \"%2\"").arg(it.key(), it.value());
        }
        EXPECT_TRUE(chinese.isEmpty()) << lang.toStdString() << " has Chinese values:\n"
                                       << chinese.join('\n').toStdString();
    }
}

}  // namespace
