#include "until/widgets/GraceSheet.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include "until/widgets/TransientWindowFocus.h"

namespace {
// How long a close waits for a window manager that has not shown the window yet.
constexpr int kCloseLimitMs = 2000;
}  // namespace

GraceSheet::GraceSheet(QDialog* dialog, int graceMs) : QObject(dialog), dialog_(dialog) {
    grace_.setSingleShot(true);
    grace_.setInterval(graceMs);
    connect(&grace_, &QTimer::timeout, this, &GraceSheet::reveal);
    closeLimit_.setSingleShot(true);
    closeLimit_.setInterval(kCloseLimitMs);
    connect(&closeLimit_, &QTimer::timeout, this, &GraceSheet::finishClose);
    // Held back while another program had the keyboard: on screen as soon as the program has
    // it again.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (focus && !grace_.isActive()) reveal();
    });
}

void GraceSheet::open() {
    closing_ = false;
    closeLimit_.stop();
    if (dialog_->isVisible()) return;
    if (dialog_->windowModality() == Qt::NonModal) dialog_->setWindowModality(Qt::WindowModal);
    // Modal to the toolkit (the parent takes no input) but not mapped.
    dialog_->setAttribute(Qt::WA_DontShowOnScreen, true);
    dialog_->show();
    grace_.start();
}

void GraceSheet::reveal() {
    if (!dialog_->isVisible() || closing_ || !dialog_->testAttribute(Qt::WA_DontShowOnScreen))
        return;
    // A modal window that shows asks the window manager to activate it: not while the user is
    // at work in another program. Asked again a grace later (the user coming back to the
    // blocked window is no focus change the toolkit reports: it hands that focus to this
    // sheet, which is not on screen to take it).
    if (!TransientWindowFocus::mayTakeKeyboard()) {
        grace_.start();
        return;
    }
    // A message that opened over it meanwhile keeps the keyboard: shown now, the sheet would
    // come over the message and take it. It goes on screen once the message is answered.
    if (QWidget* top = QApplication::activeModalWidget(); top != dialog_) {
        if (auto* message = qobject_cast<QDialog*>(top))
            connect(
                message, &QDialog::finished, this,
                [this] { QTimer::singleShot(0, this, &GraceSheet::reveal); },
                Qt::SingleShotConnection);
        return;
    }
    // Hidden and shown again in one go: the parent never takes an event in between.
    dialog_->hide();
    dialog_->setAttribute(Qt::WA_DontShowOnScreen, false);
    dialog_->show();
    if (QWindow* handle = dialog_->windowHandle()) handle->installEventFilter(this);
}

void GraceSheet::close() {
    grace_.stop();
    if (!dialog_->isVisible()) {
        emit closed();
        return;
    }
    QWindow* handle = dialog_->windowHandle();
    if (!dialog_->testAttribute(Qt::WA_DontShowOnScreen) && handle && !handle->isExposed()) {
        // Mapped so recently that the window manager has not shown it yet: withdrawn now, the
        // manager could still map it after, and leave it there.
        closing_ = true;
        closeLimit_.start();
        return;
    }
    finishClose();
}

void GraceSheet::finishClose() {
    closeLimit_.stop();
    closing_ = false;
    if (dialog_->isVisible()) dialog_->hide();
    dialog_->setAttribute(Qt::WA_DontShowOnScreen, false);
    emit closed();
}

bool GraceSheet::isOpen() const {
    return dialog_->isVisible();
}

bool GraceSheet::isOnScreen() const {
    return dialog_->isVisible() && !closing_ && !dialog_->testAttribute(Qt::WA_DontShowOnScreen);
}

bool GraceSheet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && closing_) {
        if (auto* handle = qobject_cast<QWindow*>(watched); handle && handle->isExposed()) {
            // Once the toolkit is done with the showing.
            QTimer::singleShot(0, this, [this] {
                if (closing_) finishClose();
            });
        }
    }
    return false;
}
