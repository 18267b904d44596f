#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

// The images of the toolbar commands. Each image name ("download", "save", …) maps to an icon of
// the desktop's icon theme by its freedesktop name, with a bundled drawing (":/icons/<image>.svg")
// when the theme has none. The disabled look is QIcon's disabled mode of the same icon.
class ToolbarIcons {
  public:
    // The freedesktop icon name for an image name; empty for an unknown image.
    static QString themeName(const QString& image);
    // The bundled drawing of an image name.
    static QString fallbackPath(const QString& image);
    // The theme's icon, else the bundled one.
    static QIcon icon(const QString& image);
    // Every image name that has an icon.
    static QStringList images();
};
