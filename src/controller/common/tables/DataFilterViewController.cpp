/*
 * Builds a modal dialog with a start and an end picker over accept and cancel buttons. The pickers
 * hold local time; the setters convert an instant to local time and startDate and endDate convert
 * back to UTC. Accept checks the range and hands it to the delegate; cancel, Escape and the
 * window's close button go to the delegate's didCancelFilter when a delegate is set. initialRange
 * scans the loggers' readings for the earliest first date and the latest last date.
 */
#include "controller/common/tables/DataFilterViewController.h"

#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/StringHelper.h"
#include "controller/common/tables/DataFilterDelegate.h"
#include "controller/common/tables/DatePicker.h"
#include "devices/Device.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {}  // namespace

DataFilterViewController::DataFilterViewController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FilterWindow"));
    setWindowTitle(localizedString("数据筛选"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(14);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(10);
    startTime_ = DatePicker::create(this, QStringLiteral("startTime"), 220);
    endTime_ = DatePicker::create(this, QStringLiteral("endTime"), 220);
    form->addRow(new QLabel(localizedString("起始时间"), this), startTime_);
    form->addRow(new QLabel(localizedString("结束时间"), this), endTime_);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* accept = buttons->addButton(localizedString("确定"), QDialogButtonBox::AcceptRole);
    accept->setObjectName(QStringLiteral("filterButton"));
    accept->setDefault(true);
    QPushButton* cancel = buttons->addButton(localizedString("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    layout->addWidget(buttons);
    connect(accept, &QPushButton::clicked, this, &DataFilterViewController::doFilter);
    connect(cancel, &QPushButton::clicked, this, &DataFilterViewController::doCancel);

    // Both pickers start at the same instant, so an untouched sheet passes isValidRange as an
    // equal range.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    setStartDate(now);
    setEndDate(now);
    ViewControllerHelper::localized(this);
}

DataFilterViewController::~DataFilterViewController() = default;

void DataFilterViewController::setStartDate(const QDateTime& date) {
    // The picker works in local time, so callers may pass instants in any time spec.
    startTime_->setDateTime(date.toLocalTime());
}

void DataFilterViewController::setEndDate(const QDateTime& date) {
    endTime_->setDateTime(date.toLocalTime());
}

QDateTime DataFilterViewController::startDate() const {
    return startTime_->dateTime().toUTC();
}

QDateTime DataFilterViewController::endDate() const {
    return endTime_->dateTime().toUTC();
}

bool DataFilterViewController::isValidRange(const QDateTime& start, const QDateTime& end) {
    // Compares whole seconds, so a start at 12:00:00.900 and an end at 12:00:00.100 of the same
    // second count as equal and are accepted.
    return start.toSecsSinceEpoch() <= end.toSecsSinceEpoch();
}

void DataFilterViewController::doFilter() {
    const QDateTime start = startDate();
    const QDateTime end = endDate();
    // On a bad range the sheet stays open and the delegate hears nothing.
    if (!isValidRange(start, end)) {
        ViewControllerHelper::showAlert(this, localizedString("提示"),
                                        localizedString("起始时间要小于结束时间"));
        return;
    }
    // Without a delegate accepting does nothing and the sheet stays open.
    if (delegate_) delegate_->didFilter(this, start, end);
}

void DataFilterViewController::doCancel() {
    if (delegate_) delegate_->didCancelFilter(this);
}

void DataFilterViewController::reject() {
    // The sheet stays until the delegate ends it; without a delegate nobody would.
    if (delegate_) {
        doCancel();
    } else {
        QDialog::reject();
    }
}

std::pair<QDateTime, QDateTime> DataFilterViewController::initialRange(
    const std::vector<std::shared_ptr<Device>>& loggers, const QDateTime& now) {
    // Starting from now and from 1970 means any reading moves the bounds; a logger whose first
    // reading lies after now leaves the start at now.
    QDateTime start = now;
    QDateTime end = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    for (const auto& logger : loggers) {
        if (!logger) continue;
        const ReadingStorePtr readings = logger->readings();
        // Empty stores are skipped, and a reading whose date is absent moves neither bound.
        if (readings->empty()) continue;
        const std::optional<QDateTime> first = readings->front().date();
        const std::optional<QDateTime> last = readings->back().date();
        if (first && *first < start) start = *first;
        if (last && *last > end) end = *last;
    }
    return {start, end};
}
