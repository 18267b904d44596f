#pragma once

#include <QHash>
#include <QReadWriteLock>
#include <QString>

// The translation table of the interface texts. Every text of the program is written in
// simplified Chinese; for any other interface language it is looked up in the table of that
// language (resources/i18n/<lang>.lproj/Strings.strings) and stays Chinese when the table lacks it.
class LocalizedStringManager {
  public:
    // Interface language numbers, also read by the report writers and option tables.
    enum LanguageType {
        Chinese = 0,
        English = 1,
        Spanish = 2,
        LatinAmericanSpanish = 3,
        BrazilianPortuguese = 4,
        EuropeanPortuguese = 5,
    };

    struct Language {
        int type = Chinese;
        bool languageZh = false;
    };

    // The shared manager for the interface language, created once (thread-safe).
    static LocalizedStringManager& sharedInstance();

    // A manager for the given language tag (e.g. "en-GB", "zh-Hans-CN"), reading its table from
    // `tableRoot` (":/i18n" is the shipped one). Used by tests and by the shared instance.
    explicit LocalizedStringManager(const QString& languageTag,
                                    const QString& tableRoot = QStringLiteral(":/i18n"));

    LocalizedStringManager(const LocalizedStringManager&) = delete;
    LocalizedStringManager& operator=(const LocalizedStringManager&) = delete;

    // (Re)reads the table for this manager's language. A missing file leaves the table empty.
    void loadStrings();

    // The translation of `text`, or `text` itself when the language is simplified Chinese, the
    // table lacks it, or its value is empty. A text may end in "|context" to tell apart two
    // meanings of one Chinese text; the context is looked up but never shown. Safe from any
    // thread.
    QString localizedString(const QString& text) const;

    bool languageZh() const { return language_.languageZh; }
    int type() const { return language_.type; }
    const QString& languageTag() const { return languageTag_; }
    // The .lproj folder name whose table is used ("" when none is read).
    const QString& tableName() const { return tableName_; }
    QHash<QString, QString> strings() const;

    // Language number and Chinese flag of a language tag, by substring tests in the order
    // "en", "es" ("es-419"), "pt-BR", "pt-PT", "zh-Hans"; the last matching test wins.
    static Language detectLanguage(const QString& languageTag);
    // Rewrites Qt's forms of a tag so the substring tests see them: '_' → '-', and simplified
    // Chinese forms ("zh", "zh-CN", "zh-SG", "zh-Hans…") → "zh-Hans-…".
    static QString normalizeLanguageTag(const QString& tag);
    // The interface language tag: $QUILLMERE_LANGUAGE when set, else the first entry of the
    // system's UI languages, normalised.
    static QString interfaceLanguageTag();
    // Which table a language uses ("" for simplified Chinese and for other Chinese variants,
    // whose readers are better served by the Chinese source texts; "en" for any other language).
    static QString tableNameFor(const QString& normalizedTag);

  private:
    QString languageTag_;
    QString tableRoot_;
    QString tableName_;
    Language language_;
    mutable QReadWriteLock lock_;
    QHash<QString, QString> strings_;
};
