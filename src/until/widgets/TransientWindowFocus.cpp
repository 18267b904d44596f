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
#include <unordered_set>

namespace {

using XReply = std::unique_ptr<void, decltype(&std::free)>;

std::function<TransientWindowFocus::KeyboardHolder()>& keyboardProbeSlot() {
    static std::function<TransientWindowFocus::KeyboardHolder()> probe;
    return probe;
}

xcb_connection_t* xcbConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

enum class ServerFocus { Ours, Others, Nobody, Unknown };

// Where the X server has the input focus: walks up from the focused window to the root. A window
// of this program on the way makes it ours; a client window of another program (one the window
// manager manages, marked by WM_STATE) makes it theirs; the root, a frame or a window manager's
// own window make it nobody's.
ServerFocus serverFocus() {
    xcb_connection_t* connection = xcbConnection();
    if (!connection) return ServerFocus::Unknown;
    const XReply focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr),
        &std::free);
    if (!focus) return ServerFocus::Unknown;
    xcb_window_t window = static_cast<xcb_get_input_focus_reply_t*>(focus.get())->focus;
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT) return ServerFocus::Nobody;
    std::unordered_set<xcb_window_t> ours;
    for (QWindow* own : QGuiApplication::allWindows())
        if (own->handle()) ours.insert(static_cast<xcb_window_t>(own->winId()));
    static const xcb_atom_t wmState = [connection] {
        constexpr char name[] = "WM_STATE";
        const XReply atom(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name),
                                  nullptr),
            &std::free);
        return atom ? static_cast<xcb_intern_atom_reply_t*>(atom.get())->atom : xcb_atom_t(0);
    }();
    // The bound only guards the walk against a tree that changes under it.
    for (int depth = 0; window != XCB_NONE && depth < 64; ++depth) {
        if (ours.count(window)) return ServerFocus::Ours;
        if (wmState != XCB_NONE) {
            const XReply state(
                xcb_get_property_reply(connection,
                                       xcb_get_property(connection, 0, window, wmState,
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                                       nullptr),
                &std::free);
            if (state && static_cast<xcb_get_property_reply_t*>(state.get())->type != XCB_NONE)
                return ServerFocus::Others;
        }
        const XReply tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr),
            &std::free);
        if (!tree) return ServerFocus::Nobody;  // gone meanwhile
        const auto* node = static_cast<xcb_query_tree_reply_t*>(tree.get());
        if (node->root == window) break;
        window = node->parent;
    }
    return ServerFocus::Nobody;
}

// Under X: when the server's keyboard focus is on `window` already while the toolkit takes
// another (hidden) window for the focused one, asking the window manager to activate `window`
// changes nothing (it is active in the manager's eyes), and the toolkit is never told. Moving the
// server's focus off the window and back makes the server tell the toolkit where the keyboard
// is. Answers whether it did; not under X, or with the focus elsewhere, it does nothing.
bool refreshServerFocus(QWidget* window) {
    xcb_connection_t* connection = xcbConnection();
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

TransientWindowFocus::KeyboardHolder TransientWindowFocus::keyboardHolder() {
    if (const auto& probe = keyboardProbeSlot()) return probe();
    switch (serverFocus()) {
        case ServerFocus::Ours:
            return KeyboardHolder::Program;
        case ServerFocus::Others:
            return KeyboardHolder::OtherProgram;
        case ServerFocus::Nobody:
        case ServerFocus::Unknown:
            break;
    }
    return QGuiApplication::focusWindow() ? KeyboardHolder::Program : KeyboardHolder::Nobody;
}

void TransientWindowFocus::setKeyboardProbe(std::function<KeyboardHolder()> probe) {
    keyboardProbeSlot() = std::move(probe);
}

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
    // The user is at work in another program: the keyboard stays there.
    if (!mayTakeKeyboard()) return;
    owner = owner->window();
    // A sheet still open over the program (a message that came as the progress went) keeps the
    // keyboard: it is the one the user answers next.
    QWidget* target = owner;
    // A busy window kept off the screen blocks the owner but takes no keyboard.
    if (QWidget* modal = QApplication::activeModalWidget();
        modal && modal->isVisible() && !modal->testAttribute(Qt::WA_DontShowOnScreen))
        target = modal;
    if (target == owner && focus && focus->window() == owner && focus->isVisible() &&
        focus->isEnabled() && focus->focusPolicy() != Qt::NoFocus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
    const QWindow* current = QGuiApplication::focusWindow();
    if (current && current == target->windowHandle()) return;
    // The toolkit's focus is on no window, on one that is not on screen or on another of the
    // program's: the server may have the keyboard on the window already without the toolkit
    // having been told (its keys would go to the window the toolkit names), or the window
    // manager may have to give it back.
    if (refreshServerFocus(target)) return;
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
        // Only a keyboard that was the program's goes back: with another program's window
        // active the program's windows had none to give.
        if (keyboardHolder() != KeyboardHolder::Program) return false;
        // After the toolkit has finished hiding it (and the window may be gone by then).
        QTimer::singleShot(0, qApp, [owner = owner_, focus = focus_] { handBack(owner, focus); });
    }
    return false;
}
