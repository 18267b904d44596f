#include "until/widgets/SheetQueue.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <utility>
#include <vector>

#include "until/widgets/TransientWindowFocus.h"

namespace {

const char* const kAsking = "quillmereAsksUser";

// Waits for the expose of a window once, then hands it the keyboard.
class ExposeWatch : public QObject {
  public:
    ExposeWatch(QWidget* window, QWindow* handle) : QObject(handle), window_(window) {
        handle->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* handle = qobject_cast<QWindow*>(watched);
        if (event->type() != QEvent::Expose || !handle || !handle->isExposed()) return false;
        // Once the toolkit and the window manager are done with the showing.
        QTimer::singleShot(0, qApp, [window = window_] {
            if (!window || !window->isVisible()) return;
            if (QApplication::activeModalWidget() != window) return;
            TransientWindowFocus::handBack(window, nullptr);
        });
        deleteLater();
        return false;
    }

  private:
    QPointer<QWidget> window_;
};

}  // namespace

void SheetQueue::markAsking(QWidget* dialog) {
    if (dialog) dialog->setProperty(kAsking, true);
}

QWidget* SheetQueue::asking(QWidget* window, const QWidget* self) {
    if (!window) return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget == self || !widget->isVisible() || widget->isModal() == false) continue;
        if (!qobject_cast<QMessageBox*>(widget) && !widget->property(kAsking).toBool()) continue;
        QWidget* parent = widget->parentWidget();
        if (parent && parent->window() == window) return widget;
    }
    return nullptr;
}

void SheetQueue::whenFree(QWidget* window, QObject* context, std::function<void()> show) {
    QWidget* first = asking(window, qobject_cast<QWidget*>(context));
    if (!first && TransientWindowFocus::mayTakeKeyboard()) {
        show();
        return;
    }
    // Asked again once the box in the way has been answered, or once the program has the
    // keyboard; whichever comes first, once.
    struct Wait {
        std::vector<QMetaObject::Connection> connections;
        bool done = false;
    };
    auto wait = std::make_shared<Wait>();
    const auto again = [wait, over = QPointer<QWidget>(window), guard = QPointer<QObject>(context),
                        show] {
        if (std::exchange(wait->done, true)) return;
        for (const auto& connection : wait->connections) QObject::disconnect(connection);
        QTimer::singleShot(0, qApp, [over, guard, show] {
            if (guard) whenFree(over.data(), guard.data(), show);
        });
    };
    if (first) {
        if (auto* dialog = qobject_cast<QDialog*>(first))
            wait->connections.push_back(
                QObject::connect(dialog, &QDialog::finished, context, [again](int) { again(); }));
        wait->connections.push_back(QObject::connect(first, &QObject::destroyed, context, again));
    } else {
        // The user is in another program: the program asks for attention (the window manager
        // marks its window) without taking the keys.
        if (window) QApplication::alert(window);
        wait->connections.push_back(QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged,
                                                     context, [again](QWindow* focus) {
                                                         if (focus) again();
                                                     }));
    }
}

void SheetQueue::takeKeyboardOnceShown(QWidget* window) {
    if (!window) return;
    window->winId();  // the window handle the watch needs
    if (QWindow* handle = window->windowHandle()) new ExposeWatch(window, handle);
}
