#pragma once

#include <QPointer>
#include <QWidget>

// Keeps the keyboard focus in a view across a rebuild of its widgets (a new read, a page
// removed, tables made afresh). Made before the rebuild, it notes whether the focus was inside
// the view and, for a tab container, on which page; when it goes, a focus that left that page
// (its widget deleted, or hidden with its page) returns to the same page when the page is still
// shown (its first widget that takes focus); when the page is no longer shown, a focus on
// another usable widget stays, and a lost one goes to the tab bar of the container or of the
// tab container around the view. A focus that was never inside the view is left alone. The window
// is thus never left without a focus widget, and the keyboard keeps working from where the user
// was.
class FocusKeeper {
  public:
    explicit FocusKeeper(QWidget* view);
    ~FocusKeeper();
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

    // The widget of `page` that takes the focus first (in the focus chain), or null.
    static QWidget* firstFocusable(QWidget* page);
    // Whether `widget` can hold the focus in `window` now.
    static bool holdsFocus(const QWidget* widget, const QWidget* window);

  private:
    QPointer<QWidget> view_;
    QPointer<QWidget> page_;  // the page (or the view) that held the focus
    bool inside_ = false;
};
