#include "until/widgets/BusyWindow.h"

#include <QProgressDialog>
#include <QTimer>

#include "until/widgets/TransientWindowFocus.h"

BusyWindow::BusyWindow(QWidget* parent) {
    if (!parent) return;
    auto* progress = new QProgressDialog(parent);
    progress->setObjectName(QStringLiteral("BusyWindow"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setRange(0, 0);  // busy: the operations do not report steps
    progress->setCancelButton(nullptr);
    progress->setMinimumDuration(0);
    progress->reset();  // stays hidden until the timer below
    TransientWindowFocus::watch(progress);
    dialog_ = progress;
    QTimer::singleShot(kDelayMs, progress, [progress] { progress->show(); });
}

BusyWindow::~BusyWindow() {
    if (!dialog_) return;
    dialog_->hide();
    dialog_->deleteLater();
}

bool BusyWindow::isShown() const {
    return dialog_ && dialog_->isVisible();
}
