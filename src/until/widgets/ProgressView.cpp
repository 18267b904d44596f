/*
 * Stacks title label, text-less progress bar and count label vertically, and resets bar and count
 * each time the row is bound to a logger.
 */
#include "until/widgets/ProgressView.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "devices/Device.h"

ProgressView::ProgressView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ProgressView"));
    titleLabel_ = new QLabel(this);
    progress_ = new QProgressBar(this);
    progress_->setTextVisible(false);
    progressLabel_ = new QLabel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel_);
    layout->addWidget(progress_);
    layout->addWidget(progressLabel_);
}

void ProgressView::setDevice(const std::shared_ptr<Device>& device) {
    device_ = device;
    deviceKey_ = device.get();
    titleLabel_->setText(device ? device->deviceName() : QString());
    // A range of 0 to 0 shows a busy bar until a real range is set.
    progress_->setRange(0, 0);
    progress_->setValue(0);
    progressLabel_->clear();
}
