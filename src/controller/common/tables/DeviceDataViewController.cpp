/*
 * Builds a strip of record tables for a list of loggers and keeps its layout and time filter in
 * step. viewDidLoad puts an empty container widget into the scroll area and fills it through
 * setupView, which replaces every table with a new one per logger and applies any remembered
 * filter again. resizeView chooses between the scroll bar (up to three tables) and the slider
 * (more), then placeTables sizes the container and sets each table's place. This runs on set-up,
 * on appearing, on each resize of this widget and, through the event filter, on each resize of the
 * scroll area's viewport. The filter is kept in startTime_, endTime_ and filtered_, so tables made
 * later receive it too.
 */
#include "controller/common/tables/DeviceDataViewController.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QThread>
#include <QVBoxLayout>

#include "controller/common/tables/DeviceDataTableView.h"
#include "controller/common/tabs/FocusKeeper.h"
#include "devices/Device.h"
#include "until/widgets/ViewControllerHelper.h"

DeviceDataViewController::DeviceDataViewController(QWidget* parent)
    : DeviceDataBaseViewController(parent) {
    setObjectName(QStringLiteral("DeviceDataViewController"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, botConstant_);
    layout_->setSpacing(0);
    scrollView_ = new QScrollArea(this);
    // Not resizable: placeTables sets the container's size itself, so the strip can be wider than
    // the view and scroll.
    scrollView_->setWidgetResizable(false);
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The viewport's own resizes are watched because its height changes when the slider shows or
    // hides, and the tables must follow the visible height.
    scrollView_->viewport()->installEventFilter(this);
    // The strip keeps to the tables' width (at most three) and leaves the rest of the row empty.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(scrollView_, 1);
    row->addStretch(0);
    layout_->addLayout(row, 1);
    slide_ = new QSlider(Qt::Horizontal, this);
    slide_->setVisible(false);
    layout_->addWidget(slide_);
    connect(slide_, &QSlider::valueChanged, this, [this](int value) { changed(value); });
}

DeviceDataViewController::~DeviceDataViewController() = default;

void DeviceDataViewController::viewDidLoad() {
    DeviceDataBaseViewController::viewDidLoad();
    container_ = new QWidget;
    container_->setObjectName(QStringLiteral("container"));
    scrollView_->setWidget(container_);
    // With no loggers yet, no table is made; a later setupView call fills the strip.
    if (!deviceList().empty()) setupView();
    settingObserver_ =
        observeNotification(QString::fromLatin1(NotificationName::SystemSettingChange),
                            [this](const Notification&) { settingChange(); });
}

void DeviceDataViewController::viewWillAppear() {
    resizeView();
}

QList<DeviceDataTableView*> DeviceDataViewController::tables() const {
    QList<DeviceDataTableView*> out;
    // Before viewDidLoad there is no container and so no table.
    if (!container_) return out;
    // Tables come back in the order they were made, which is the logger order that placeTables
    // lays out left to right.
    for (QObject* child : container_->children()) {
        if (auto* table = qobject_cast<DeviceDataTableView*>(child)) out.append(table);
    }
    return out;
}

void DeviceDataViewController::setupView() {
    if (!container_) return;
    // A table that had the focus is made afresh: the focus goes to the new one.
    const FocusKeeper focus(this);
    for (DeviceDataTableView* table : tables()) {
        table->hide();
        // Removing the parent at once takes each old table out of container_'s children, so
        // tables() below and in resizeView sees only the new ones; deleteLater frees them after
        // the current event.
        table->setParent(nullptr);
        table->deleteLater();
    }
    for (const auto& device : deviceList()) {
        if (!device) continue;
        auto* table = new DeviceDataTableView(container_);
        table->setDevice(device);
        table->setupView();
        // A filter that is still on is applied to each new table right after the table is filled.
        if (filtered_) table->filterData(startTime_, endTime_);
        table->show();
    }
    resizeView();
    ViewControllerHelper::localized(this);
}

void DeviceDataViewController::filterData(std::optional<QDateTime> start,
                                          std::optional<QDateTime> end) {
    // Stored before the container check, so a filter set before viewDidLoad is applied by the
    // first setupView.
    startTime_ = std::move(start);
    endTime_ = std::move(end);
    filtered_ = true;
    if (!container_) return;
    for (DeviceDataTableView* table : tables()) table->filterData(startTime_, endTime_);
}

void DeviceDataViewController::cancelFilter(bool) {
    startTime_.reset();
    endTime_.reset();
    filtered_ = false;
    if (!container_) return;
    for (DeviceDataTableView* table : tables()) table->cancelFilter();
}

void DeviceDataViewController::settingChange() {
    for (DeviceDataTableView* table : tables()) table->reloadData();
}

int DeviceDataViewController::tableWidth() const {
    int width = kTableWidth;
    // For example, tables preferring 400, 450 and 430 give 450, and every table is then laid out
    // 450 wide.
    for (DeviceDataTableView* table : tables()) width = std::max(width, table->preferredWidth());
    return width;
}

void DeviceDataViewController::resizeView() {
    if (!container_) return;
    const int n = int(tables().size());
    const int tableWidth = this->tableWidth();
    slide_->setVisible(false);
    if (n <= 3) {
        // With no table the cap is one table width; with three tables of 420 it is 1260, and the
        // row's stretch takes the remaining space.
        viewWidth_ = tableWidth * std::max(n, 1);
        botConstant_ = 5;
        // A window narrower than the tables still reaches them by the scroll bar.
        scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scrollView_->setMaximumWidth(viewWidth_);
    } else {
        // Four or more tables: the slider replaces the scroll bar and the scroll area may fill the
        // row. The slider's range is 0 to tableWidth × n, for example 0 to 1680 for four tables of
        // 420.
        botConstant_ = 20;
        slide_->setVisible(true);
        slide_->setMinimum(0);
        slide_->setMaximum(tableWidth * n);
        scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollView_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    layout_->setContentsMargins(0, 0, 0, botConstant_);
    // Activating the layout now gives the viewport its new size before placeTables reads the
    // viewport's height.
    layout_->activate();
    placeTables();
}

void DeviceDataViewController::placeTables() {
    if (!container_) return;
    const QList<DeviceDataTableView*> list = tables();
    const int n = int(list.size());
    // The tables take the strip's visible height, so their own scroll bars stay in view.
    const int height = std::max(scrollView_->viewport()->height(), 100);
    const int width = tableWidth();
    // Each table starts 20 before the end of the one before it: at width 420 the step is 400, at
    // 460 it is 440, so tables sit at 0, step, 2 × step.
    const int step = width - (kTableWidth - kTableStep);
    container_->resize(width * n, height);
    for (int i = 0; i < n; ++i) list[i]->setGeometry(step * i, 0, width, height);
}

void DeviceDataViewController::changed(int value) {
    // The scroll bar clamps the value to its own range.
    scrollView_->horizontalScrollBar()->setValue(value);
}

void DeviceDataViewController::resizeEvent(QResizeEvent* event) {
    DeviceDataBaseViewController::resizeEvent(event);
    resizeView();
}

bool DeviceDataViewController::eventFilter(QObject* watched, QEvent* event) {
    // Only viewport resizes are handled here; every event still goes on to the base class filter.
    if (watched == scrollView_->viewport() && event->type() == QEvent::Resize) placeTables();
    return DeviceDataBaseViewController::eventFilter(watched, event);
}
