/*
 * Pure helpers turn texts into safe file names and typed paths, while lastFolder/rememberFolder
 * and lastType/rememberType keep one choice per dialog kind in QSettings under "lastFolder/<kind>"
 * and "lastType/<kind>", and panelSize scales a dialog to the screen.
 */
#include "until/FileDialogRules.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>

QString FileDialogRules::safeFileName(const QString& name, const QString& fallback) {
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        // Example: "../a/b" becomes ".._a_b" here, then loses its leading dots below, giving
        // "_a_b".
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control || c == QChar(0))
            safe.append(u'_');
        else
            safe.append(c);
    }
    // ".." and hidden names: a proposed name never leaves the folder nor hides the file.
    while (safe.startsWith(u'.')) safe.remove(0, 1);
    // Runs after the leading dots are gone, so "a..b" becomes "a_b"; a name of only dots and
    // spaces ends up empty and yields `fallback`.
    safe.replace(QStringLiteral(".."), QStringLiteral("_"));
    safe = safe.trimmed();
    return safe.isEmpty() ? fallback : safe;
}

std::optional<QString> FileDialogRules::typedType(const QString& path, const QStringList& types) {
    const QString suffix = QFileInfo(path).suffix();
    for (const QString& type : types) {
        // Returns the entry from `types` with its own spelling: "Report.PDF" with {"pdf"} gives
        // "pdf".
        if (suffix.compare(type, Qt::CaseInsensitive) == 0) return type;
    }
    return std::nullopt;
}

QString FileDialogRules::withType(const QString& path, const QString& type) {
    // Only the last suffix counts: "r.PDF" with "pdf" stays as it is, while "r.txt" becomes
    // "r.txt.pdf".
    if (QFileInfo(path).suffix().compare(type, Qt::CaseInsensitive) == 0) return path;
    return path + QLatin1Char('.') + type;
}

QString FileDialogRules::lastFolder(const QString& kind) {
    const QString stored = QSettings().value(QStringLiteral("lastFolder/") + kind).toString();
    // A stored folder that has since been deleted or moved falls back to the start folder.
    if (!stored.isEmpty() && QDir(stored).exists()) return stored;
    return startFolder();
}

QString FileDialogRules::startFolder() {
    // The documents folder is named even where it was never made; a dialog given a folder that
    // does not exist starts in the working directory, or offers the folder's name as the file.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

void FileDialogRules::rememberFolder(const QString& kind, const QString& filePath) {
    // Stores the folder that holds the file, not the file itself.
    QSettings().setValue(QStringLiteral("lastFolder/") + kind, QFileInfo(filePath).absolutePath());
}

QString FileDialogRules::lastType(const QString& kind) {
    return QSettings().value(QStringLiteral("lastType/") + kind).toString();
}

void FileDialogRules::rememberType(const QString& kind, const QString& type) {
    QSettings().setValue(QStringLiteral("lastType/") + kind, type);
}

QSize FileDialogRules::panelSize(const QSize& available) {
    const auto fit = [](int screen, int least) {
        if (screen <= 0) return least;
        // Example: a width of 1920 gives 1152 (3/5); 1024 gives 820 (the least); 800 gives 800
        // (capped at the screen); 0 or less gives the least.
        return std::min(screen, std::max(least, screen * 3 / 5));
    };
    return {fit(available.width(), 820), fit(available.height(), 520)};
}
