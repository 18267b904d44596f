/*
 * Translates interface text written in Chinese into the user's language. A language tag comes from
 * the QUILLMERE_LANGUAGE environment variable or, if that is blank, the system's first UI
 * language. The tag is normalized, then mapped to a Language and to a table name. The table at
 * <root>/<name>.lproj/Strings.strings is loaded once, at construction. localizedString looks text
 * up under a read lock and falls back to the Chinese source; loadStrings replaces the table under
 * a write lock.
 */
#include "base/LocalizedStringManager.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include "base/StringsFileParser.h"

namespace {

// The system's most preferred UI language, or an empty tag when the system lists none.
QString interfaceTagFromSystem() {
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() ? QString() : languages.first();
}

}  // namespace

// The tag is read once, at the first call; later changes to the environment or the system locale
// are not seen by this instance.
LocalizedStringManager& LocalizedStringManager::sharedInstance() {
    // Function-local statics are initialised exactly once, even with concurrent first callers.
    static LocalizedStringManager instance(interfaceLanguageTag());
    return instance;
}

LocalizedStringManager::LocalizedStringManager(const QString& languageTag, const QString& tableRoot)
    : languageTag_(normalizeLanguageTag(languageTag)),
      tableRoot_(tableRoot),
      tableName_(tableNameFor(languageTag_)),
      language_(detectLanguage(languageTag_)) {
    loadStrings();
}

// The file is parsed before the lock is taken, so readers wait only for the swap; an empty table
// name, which every Chinese tag gets, leaves the table empty.
void LocalizedStringManager::loadStrings() {
    QHash<QString, QString> loaded;
    if (!tableName_.isEmpty()) {
        loaded = StringsFileParser::parseFile(
                     QStringLiteral("%1/%2.lproj/Strings.strings").arg(tableRoot_, tableName_))
                     .entries;
    }
    QWriteLocker locker(&lock_);
    strings_ = std::move(loaded);
}

QString LocalizedStringManager::localizedString(const QString& text) const {
    // "原文|context": one Chinese text that other languages say in two ways (关闭 is both the
    // "Off" of a setting and the "Close" command). The context is never shown.
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    // Lookup uses the whole text with its context, but every fallback shows only the part before
    // the bar: "关闭|Off" falls back to "关闭".
    const QString source = bar < 0 ? text : text.left(bar);
    if (language_.languageZh) return source;
    QReadLocker locker(&lock_);
    const auto it = strings_.constFind(text);
    // An empty translation counts as missing, so the source is shown rather than a blank.
    if (it == strings_.constEnd() || it->isEmpty()) return source;
    return *it;
}

// A copy taken under the read lock, so it never sees a table half replaced by loadStrings.
QHash<QString, QString> LocalizedStringManager::strings() const {
    QReadLocker locker(&lock_);
    return strings_;
}

// The tests run in order and a later match overrides an earlier one, so a tag takes the type of
// the last pattern it contains; languageZh is set only for simplified Chinese.
LocalizedStringManager::Language LocalizedStringManager::detectLanguage(const QString& tag) {
    Language language;
    if (tag.contains(QLatin1String("en"))) language.type = English;
    if (tag.contains(QLatin1String("es"))) {
        language.type = tag.contains(QLatin1String("es-419")) ? LatinAmericanSpanish : Spanish;
    }
    if (tag.contains(QLatin1String("pt-BR"))) language.type = BrazilianPortuguese;
    if (tag.contains(QLatin1String("pt-PT"))) language.type = EuropeanPortuguese;
    if (tag.contains(QLatin1String("zh-Hans"))) language.type = Chinese;
    language.languageZh = tag.contains(QLatin1String("zh-Hans"));
    return language;
}

// Examples: "zh_CN.UTF-8" becomes "zh-Hans-CN", "es-Latn-419" becomes "es-419", "de_DE@euro"
// becomes "de-DE"; a blank tag gives an empty string.
QString LocalizedStringManager::normalizeLanguageTag(const QString& tag) {
    QString text = tag.trimmed();
    // POSIX forms such as "zh_CN.UTF-8" or "de_DE@euro".
    const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[.@]")));
    if (cut >= 0) text.truncate(cut);
    text.replace(u'_', u'-');
    QStringList parts = text.split(u'-', Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QString();

    QString script;
    QString region;
    parts[0] = parts[0].toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        QString& part = parts[i];
        if (part.size() == 4 && part.at(0).isLetter()) {
            part = part.left(1).toUpper() + part.mid(1).toLower();
            // Qt may spell the default script out ("es-Latn-419", "pt-Latn-BR"); the
            // substring tests expect the short forms.
            if (part == QLatin1String("Latn")) {
                // Stepping i back makes the loop look at the part that has moved into this slot.
                parts.removeAt(i--);
                continue;
            }
            if (script.isEmpty()) script = part;
        } else if (part.size() == 2 && part.at(0).isLetter()) {
            part = part.toUpper();
            if (region.isEmpty()) region = part;
        }
    }
    // Only the first region seen decides the script: "zh-TW" gets Hant and "zh-CN" gets Hans.
    if (parts[0] == QLatin1String("zh") && script.isEmpty()) {
        // Qt reports simplified Chinese as "zh-CN" or "zh-SG" as often as "zh-Hans-CN".
        static const QStringList traditionalRegions = {QStringLiteral("TW"), QStringLiteral("HK"),
                                                       QStringLiteral("MO")};
        parts.insert(1, traditionalRegions.contains(region) ? QStringLiteral("Hant")
                                                            : QStringLiteral("Hans"));
    }
    return parts.join(u'-');
}

QString LocalizedStringManager::interfaceLanguageTag() {
    const QString forced = qEnvironmentVariable("QUILLMERE_LANGUAGE").trimmed();
    return normalizeLanguageTag(forced.isEmpty() ? interfaceTagFromSystem() : forced);
}

QString LocalizedStringManager::tableNameFor(const QString& normalizedTag) {
    const Language language = detectLanguage(normalizedTag);
    // Every Chinese tag, traditional included, gets no table, so localizedString returns the
    // source text for it.
    if (language.languageZh || normalizedTag.startsWith(QLatin1String("zh"))) return QString();
    switch (language.type) {
        case Spanish:
            return QStringLiteral("es");
        case LatinAmericanSpanish:
            return QStringLiteral("es-419");
        case BrazilianPortuguese:
            return QStringLiteral("pt-BR");
        case EuropeanPortuguese:
            return QStringLiteral("pt-PT");
        default:
            return QStringLiteral("en");  // English, and the fallback for other languages
    }
}
