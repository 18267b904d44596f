#include "base/QtTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace {

// Qt 6 asks for the file dialog's kinds of entries ("Folder", "Drive", "File") under the
// context "QAbstractFileIconProvider", which the translation files of Qt 6.4 do not hold yet;
// they hold the same texts under the contexts Qt 5 used. This asks Qt's table for those.
class FileKindTranslator : public QTranslator {
  public:
    explicit FileKindTranslator(const QTranslator& qt) : qt_(qt) {}

    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
        if (!qt_.translate(context, source, disambiguation, n).isEmpty()) return {};
        for (const char* older : {"QFileSystemModel", "QFileIconProvider", "QFileDialog"}) {
            QString text = qt_.translate(older, source, disambiguation, n);
            if (text.isEmpty() && disambiguation) text = qt_.translate(older, source, nullptr, n);
            if (!text.isEmpty()) return text;
        }
        return {};
    }
    bool isEmpty() const override { return false; }

  private:
    const QTranslator& qt_;
};

}  // namespace

QLocale QtTranslations::localeFor(const QString& languageTag) {
    const QString tag = languageTag.trimmed();
    if (tag.startsWith(QLatin1String("zh"))) {
        // Traditional Chinese users read the simplified Chinese texts of the program, but Qt
        // has its own traditional Chinese table.
        if (tag.contains(QLatin1String("Hant")) || tag.contains(QLatin1String("TW")) ||
            tag.contains(QLatin1String("HK")))
            return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
        return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    }
    const QLocale locale(QString(tag).replace(u'-', u'_'));
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                           : locale;
}

QStringList QtTranslations::candidateFiles(const QLocale& locale) {
    QStringList files;
    const QString name = locale.name();  // "pt_BR", "zh_CN", "es_ES"
    const QString language = name.section(u'_', 0, 0);
    files << QStringLiteral("qtbase_") + name << QStringLiteral("qtbase_") + language;
    if (locale.language() == QLocale::Portuguese) files << QStringLiteral("qtbase_pt_BR");
    files.removeDuplicates();
    return files;
}

QString QtTranslations::install(QCoreApplication& app, const QString& languageTag,
                                const QString& folder) {
    const QLocale locale = localeFor(languageTag);
    QLocale::setDefault(locale);
    const QString dir =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    for (const QString& file : candidateFiles(locale)) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(file, dir) || !QCoreApplication::installTranslator(translator.get()))
            continue;
        auto fileKinds = std::make_unique<FileKindTranslator>(*translator);
        if (QCoreApplication::installTranslator(fileKinds.get()))
            fileKinds.release()->setParent(&app);
        translator.release()->setParent(&app);  // lives as long as the application
        return file;
    }
    return {};
}

QByteArray QtTranslations::systemTimeLocale(const QString& languageTag) {
    return localeFor(languageTag).name().toLatin1() + QByteArrayLiteral(".UTF-8");
}
