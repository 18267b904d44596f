#pragma once

#include "until/widgets/NormalToolBarItem.h"

// A toolbar command whose enabled state is set only by the main window's toolbar rules; it starts
// disabled until the rules have been applied once.
class CustomToolbarItem : public NormalToolBarItem {
    Q_OBJECT
  public:
    explicit CustomToolbarItem(QObject* parent = nullptr);
    CustomToolbarItem(const QString& text, QObject* parent = nullptr);
    CustomToolbarItem(const QIcon& icon, const QString& text, QObject* parent = nullptr);

    bool customEnabled() const { return customEnabled_; }
    // Sets the flag and shows it on the toolbar.
    void setCustomEnabled(bool enabled);
    // The item's enabled state is its own flag, whatever else touched the action.
    bool isEnabled() const { return customEnabled_; }

  private:
    bool customEnabled_ = false;
};
