#include "until/widgets/TransientWindowFocus.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>

namespace {

// Under X: when the server's keyboard focus is on `window` already while the toolkit takes
// another (hidden) window for the focused one, asking the window manager to activate `window`
// changes nothing (it is active in the manager's eyes), and the toolkit is never told. Moving the
// server's focus off the window and back makes the server tell the toolkit where the keyboard
// is. Answers whether it did; not under X, or with the focus elsewhere, it does nothing.
bool refreshServerFocus(QWidget* window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window->testAttribute(Qt::WA_WState_Created)) return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr),
        &std::free);
    if (!focus || focus->focus != id) return false;
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, XCB_NONE, XCB_CURRENT_TIME);
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    xcb_flush(connection);
    return true;
}

}  // namespace

TransientWindowFocus::TransientWindowFocus(QWidget* transient) : QObject(transient) {
    transient->installEventFilter(this);
}

void TransientWindowFocus::watch(QWidget* transient) {
    if (!transient) return;
    watchApplication();
    if (transient->findChild<TransientWindowFocus*>(QString(), Qt::FindDirectChildrenOnly)) return;
    new TransientWindowFocus(transient);  // owned by the window it watches
}

void TransientWindowFocus::watchApplication() {
    static bool watching = false;
    if (watching || !qApp) return;
    watching = true;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* focus) {
        if (!focus || focus->isVisible()) return;
        // Handled once the toolkit has finished with the activation that brought it here.
        QPointer<QWindow> hidden(focus);
        QTimer::singleShot(0, qApp, [hidden] {
            if (!hidden || hidden->isVisible() || QGuiApplication::focusWindow() != hidden) return;
            QWidget* owner = ownerOf(hidden);
            handBack(owner, owner ? owner->focusWidget() : nullptr);
        });
    });
}

QWidget* TransientWindowFocus::ownerOf(QWindow* hidden) {
    if (hidden) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() != hidden) continue;
            if (QWidget* parent = widget->parentWidget(); parent && parent->window()->isVisible())
                return parent->window();
        }
        for (QWindow* parent = hidden->transientParent(); parent;
             parent = parent->transientParent()) {
            if (!parent->isVisible()) continue;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->windowHandle() == parent) return widget;
        }
    }
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible()) return widget;
    return nullptr;
}

void TransientWindowFocus::handBack(QWidget* owner, QWidget* focus) {
    if (!owner || !owner->isVisible() || owner->isMinimized()) return;
    owner = owner->window();
    // A sheet still open over the program (a message that came as the progress went) keeps the
    // keyboard: it is the one the user answers next.
    QWidget* target = owner;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        target = modal;
    if (target == owner && focus && focus->window() == owner && focus->isVisible() &&
        focus->isEnabled() && focus->focusPolicy() != Qt::NoFocus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
    const QWindow* current = QGuiApplication::focusWindow();
    if (current && current == target->windowHandle()) return;
    // The toolkit's focus is on no window, or on one that is not on screen: the server may still
    // have the keyboard on the window, or the window manager may have to give it back.
    if (current && !current->isVisible() && refreshServerFocus(target)) return;
    target->activateWindow();
}

bool TransientWindowFocus::eventFilter(QObject* watched, QEvent* event) {
    auto* transient = qobject_cast<QWidget*>(watched);
    if (!transient) return false;
    if (event->type() == QEvent::Show) {
        QWidget* parent = transient->parentWidget();
        owner_ = parent ? parent->window() : nullptr;
        focus_ = owner_ ? owner_->focusWidget() : nullptr;
    } else if (event->type() == QEvent::Hide && !event->spontaneous()) {
        // After the toolkit has finished hiding it (and the window may be gone by then).
        QTimer::singleShot(0, qApp, [owner = owner_, focus = focus_] { handBack(owner, focus); });
    }
    return false;
}
