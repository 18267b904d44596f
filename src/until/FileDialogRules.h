#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

// What the program's file dialogs propose and remember.
class FileDialogRules {
  public:
    // A file name made from a logger's or an archive's texts, safe to propose: no folder
    // separators, no ".." or leading dot, no control characters, not empty (`fallback` then).
    static QString safeFileName(const QString& name,
                                const QString& fallback = QStringLiteral("data"));

    // The extension the typed `path` ends with, when it is one of `types` ("pdf", "xlsx", …,
    // compared without case); nothing otherwise.
    static std::optional<QString> typedType(const QString& path, const QStringList& types);
    // The path to write for a typed name and the chosen type: a name that already ends in the
    // chosen type is kept, any other gets it appended.
    static QString withType(const QString& path, const QString& type);

    // The folder last used by the dialogs of one kind ("export", "import", "picture",
    // "template"), kept in the settings; startFolder() before the first use (or when the
    // folder is gone).
    static QString lastFolder(const QString& kind);
    // Where a dialog starts the first time: the documents folder when it exists, else home.
    static QString startFolder();
    static void rememberFolder(const QString& kind, const QString& filePath);
    // The type last chosen by the dialogs of one kind, empty before the first use.
    static QString lastType(const QString& kind);
    static void rememberType(const QString& kind, const QString& type);

    // The size a file dialog opens at on a screen whose free area is `available`: room for the
    // places, and for the name, size, type and date of the files without cutting them (about
    // 60 % of the screen, at least 820 by 520 pixels, never more than the screen).
    static QSize panelSize(const QSize& available);
};
