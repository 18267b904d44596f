/*
 * Builds a serial logger's summary sheet page once, in the constructor: a device grid and a record
 * grid of labelled value fields, then an alarm table. Each set-up asks buildComSummary for the
 * first logger's content and copies it into the labels by name, so a grid field is filled only if
 * its name matches an entry of ComSummaryContent's field or caption tables. Between set-ups,
 * logger clock ticks rewrite only the deviceTime label. Filling needs both a loaded view and a
 * logger, so set-up calls made earlier do nothing until viewDidLoad runs them.
 */
#include "controller/com/ComDeviceOverviewController.h"

#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/StringHelper.h"
#include "controller/common/summary/SummaryFieldGrid.h"
#include "devices/Device.h"
#include "until/widgets/ViewControllerHelper.h"

ComDeviceOverviewController::ComDeviceOverviewController(QWidget* parent)
    : SummarySheetController(parent), settings_(SummarySettings::current()) {
    setObjectName(QStringLiteral("ComDeviceOverviewController"));
    QWidget* page = this->page();
    QVBoxLayout* layout = pageLayout();

    deviceInfoView_ = new SummaryFieldGrid(localizedString("设备信息"), 3, page);
    deviceInfoView_->setObjectName(QStringLiteral("DeviceInfoView"));
    auto& d = *deviceInfoView_;
    // Each field name is the key ComSummaryContent uses for that value, which is how set-up later
    // finds the label to fill.
    d.addField("deviceName", localizedString("设备型号"));
    d.addField("serial", localizedString("序列号"));
    d.addField("firmwareVer", localizedString("固件版本"));
    d.addField("deviceStatus", localizedString("设备状态"));
    d.addField("sensorType", localizedString("传感器类型"));
    d.addField("tempUnits", localizedString("温度单位"));
    d.addField("interval", localizedString("记录间隔"));
    d.addField("startDelay", localizedString("启动延时(小时)"));
    d.addField("capacity", localizedString("记录容量"));
    d.addField("storageMode", localizedString("存储方式"));
    d.addField("allowPause", localizedString("允许暂停"));
    d.addField("intervalShortened", localizedString("间隔缩短"));
    d.addField("keyTone", localizedString("提示音"));
    d.addField("alarmTone", localizedString("报警音"));
    d.addField("deviceTime", localizedString("设备时间"));
    d.addField("tripDesc", localizedString("行程描述"), 3);
    layout->addWidget(deviceInfoView_);

    recordInfoView_ = new SummaryFieldGrid(localizedString("记录信息"), 3, page);
    recordInfoView_->setObjectName(QStringLiteral("RecordInfoView"));
    auto& r = *recordInfoView_;
    r.addField("totalPoints", localizedString("已记录次数"));
    r.addField("startTime", localizedString("启动时间"));
    r.addField("stopTime", localizedString("停止时间"));
    r.addField("firstPoint", localizedString("首条记录时间"));
    r.addField("lastPoint", localizedString("末条记录时间"));
    r.addField("elapsedTime", localizedString("记录时长"));
    r.addField("tempMax", localizedString("最大值(温度)"));
    r.addField("tempMin", localizedString("最小值(温度)"));
    r.addField("tempAvg", localizedString("平均值(温度)"));
    // The second channel's captions; a two-probe logger renames them at each set-up.
    r.addField("humiMax", localizedString("最大值(湿度)"));
    r.addField("humiMin", localizedString("最小值(湿度)"));
    r.addField("humiAvg", localizedString("平均值(湿度)"));
    r.addField("MKT", localizedString("平均动力学温度 (MKT)"));
    r.addField("alarmTemp", localizedString("首次报警(温度)"));
    r.addField("alarmHumi", localizedString("首次报警(湿度)"));
    layout->addWidget(recordInfoView_);
    // The caption fields are named as the sheet names them.
    r.captionField("alarmHumi")->setObjectName(QStringLiteral("humiAlarmLabel"));

    // The headers and the identifiers from alarmColumns() line up by position, and the table gets
    // kAlarmRows rows.
    AlarmTableView_ = addAlarmTable(
        {localizedString("报警区域"), localizedString("阈值"), localizedString("状态")},
        ComSummaryContent::alarmColumns(), ComSummaryContent::kAlarmRows);
    finishPage();
}

ComDeviceOverviewController::~ComDeviceOverviewController() = default;

QLabel* ComDeviceOverviewController::field(const QString& name) const {
    return page()->findChild<QLabel*>(name);
}

void ComDeviceOverviewController::viewDidLoad() {
    SummarySheetController::viewDidLoad();
    // A tab may have handed the logger over before the view was shown; build it now, clock
    // subscription included.
    if (firstDevice()) {
        setupView();
    } else {
        // Without a logger only the fill runs, and it returns at once, so the sheet stays as the
        // constructor built it until setupView is called with a logger.
        setupViewController();
    }
}

void ComDeviceOverviewController::setupView() {
    if (!isViewLoaded()) return;  // the load runs the set-up
    setupViewController();
    ViewControllerHelper::localized(this);
    // deviceTime is in neither of ComSummaryContent's tables, so the fill leaves that label alone
    // and only these clock ticks write it.
    followLoggerClock([this] { deviceTimeChange(); });
    ViewControllerHelper::textFieldNullValue(this, SummaryFormat::notAvailable());
}

void ComDeviceOverviewController::setupViewController() {
    const std::shared_ptr<Device> device = firstDevice();
    if (!device || !isViewLoaded()) return;
    // The content is rebuilt at every set-up and kept, so content() returns what the labels were
    // last filled from.
    content_ = buildComSummary(*device, settings_);
    const ComSummaryContent& c = *content_;
    for (const auto* table : {&ComSummaryContent::fields(), &ComSummaryContent::captionFields()}) {
        for (const auto& [name, member] : *table) {
            // A table name with no matching label on this page is skipped.
            if (QLabel* label = field(QLatin1String(name))) label->setText(c.*member);
        }
    }
    for (int row = 0; row < ComSummaryContent::kAlarmRows; ++row) {
        // The column count comes from the table's headers; alarmCell gives an empty string for any
        // row or column the content lacks.
        for (int column = 0; column < AlarmTableView_->columnCount(); ++column)
            setAlarmCell(AlarmTableView_, row, column, c.alarmCell(row, column));
    }
    // The table is resized after its cells are set, so its height fits the current text.
    fitHeight(AlarmTableView_);
}

void ComDeviceOverviewController::deviceTimeChange() {
    const std::shared_ptr<Device> device = firstDevice();
    if (!device || !isViewLoaded()) return;
    // A missing or invalid logger time gives no text, and the label keeps whatever it showed
    // before.
    if (const auto text = comDeviceTimeText(*device, settings_)) {
        if (QLabel* clock = field(QStringLiteral("deviceTime"))) clock->setText(*text);
    }
}
