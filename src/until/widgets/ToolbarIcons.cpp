/*
 * Maps each toolbar image name to a theme icon name through a fixed table, builds the icon from
 * the theme with the bundled SVG as fallback, and lists the table's names in table order.
 */
#include "until/widgets/ToolbarIcons.h"

#include <array>

namespace {
struct Entry {
    const char* image;
    const char* themeName;
};

// Freedesktop names where the naming specification has one, else the names the common themes
// (Breeze, Adwaita, elementary) use for the same meaning.
constexpr std::array kEntries{
    Entry{"download", "view-refresh"},       Entry{"shadow", "go-bottom"},
    Entry{"save", "document-save"},          Entry{"export", "document-export"},
    Entry{"filter", "view-filter"},          Entry{"cancel", "edit-clear"},
    Entry{"stop", "media-playback-stop"},    Entry{"format", "edit-clear-all"},
    Entry{"send_email", "mail-send"},        Entry{"sign", "document-sign"},
    Entry{"close", "window-close"},          Entry{"history", "document-open-recent"},
    Entry{"import", "document-open"},        Entry{"log", "view-history"},
    Entry{"settings", "preferences-system"}, Entry{"user", "system-users"},
    Entry{"help", "help-contents"},          Entry{"exit", "application-exit"},
};
}  // namespace

// Linear search of the small table: the first matching entry wins, and an unknown name yields an
// empty string.
QString ToolbarIcons::themeName(const QString& image) {
    for (const Entry& entry : kEntries) {
        if (image == QLatin1String(entry.image)) return QString::fromLatin1(entry.themeName);
    }
    return {};
}

QString ToolbarIcons::fallbackPath(const QString& image) {
    return QStringLiteral(":/icons/%1.svg").arg(image);
}

QIcon ToolbarIcons::icon(const QString& image) {
    const QIcon bundled(fallbackPath(image));
    const QString name = themeName(image);
    // Without a theme name there is nothing to look up, so the bundled icon is returned as is;
    // "download", for example, asks the theme for "view-refresh" and falls back to
    // ":/icons/download.svg".
    return name.isEmpty() ? bundled : QIcon::fromTheme(name, bundled);
}

QStringList ToolbarIcons::images() {
    QStringList names;
    for (const Entry& entry : kEntries) names.append(QString::fromLatin1(entry.image));
    return names;
}
