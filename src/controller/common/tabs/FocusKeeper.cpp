#include "controller/common/tabs/FocusKeeper.h"

#include <QTabBar>
#include <QTabWidget>

namespace {
// The tab container that is the view or holds it.
QTabWidget* enclosingTabs(QWidget* view) {
    for (QWidget* w = view; w; w = w->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) return tabs;
        if (w->isWindow()) break;
    }
    return nullptr;
}
}  // namespace

FocusKeeper::FocusKeeper(QWidget* view) : view_(view) {
    if (!view) return;
    const QWidget* focus = view->window()->focusWidget();
    inside_ = focus && view->isAncestorOf(focus);
    if (!inside_) return;
    page_ = view;
    if (auto* tabs = qobject_cast<QTabWidget*>(view)) {
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget* page = tabs->widget(i);
            if (page && page->isAncestorOf(focus)) page_ = page;
        }
    }
}

FocusKeeper::~FocusKeeper() {
    QWidget* view = view_.data();
    if (!view || !inside_) return;
    QWidget* window = view->window();
    QWidget* focus = window->focusWidget();
    const bool usable = holdsFocus(focus, window);
    if (usable && page_ && page_->isAncestorOf(focus)) return;
    QWidget* target = firstFocusable(page_.data());
    // The page is gone from view: a usable place the toolkit chose stays, else the tab bar.
    if (!target && usable) return;
    if (!target) {
        if (QTabWidget* tabs = enclosingTabs(view)) target = tabs->tabBar();
    }
    if (target) target->setFocus(Qt::OtherFocusReason);
}

bool FocusKeeper::holdsFocus(const QWidget* widget, const QWidget* window) {
    return widget && widget->window() == window && widget->isVisible() && widget->isEnabled() &&
           widget->focusPolicy() != Qt::NoFocus;
}

QWidget* FocusKeeper::firstFocusable(QWidget* page) {
    if (!page || !page->isVisible()) return nullptr;
    // The chain runs through the whole window and comes back; the bound only guards the walk.
    int left = 100000;
    for (QWidget* w = page->nextInFocusChain(); w && w != page && left > 0;
         w = w->nextInFocusChain(), --left) {
        if (!page->isAncestorOf(w)) continue;
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy()) continue;
        if (w->isVisible() && w->isEnabled()) return w;
    }
    return nullptr;
}
