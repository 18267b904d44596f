/*
 * Fills the summary sheet of one USB logger. The constructor lays out two field grids and an alarm
 * table on the base class's scrolling page. setupView builds a UsbSummaryContent from the first
 * device with settings_, and showContent copies it into the labels and cells. setupView runs once
 * the view has loaded and again on each system-settings notification; it shows nothing before
 * loading or without a device. Every appearance and every set-up scrolls back to the top-left.
 */
#include "controller/usb/SingleOverviewController.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/StringHelper.h"
#include "controller/common/summary/SummaryFieldGrid.h"
#include "devices/Device.h"
#include "until/widgets/ViewControllerHelper.h"

SingleOverviewController::SingleOverviewController(QWidget* parent)
    : SummarySheetController(parent), settings_(SummarySettings::current()) {
    setObjectName(QStringLiteral("SingleOverviewController"));
    QWidget* page = this->page();
    QVBoxLayout* layout = pageLayout();

    // The names given to addField are the keys that showContent matches against
    // UsbSummaryContent::fields(); a field name with no label here is skipped there.
    DeviceInfoView_ = new SummaryFieldGrid(localizedString("设备信息"), 3, page);
    DeviceInfoView_->setObjectName(QStringLiteral("DeviceInfoView"));
    auto& d = *DeviceInfoView_;
    d.addField("deviceName", localizedString("设备型号"));
    d.addField("deviceNo", localizedString("序列号"));
    d.addField("SoftVer", localizedString("固件版本"));
    d.addField("Status", localizedString("设备状态"));
    d.addField("StartMode", localizedString("启动模式"));
    d.addField("StartDelay", localizedString("启动延时"));
    d.addField("deviceInterval", localizedString("记录间隔"));
    d.addField("TempUnits", localizedString("温度单位"));
    d.addField("TimeZone", localizedString("时区"));
    d.addField("MultiBoot", localizedString("重复启动"));
    d.addField("AllowPause", localizedString("允许暂停"));
    d.addField("TemporaryPDF", localizedString("临时PDF"));
    d.addField("Capacity", localizedString("记录容量"));
    d.addField("StopMode", localizedString("停止模式"));
    d.addField("TripNo", localizedString("行程编码"));
    d.addField("TripDesc", localizedString("行程描述"), 3);
    layout->addWidget(DeviceInfoView_);

    RecordInfoView_ = new SummaryFieldGrid(localizedString("记录信息"), 3, page);
    RecordInfoView_->setObjectName(QStringLiteral("RecordInfoView"));
    auto& r = *RecordInfoView_;
    r.addField("TotalPoints", localizedString("已记录次数"));
    r.addField("StartTime", localizedString("启动时间"));
    r.addField("StopModeActual", localizedString("停止方式"));
    r.addField("FirstPoint", localizedString("首条记录时间"));
    r.addField("LastPoint", localizedString("末条记录时间"));
    r.addField("ElapsedTime", localizedString("记录时长"));
    r.addField("MaxTemp", localizedString("最大值(温度)"));
    r.addField("MinTemp", localizedString("最小值(温度)"));
    r.addField("AvgTEmp", localizedString("平均值(温度)"));
    r.addField("MaxHumi", localizedString("最大值(湿度)"));
    r.addField("MinHumi", localizedString("最小值(湿度)"));
    r.addField("AvgHumi", localizedString("平均值(湿度)"));
    r.addField("MeanKineticTemp", localizedString("平均动力学温度 (MKT)"));
    r.addField("AlarmTemp", localizedString("首次报警(温度)"));
    r.addField("AlarmHumi", localizedString("首次报警(湿度)"));
    layout->addWidget(RecordInfoView_);

    // The seven header texts are paired with the columns from UsbSummaryContent::alarmColumns().
    AlarmTableView_ = addAlarmTable(
        {localizedString("报警区域"), localizedString("阈值"), localizedString("报警延时"),
         localizedString("时长"), localizedString("报警次数"), localizedString("状态"),
         localizedString("类型")},
        UsbSummaryContent::alarmColumns(), 0);
    AlarmTableView_->horizontalHeader()->setMinimumSectionSize(90);
    AlarmBox_ = alarmBox();
    finishPage();
}

SingleOverviewController::~SingleOverviewController() = default;

// The device grid is searched first, so if a name were in both grids its device field would win;
// null when neither grid has it.
QLabel* SingleOverviewController::valueField(const QString& name) const {
    if (QLabel* field = DeviceInfoView_->valueField(name)) return field;
    return RecordInfoView_->valueField(name);
}

void SingleOverviewController::viewDidLoad() {
    SummarySheetController::viewDidLoad();
    setupView();
    // The observer is registered only after the first set-up, so each settings change rebuilds
    // through the same setupView path.
    settingObserver_ =
        observeNotification(QString::fromLatin1(NotificationName::SystemSettingChange),
                            [this](const Notification&) { settingChange(); });
}

void SingleOverviewController::viewWillAppear() {
    SummarySheetController::viewWillAppear();
    scrollToTop();
}

void SingleOverviewController::settingChange() {
    setupView();
}

void SingleOverviewController::scrollToTop() {
    scrollView()->verticalScrollBar()->setValue(0);
    scrollView()->horizontalScrollBar()->setValue(0);
}

void SingleOverviewController::setupView() {
    scrollToTop();
    const std::shared_ptr<Device> device = firstDevice();
    // Before the view has loaded there is nothing to fill; the load runs the set-up.
    if (!device || !isViewLoaded()) return;
    // The content is stored before it is shown, so content() matches what the labels hold.
    content_ = buildUsbSummary(*device, settings_);
    showContent(*content_);
}

void SingleOverviewController::showContent(const UsbSummaryContent& content) {
    // Each entry pairs a field name with a pointer to a QString member, read from content with .*.
    for (const auto& [name, member] : UsbSummaryContent::fields()) {
        if (QLabel* field = valueField(QLatin1String(name))) field->setText(content.*member);
    }

    QTableWidget* table = AlarmTableView_;
    // The row count is always kAlarmRows, whatever the content holds; each cell comes from
    // alarmCell(row, column).
    table->setRowCount(UsbSummaryContent::kAlarmRows);
    for (int row = 0; row < UsbSummaryContent::kAlarmRows; ++row) {
        for (int column = 0; column < table->columnCount(); ++column)
            setAlarmCell(table, row, column, content.alarmCell(row, column));
    }
    // A logger whose zones are off shows the labels alone, greyed.
    table->setEnabled(content.alarmTableEnabled);
    // The table's height is fitted after its rows and enabled state are set.
    fitHeight(table);

    // This call comes after every field and cell has been written, so it sees the finished texts.
    ViewControllerHelper::textFieldNullValue(this, SummaryFormat::notAvailable());
}
