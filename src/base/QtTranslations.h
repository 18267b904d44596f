#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QCoreApplication;

// Qt's own texts (file dialogs, the calendar, standard buttons) in the interface language, and
// the default locale set to it, so that dates and numbers in Qt's widgets match the language of
// the program's own texts.
class QtTranslations {
  public:
    // The locale of an interface language tag as LocalizedStringManager normalises it
    // ("zh-Hans-CN", "en-GB", "es-419", "pt-BR", …).
    static QLocale localeFor(const QString& languageTag);
    // The Qt translation files to try for a locale, best first, without folder or extension
    // ("qtbase_pt_BR"); Portuguese of Portugal falls back to Brazil's, the only one Debian ships.
    static QStringList candidateFiles(const QLocale& locale);
    // Sets the default locale and installs the first of the candidates found in `folder` (Qt's
    // translations folder when empty). Answers the file installed, empty when none.
    static QString install(QCoreApplication& app, const QString& languageTag,
                           const QString& folder = {});
    // The value for LC_TIME that makes Qt's system locale (which the file dialog's dates are
    // written in, whatever the default locale) that of an interface language: "es_ES.UTF-8".
    // To be set before the application object exists.
    static QByteArray systemTimeLocale(const QString& languageTag);
};
