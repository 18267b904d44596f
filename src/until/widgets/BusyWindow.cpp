#include "until/widgets/BusyWindow.h"

#include <QProgressDialog>

#include "until/widgets/GraceSheet.h"
#include "until/widgets/TransientWindowFocus.h"

BusyWindow::BusyWindow(QWidget* parent) {
    if (!parent) return;
    auto* progress = new QProgressDialog(parent);
    progress->setObjectName(QStringLiteral("BusyWindow"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setRange(0, 0);  // busy: the operations do not report steps
    progress->setCancelButton(nullptr);
    progress->setMinimumDuration(0);
    progress->reset();  // the dialog's own timer would show it; the sheet below does
    TransientWindowFocus::watch(progress);
    dialog_ = progress;
    sheet_ = new GraceSheet(progress, kDelayMs);
    sheet_->open();
}

BusyWindow::~BusyWindow() {
    if (!dialog_) return;
    QProgressDialog* dialog = dialog_.data();
    if (!sheet_) {
        dialog->deleteLater();
        return;
    }
    // Gone once it is off the screen (at once, unless the window manager is still showing it).
    QObject::connect(sheet_, &GraceSheet::closed, dialog, &QObject::deleteLater);
    sheet_->close();
}

bool BusyWindow::isShown() const {
    return dialog_ && sheet_ && sheet_->isOnScreen();
}
