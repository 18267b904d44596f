/*
 * Keeps a toolbar action's enabled state in its own flag and mirrors it onto the QAction.
 */
#include "until/widgets/CustomToolbarItem.h"

CustomToolbarItem::CustomToolbarItem(QObject* parent) : NormalToolBarItem(parent) {
    // Matches customEnabled_, which starts false.
    QAction::setEnabled(false);
}

CustomToolbarItem::CustomToolbarItem(const QString& text, QObject* parent)
    : NormalToolBarItem(text, parent) {
    QAction::setEnabled(false);
}

CustomToolbarItem::CustomToolbarItem(const QIcon& icon, const QString& text, QObject* parent)
    : NormalToolBarItem(icon, text, parent) {
    QAction::setEnabled(false);
}

void CustomToolbarItem::setCustomEnabled(bool enabled) {
    // The flag is set first, then the action, so both agree.
    customEnabled_ = enabled;
    QAction::setEnabled(enabled);
}
