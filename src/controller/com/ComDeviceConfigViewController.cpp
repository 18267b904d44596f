/*
 * Builds and drives the serial logger's configuration screen: a scrollable page with an
 * identity-and-clock box, a recording-settings box, an alarm-limits box and the template and save
 * buttons. viewDidLoad fills the option lists, then setupView loads the first device's decoded
 * configuration through loadConfig and applyLoad and snapshots the form into shownForm_ and
 * unitOrigin_. The widget-free rules in ComConfigRules decide which selectors are usable, convert
 * limits on a unit change and check values before a save, while this class only moves values
 * between controls and a ComConfigForm. For a write, genConfigForWrite builds the configuration
 * once from the current form and once from the snapshot, so ConfigEdits::keepUnedited can compare
 * the two. When the logger's settings were not decoded, showSettingsUnread disables the boxes and
 * buttons, blanks the controls and drops both snapshots.
 */
#include "controller/com/ComDeviceConfigViewController.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/DateHelper.h"
#include "base/StringHelper.h"
#include "controller/com/ComConfigRules.h"
#include "controller/com/ComTemplateValues.h"
#include "controller/common/configuration/ConfigEdits.h"
#include "controller/common/configuration/ConfigSaveFlow.h"
#include "controller/common/configuration/OptionPopUp.h"
#include "controller/common/configuration/UnreadableTextMark.h"
#include "controller/common/templates/ConfigTemplates.h"
#include "devices/ComConfigCodec.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceDict.h"
#include "until/UserDateFormat.h"
#include "until/widgets/PageWheelGuard.h"
#include "until/widgets/PopUpHelper.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

// The sensor-row picture: the logger with its built-in sensor ("sensor1") or with an external
// probe on a cable ("sensor2"). Drawn, so it follows the palette and needs no image file.
QPixmap sensorPicture(const QString& name, const QPalette& palette, qreal ratio) {
    // The logical size is 96×40; the backing pixmap is multiplied by the ratio and tagged with it,
    // so it lays out at 96×40 but draws sharp on high-density screens (ratio 2 gives 192×80
    // pixels).
    const QSize size(96, 40);
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // Transparent so only the drawn shapes cover the label's background.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Outline in the palette's text colour and body in its base colour, so the picture reads in
    // light and dark themes alike.
    const QColor ink = palette.color(QPalette::WindowText);
    p.setPen(QPen(ink, 1.5));
    p.setBrush(palette.color(QPalette::Base));
    const QRectF body(4, 6, 30, 28);
    p.drawRoundedRect(body, 4, 4);
    p.drawRect(QRectF(10, 12, 18, 9));  // the display
    // Any name other than "sensor2" draws the built-in-sensor picture.
    if (name == QLatin1String("sensor2")) {
        // The cable leaves the body's right edge (x 34) at mid-height and curves in an S to the
        // probe starting at x 72.
        QPainterPath cable(QPointF(34, 20));
        cable.cubicTo(QPointF(50, 34), QPointF(58, 6), QPointF(72, 20));
        // No brush while drawing the curve, otherwise the area between the curve and its chord
        // would be filled.
        p.setBrush(Qt::NoBrush);
        p.drawPath(cable);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(72, 17, 20, 6), 3, 3);
    } else {
        p.setBrush(ink);
        // Three dots at x 13, 19 and 25, below the display rectangle.
        for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(13 + 6 * i, 28), 1.3, 1.3);
    }
    return pixmap;
}

// The object name is what selector(name) finds later; the minimum of six characters keeps short
// option texts from giving a tiny selector.
QComboBox* makeSelector(const char* name, QWidget* parent) {
    auto* popUp = new QComboBox(parent);
    popUp->setObjectName(QLatin1String(name));
    popUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    popUp->setMinimumContentsLength(6);
    return popUp;
}

// Named so textField(name) can find it.
QLineEdit* makeField(const char* name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    return field;
}

// Right-aligned so each caption sits against its control in the next grid column.
QLabel* makeCaption(const char* text, QWidget* parent) {
    auto* caption = new QLabel(localizedString(text), parent);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return caption;
}

// Selectable so the user can copy the device time, serial or cycle text.
QLabel* makeValue(const char* name, QWidget* parent) {
    auto* value = new QLabel(parent);
    value->setObjectName(QLatin1String(name));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return value;
}

}  // namespace

// Only builds and wires the widgets; the option lists are filled in setupControllers and the
// values in setupView, both from viewDidLoad.
ComDeviceConfigViewController::ComDeviceConfigViewController(QWidget* parent)
    : DeviceDataBaseViewController(parent) {
    setObjectName(QStringLiteral("ComDeviceConfigViewController"));

    // The scroll area's page is the root that selector, textField, label and showSettingsUnread
    // search.
    scrollView_ = ViewControllerHelper::fillWithScrollArea(this);

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);

    // Hidden until showSettingsUnread reports a logger whose settings were not decoded.
    unreadNotice_ = new QLabel(localizedString("无法读取记录仪的参数设置"), page);
    unreadNotice_->setObjectName(QStringLiteral("unreadNotice"));
    unreadNotice_->setWordWrap(true);
    unreadNotice_->hide();
    layout->addWidget(unreadNotice_);

    // Identity and clock.
    auto* infoBox = new QGroupBox(localizedString("设备信息"), page);
    infoBox->setObjectName(QStringLiteral("infoBox"));
    auto* info = new QGridLayout(infoBox);
    info->setHorizontalSpacing(12);
    deviceTime_ = makeValue("deviceTime", infoBox);
    serial_ = makeValue("serial", infoBox);
    deviceCycle_ = makeValue("deviceCycle", infoBox);
    info->addWidget(makeCaption("设备时间", infoBox), 0, 0);
    info->addWidget(deviceTime_, 0, 1);
    info->addWidget(makeCaption("序列号", infoBox), 0, 2);
    info->addWidget(serial_, 0, 3);
    info->addWidget(makeCaption("可记录时长", infoBox), 1, 0);
    info->addWidget(deviceCycle_, 1, 1);
    info->setColumnStretch(1, 1);
    info->setColumnStretch(3, 1);
    layout->addWidget(infoBox);

    // Recording settings.
    settingBox_ = new QGroupBox(localizedString("参数设置"), page);
    settingBox_->setObjectName(QStringLiteral("settingBox"));
    auto* settings = new QGridLayout(settingBox_);
    settings->setHorizontalSpacing(12);
    settings->setVerticalSpacing(8);

    stationNO_ = makeField("stationNO", settingBox_);
    travelDesc_ = makeField("travelDesc", settingBox_);
    intervalH_ = makeSelector("intervalH", settingBox_);
    intervalM_ = makeSelector("intervalM", settingBox_);
    intervalS_ = makeSelector("intervalS", settingBox_);
    keyStop_ = makeSelector("keyStop", settingBox_);
    startDelay_ = makeSelector("startDelay", settingBox_);
    tempUnit_ = makeSelector("tempUnit", settingBox_);
    alarm_ = makeSelector("alarm", settingBox_);
    alarmInterval_ = makeSelector("alarmInterval", settingBox_);
    showTime_ = makeSelector("showTime", settingBox_);
    DailyExtremum_ = makeSelector("DailyExtremum", settingBox_);
    IntervalShort_ = makeSelector("IntervalShort", settingBox_);
    keyTone_ = makeSelector("keyTone", settingBox_);
    storageMode_ = makeSelector("storageMode", settingBox_);
    sensorType_ = makeSelector("sensorType", settingBox_);
    // The interval parts hold at most two digits, so they get a narrower minimum than the six set
    // by makeSelector.
    for (QComboBox* part : {intervalH_, intervalM_, intervalS_}) part->setMinimumContentsLength(2);

    auto* interval = new QHBoxLayout;
    interval->setSpacing(4);
    interval->addWidget(intervalH_);
    interval->addWidget(new QLabel(localizedString("时"), settingBox_));
    interval->addSpacing(6);
    interval->addWidget(intervalM_);
    interval->addWidget(new QLabel(localizedString("分"), settingBox_));
    interval->addSpacing(6);
    interval->addWidget(intervalS_);
    interval->addWidget(new QLabel(localizedString("秒"), settingBox_));
    interval->addStretch(1);

    int row = 0;
    // Column 0 uses grid columns 0 and 1, column 1 uses 2 and 3; each row's second call takes
    // row++, so both pairs of a row share it before row advances.
    const auto pair = [&](int r, int column, const char* caption, QWidget* control) {
        settings->addWidget(makeCaption(caption, settingBox_), r, column * 2);
        settings->addWidget(control, r, column * 2 + 1);
    };
    pair(row, 0, "站号", stationNO_);
    pair(row++, 1, "温度单位", tempUnit_);
    settings->addWidget(makeCaption("记录间隔", settingBox_), row, 0);
    // The interval row spans the control columns 1 to 3.
    settings->addLayout(interval, row++, 1, 1, 3);
    pair(row, 0, "启动延时(小时)", startDelay_);
    pair(row++, 1, "按键停止", keyStop_);
    pair(row, 0, "提示音", keyTone_);
    pair(row++, 1, "报警音", alarm_);
    pair(row, 0, "报警间隔", alarmInterval_);
    pair(row++, 1, "显示时间", showTime_);
    pair(row, 0, "间隔缩短", IntervalShort_);
    pair(row++, 1, "存储方式", storageMode_);
    // The daily-extremum selector has the row to itself, so this call advances the row.
    pair(row++, 0, "日极值", DailyExtremum_);
    settings->addWidget(makeCaption("行程描述", settingBox_), row, 0);
    settings->addWidget(travelDesc_, row++, 1, 1, 3);

    sensorTypeTitleLabel_ = makeCaption("传感器类型", settingBox_);
    sensorTypeTitleLabel_->setObjectName(QStringLiteral("sensorTypeTitleLabel"));
    sensorImage_ = new QLabel(settingBox_);
    sensorImage_->setObjectName(QStringLiteral("sensorImage"));
    settings->addWidget(sensorTypeTitleLabel_, row, 0);
    settings->addWidget(sensorType_, row, 1);
    // The sensor picture fills columns 2 and 3 next to the selector, aligned left.
    settings->addWidget(sensorImage_, row++, 2, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
    // Only the control columns stretch, so captions keep their natural width.
    settings->setColumnStretch(1, 1);
    settings->setColumnStretch(3, 1);
    layout->addWidget(settingBox_);

    // Alarm limits and calibration: temperature, and humidity or the second temperature.
    auto* alarmBox = new QGroupBox(localizedString("报警设置"), page);
    alarmBox->setObjectName(QStringLiteral("alarmBox"));
    auto* alarms = new QGridLayout(alarmBox);
    alarms->setHorizontalSpacing(12);
    alarms->setVerticalSpacing(8);
    tempUpLimit_ = makeField("tempUpLimit", alarmBox);
    tempLowLimit_ = makeField("tempLowLimit", alarmBox);
    tempCalibration_ = makeField("tempCalibration", alarmBox);
    humiUpLimit_ = makeField("humiUpLimit", alarmBox);
    humiLowLimit_ = makeField("humiLowLimit", alarmBox);
    humiCalibration_ = makeField("humiCalibration", alarmBox);
    // These three captions are kept because changeSensorType retitles them when the humidity
    // fields carry a second temperature.
    humiMaxLabel_ = makeCaption("上限(湿度)", alarmBox);
    humiMaxLabel_->setObjectName(QStringLiteral("humiMaxLabel"));
    humiMinLabel_ = makeCaption("下限(湿度)", alarmBox);
    humiMinLabel_->setObjectName(QStringLiteral("humiMinLabel"));
    humiCapLabel_ = makeCaption("校正(湿度)", alarmBox);
    humiCapLabel_->setObjectName(QStringLiteral("humiCapLabel"));
    alarms->addWidget(makeCaption("上限(温度)", alarmBox), 0, 0);
    alarms->addWidget(tempUpLimit_, 0, 1);
    alarms->addWidget(humiMaxLabel_, 0, 2);
    alarms->addWidget(humiUpLimit_, 0, 3);
    alarms->addWidget(makeCaption("下限(温度)", alarmBox), 1, 0);
    alarms->addWidget(tempLowLimit_, 1, 1);
    alarms->addWidget(humiMinLabel_, 1, 2);
    alarms->addWidget(humiLowLimit_, 1, 3);
    alarms->addWidget(makeCaption("校正(温度)", alarmBox), 2, 0);
    alarms->addWidget(tempCalibration_, 2, 1);
    alarms->addWidget(humiCapLabel_, 2, 2);
    alarms->addWidget(humiCalibration_, 2, 3);
    alarms->setColumnStretch(1, 1);
    alarms->setColumnStretch(3, 1);
    layout->addWidget(alarmBox);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    expBtn_ = new QPushButton(localizedString("导出模板"), page);
    expBtn_->setObjectName(QStringLiteral("expBtn"));
    buttons->addWidget(expBtn_);
    impBtn_ = new QPushButton(localizedString("导入模板"), page);
    impBtn_->setObjectName(QStringLiteral("impBtn"));
    buttons->addWidget(impBtn_);
    saveBtn_ = new QPushButton(localizedString("保存设置"), page);
    saveBtn_->setObjectName(QStringLiteral("saveBtn"));
    buttons->addWidget(saveBtn_);
    layout->addLayout(buttons);
    layout->addStretch(1);
    scrollView_->setWidget(page);
    PageWheelGuard::install(scrollView_);

    // Called after every widget in the order list exists.
    applyTabOrder();

    connect(saveBtn_, &QPushButton::clicked, this, [this] { saveConfig(); });
    connect(expBtn_, &QPushButton::clicked, this, [this] { exportTemplate(); });
    connect(impBtn_, &QPushButton::clicked, this, [this] { importTemplate(); });
    // activated is emitted only for a user's choice, not for setCurrentIndex, so applyLoad's own
    // selections do not reach these handlers and applyLoad calls them itself.
    for (QComboBox* part : {intervalH_, intervalM_, intervalS_}) {
        connect(part, &QComboBox::activated, this, [this] { intervalChange(); });
    }
    connect(alarm_, &QComboBox::activated, this, [this] { setWarningEnable(); });
    connect(sensorType_, &QComboBox::activated, this, [this] { changeSensorType(); });
    // A unit choice converts the limit texts already typed into the new unit.
    connect(tempUnit_, &QComboBox::activated, this, [this] { changeTempUnit(); });
}

ComDeviceConfigViewController::~ComDeviceConfigViewController() = default;

void ComDeviceConfigViewController::applyTabOrder() {
    // Down each column of a box, then the next column, then the next box: the focus follows the
    // form and never jumps back and forth between the two columns.
    const QList<QWidget*> order{
        stationNO_,    intervalH_,       intervalM_,     intervalS_,       startDelay_,
        keyTone_,      alarmInterval_,   IntervalShort_, DailyExtremum_,   travelDesc_,
        sensorType_,   tempUnit_,        keyStop_,       alarm_,           showTime_,
        storageMode_,  tempUpLimit_,     tempLowLimit_,  tempCalibration_, humiUpLimit_,
        humiLowLimit_, humiCalibration_, expBtn_,        impBtn_,          saveBtn_};
    // Each call puts order[i] right after order[i - 1]; the 25 widgets give 24 calls chaining the
    // whole list.
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

// Looks up by the object name given in makeSelector; null when the page has no such selector.
QComboBox* ComDeviceConfigViewController::selector(const QString& name) const {
    return scrollView_->widget()->findChild<QComboBox*>(name);
}

// Looks up by the object name given in makeField; null when absent.
QLineEdit* ComDeviceConfigViewController::textField(const QString& name) const {
    return scrollView_->widget()->findChild<QLineEdit*>(name);
}

// Finds any label on the page by object name, captions and values alike.
QLabel* ComDeviceConfigViewController::label(const QString& name) const {
    return scrollView_->widget()->findChild<QLabel*>(name);
}

// The option lists must be filled before setupView selects the loaded values among them.
void ComDeviceConfigViewController::viewDidLoad() {
    DeviceDataBaseViewController::viewDidLoad();
    setupControllers();
    setupView();
}

void ComDeviceConfigViewController::setupControllers() {
    // Lists this screen builds itself, as opposed to the dictionary names used below.
    const auto fill = [](QComboBox* popUp, const QList<DictEntry>& options) {
        PopUpHelper::setDictOptionsWithArr(popUp, options);
    };
    fill(intervalH_, ComConfigRules::intervalHourOptions());
    fill(intervalM_, ComConfigRules::intervalMinuteOptions());
    fill(intervalS_, ComConfigRules::intervalSecondOptions());
    fill(startDelay_, ComConfigRules::startDelayOptions());
    PopUpHelper::setDictOptions(keyStop_, QStringLiteral("ComDeviceSwitch"));
    PopUpHelper::setDictOptions(IntervalShort_, QStringLiteral("ComDeviceSwitch"));
    PopUpHelper::setDictOptions(keyTone_, QStringLiteral("ComDeviceSwitch"));
    PopUpHelper::setDictOptions(tempUnit_, QStringLiteral("COMTempUnit"));
    // The serial logger's alarm tone is a two-way option (0x13 on, 0x31 off), not the tone
    // codes of the USB loggers' table.
    PopUpHelper::setDictOptions(alarm_, QStringLiteral("ComAlarmTone"));
    PopUpHelper::setDictOptions(alarmInterval_, QStringLiteral("AlarmInterval"));
    PopUpHelper::setDictOptions(showTime_, QStringLiteral("ShowTime"));
    PopUpHelper::setDictOptions(storageMode_, QStringLiteral("StoreMode"));
    PopUpHelper::setDictOptions(DailyExtremum_, QStringLiteral("DailyExtremum"));
    // Sized after filling so each selector is as wide as its longest item.
    for (QComboBox* option : {keyStop_, startDelay_, tempUnit_, alarm_, alarmInterval_, showTime_,
                              DailyExtremum_, IntervalShort_, keyTone_, storageMode_})
        OptionPopUp::fitToItems(option);
}

// Without a device the default capabilities apply.
ComLoggerCapabilities ComDeviceConfigViewController::capabilities() const {
    const std::shared_ptr<Device> device = firstDevice();
    return device ? ComLoggerCapabilities::of(*device) : ComLoggerCapabilities{};
}

void ComDeviceConfigViewController::setupView() {
    const std::shared_ptr<Device> device = firstDevice();
    if (!isViewLoaded() || !device) return;  // the load runs the set-up
    // Toggled before the decode check, so an undecoded logger blanks the page instead of showing
    // an earlier logger's values.
    showSettingsUnread(!device->isConfigDecoded());
    if (!device->isConfigDecoded()) return;
    const ComLoggerCapabilities caps = ComLoggerCapabilities::of(*device);
    // Loggers without the additional block cannot set the display time.
    if (!caps.isSupportAdditional) showTime_->setEnabled(false);

    // The sensor types come from the shared dictionary, narrowed to this model by the device; a
    // missing dictionary gives an empty list.
    const auto sensors = DeviceDict::sharedInstance().getDictArray(QStringLiteral("SensorType"));
    PopUpHelper::setDictOptionsWithArr(
        sensorType_,
        device->filterDict(QStringLiteral("sensor"), sensors.value_or(QList<DictEntry>())));

    // The sensor-type row is shown or hidden by the model's rules.
    const bool sensorRow = caps.rules.sensorTypeRow;
    sensorTypeTitleLabel_->setVisible(sensorRow);
    sensorType_->setVisible(sensorRow);
    sensorImage_->setVisible(sensorRow);

    // Values first, then translation and the humidity clearing; the snapshot is taken last so it
    // holds exactly what the user sees, including forced and cleared values.
    loadConfig(*device->config());
    ViewControllerHelper::localized(this);
    clearHumidityWithout(caps);
    followLoggerClock([this] { deviceTimeChange(); });
    // shownForm_ is the base for "changed only" checks and for keeping unedited values;
    // unitOrigin_ is the base for converting back to the loaded unit.
    shownForm_ = form();
    unitOrigin_ = shownForm_;
}

// Without humidity the three fields are disabled and emptied, so the form carries empty texts for
// them.
void ComDeviceConfigViewController::clearHumidityWithout(const ComLoggerCapabilities& caps) {
    if (caps.hasHumidity) return;
    for (QLineEdit* field : {humiUpLimit_, humiLowLimit_, humiCalibration_}) {
        field->setEnabled(false);
        field->clear();
    }
}

// Only unitOrigin_ moves to the imported values; shownForm_ stays as loaded from the logger, so
// the imported values count as changes against it.
void ComDeviceConfigViewController::importConfig(const DeviceConfig& c) {
    loadConfig(c);
    clearHumidityWithout(capabilities());
    unitOrigin_ = form();
}

QSet<QString> ComDeviceConfigViewController::offeredSettings() const {
    // What the screen shows and lets the user set, by the model's rules and the controls it
    // depends on, not by whether a hidden control happens to be enabled. The station number
    // addresses this one logger: no template carries it.
    QSet<QString> offered{"TravelDesc", "Interval",       "StopByButton", "StartDelay",
                          "TempUnits",  "Alarmtone",      "KeyTone",      "TempHigh",
                          "TempLow",    "CalibrationTemp"};
    // The optional settings follow the model's capabilities and the current choices on the screen.
    const ComLoggerCapabilities caps = capabilities();
    if (caps.isSupportAdditional) {
        offered << "TimeShow"
                << "StorageMode";
        // Offered only while the current alarm-tone choice makes the alarm interval usable.
        if (ComConfigRules::alarmIntervalEnabled(caps, PopUpHelper::getSelectOption(alarm_)))
            offered << "WarningInterval";
        // Whether the shortened interval applies depends on the interval now selected; see
        // intervalChange for the same rule.
        const int interval = ComConfigRules::intervalSeconds(
            PopUpHelper::getSelectOption(intervalH_), PopUpHelper::getSelectOption(intervalM_),
            PopUpHelper::getSelectOption(intervalS_));
        if (ComConfigRules::intervalShortEnabled(interval)) offered << "IntervalShortened";
    }
    // applyLoad disables this selector when the logger gave no daily-extremum value.
    if (DailyExtremum_->isEnabled()) offered << "DailyExtremum";
    // Only the models whose screen shows the sensor-type row.
    if (caps.rules.sensorTypeRow && caps.isSuportDoubleTemp && sensorType_->count() > 0)
        offered << "SensorType";
    // Humidity limits and calibration only for loggers with humidity.
    if (caps.hasHumidity)
        offered << "HumiHigh"
                << "HumiLow"
                << "CalibrationHumi";
    return offered;
}

QMap<QString, QString> ComDeviceConfigViewController::refusedValues(const DeviceConfig& config,
                                                                    const QStringList& keys) const {
    // The sensor types checked are those of the same filtered dictionary the selector shows;
    // without a device the list is empty and no loaded configuration is passed.
    const std::shared_ptr<Device> device = firstDevice();
    // The sensor types the selector lists for this logger's model.
    QList<int> sensorTypes;
    if (device) {
        const auto sensors =
            DeviceDict::sharedInstance().getDictArray(QStringLiteral("SensorType"));
        for (const DictEntry& entry :
             device->filterDict(QStringLiteral("sensor"), sensors.value_or(QList<DictEntry>())))
            sensorTypes << entry.value;
    }
    return ComTemplateValues::refused(config, keys, capabilities(), sensorTypes,
                                      device ? device->config().get() : nullptr);
}

// Switches the whole screen between the readable and the unread state.
void ComDeviceConfigViewController::showSettingsUnread(bool unread) {
    QWidget* page = scrollView_->widget();
    unreadNotice_->setVisible(unread);
    // Every group box on the page is disabled together, including the identity box.
    for (QGroupBox* box : page->findChildren<QGroupBox*>()) box->setEnabled(!unread);
    // The buttons carry the notice as a tooltip, explaining why they are disabled.
    for (QPushButton* button : {saveBtn_, expBtn_, impBtn_}) {
        button->setEnabled(!unread);
        button->setToolTip(unread ? localizedString("无法读取记录仪的参数设置") : QString());
    }
    if (!unread) return;
    // Whatever an earlier logger or the controls' defaults put here is not this logger's.
    shownForm_.reset();
    unitOrigin_.reset();
    for (QLineEdit* field : page->findChildren<QLineEdit*>()) field->clear();
    // Index -1 leaves each selector blank instead of showing its first option.
    for (QComboBox* option : page->findChildren<QComboBox*>()) option->setCurrentIndex(-1);
    for (QLabel* value : {deviceTime_, serial_, deviceCycle_}) value->clear();
}

void ComDeviceConfigViewController::loadConfig(const DeviceConfig& c) {
    // loadComConfig turns the stored configuration into per-control values, using this logger's
    // capabilities.
    applyLoad(loadComConfig(c, capabilities()));
    // A description another tool wrote in bytes that cannot be shown is marked, whether or not
    // its readable start is shown; a save keeps it unless the user types a new one.
    UnreadableTextMark::apply(travelDesc_, ComConfigCodec::isTravelDescUnreadable(c));
}

void ComDeviceConfigViewController::applyLoad(const ComConfigLoad& load) {
    // Device time and serial are only set when present; otherwise the previous text stays.
    if (load.deviceTime) deviceTime_->setText(UserDateFormat::format(*load.deviceTime));
    if (load.serial) serial_->setText(*load.serial);
    // Text fields take the loaded texts as they are.
    stationNO_->setText(load.stationNO);
    travelDesc_->setText(load.travelDesc);

    // An interval the selectors do not list (3,601 s, or a day and more) shows its part as an
    // extra item titled with its number, read back as it is until the user picks another:
    // choosing "0" is then a change.
    for (const auto& [part, value] :
         {std::pair{intervalH_, load.intervalH}, std::pair{intervalM_, load.intervalM},
          std::pair{intervalS_, load.intervalS}}) {
        // Removing an earlier load's extra item first keeps a stale number from lingering in the
        // list.
        OptionPopUp::removeOtherItems(part);
        OptionPopUp::selectNumberOrOther(part, value);
    }
    // Option selectors show a code they do not list as an extra item and keep it.
    for (QComboBox* option : {keyStop_, startDelay_, tempUnit_, alarm_, alarmInterval_, showTime_,
                              DailyExtremum_, IntervalShort_, keyTone_, storageMode_, sensorType_})
        OptionPopUp::removeOtherItems(option);
    OptionPopUp::selectOptionOrOther(keyStop_, load.keyStop);
    OptionPopUp::selectOptionOrOther(startDelay_, load.startDelay);
    OptionPopUp::selectOptionOrOther(tempUnit_, load.tempUnit);
    // unitShown_ records the unit the temperature texts are currently in, the starting point for
    // changeTempUnit.
    unitShown_ = load.tempUnit;
    OptionPopUp::selectOptionOrOther(alarm_, load.alarm);

    // A value the logger did not give disables the selector and leaves its selection as it was.
    const auto setOrDisable = [](QComboBox* popUp, const std::optional<int>& value) {
        if (value) {
            OptionPopUp::selectOptionOrOther(popUp, *value);
        } else {
            popUp->setEnabled(false);
        }
    };
    // An unreadable value shows as a blank selector and stays enabled; otherwise the value is set
    // or the selector disabled.
    const auto setUnlessUnread = [&](QComboBox* popUp, const std::optional<int>& value,
                                     bool unread) {
        if (unread) {
            popUp->setCurrentIndex(-1);
        } else {
            setOrDisable(popUp, value);
        }
    };
    setUnlessUnread(alarmInterval_, load.alarmInterval, load.alarmIntervalUnread);
    setUnlessUnread(showTime_, load.showTime, load.showTimeUnread);
    setOrDisable(IntervalShort_, load.IntervalShort);
    setOrDisable(storageMode_, load.storageMode);
    setOrDisable(DailyExtremum_, load.DailyExtremum);
    OptionPopUp::selectOptionOrOther(keyTone_, load.keyTone);

    // Limit and calibration texts are shown as loaded, in the loaded unit.
    tempUpLimit_->setText(load.tempUpLimit);
    tempLowLimit_->setText(load.tempLowLimit);
    humiUpLimit_->setText(load.humiUpLimit);
    humiLowLimit_->setText(load.humiLowLimit);
    tempCalibration_->setText(load.tempCalibration);
    humiCalibration_->setText(load.humiCalibration);

    // The dependent states are refreshed after all values are set, since the programmatic
    // selections above emit no activated signal.
    setWarningEnable();
    intervalChange();
    // The sensor type is set before changeSensorType, which reads it to choose captions and
    // picture.
    setOrDisable(sensorType_, load.sensorType);
    changeSensorType();
}

// Reads every control as it stands; disabled and hidden controls are read too.
ComConfigForm ComDeviceConfigViewController::form() const {
    ComConfigForm f;
    f.stationNO = stationNO_->text();
    f.travelDesc = travelDesc_->text();
    f.intervalH = PopUpHelper::getSelectOption(intervalH_);
    f.intervalM = PopUpHelper::getSelectOption(intervalM_);
    f.intervalS = PopUpHelper::getSelectOption(intervalS_);
    f.keyStop = PopUpHelper::getSelectOption(keyStop_);
    f.startDelay = PopUpHelper::getSelectOption(startDelay_);
    f.tempUnit = PopUpHelper::getSelectOption(tempUnit_);
    f.alarm = PopUpHelper::getSelectOption(alarm_);
    f.alarmInterval = PopUpHelper::getSelectOption(alarmInterval_);
    f.showTime = PopUpHelper::getSelectOption(showTime_);
    f.DailyExtremum = PopUpHelper::getSelectOption(DailyExtremum_);
    f.IntervalShort = PopUpHelper::getSelectOption(IntervalShort_);
    f.keyTone = PopUpHelper::getSelectOption(keyTone_);
    f.storageMode = PopUpHelper::getSelectOption(storageMode_);
    f.sensorType = PopUpHelper::getSelectOption(sensorType_);
    f.tempUpLimit = tempUpLimit_->text();
    f.tempLowLimit = tempLowLimit_->text();
    f.tempCalibration = tempCalibration_->text();
    f.humiUpLimit = humiUpLimit_->text();
    f.humiLowLimit = humiLowLimit_->text();
    f.humiCalibration = humiCalibration_->text();
    return f;
}

// Writes the whole form, with no comparison against the loaded values.
void ComDeviceConfigViewController::genConfig(DeviceConfig& c) const {
    genComConfig(form(), c);
}

// Without a snapshot (unread settings or nothing loaded yet) the whole form is written.
void ComDeviceConfigViewController::genConfigForWrite(DeviceConfig& c) const {
    if (!shownForm_) {
        genComConfig(form(), c);
        return;
    }
    // Two copies of the target: one with the user's form applied, one with the snapshot applied;
    // keepUnedited compares them against c and its result is not used here.
    DeviceConfig edited = c;
    genComConfig(form(), edited);
    DeviceConfig unedited = c;
    genComConfig(*shownForm_, unedited);
    (void)ConfigEdits::keepUnedited(c, edited, unedited, ConfigurationScreen::Kind::Com);
    // Rebuilt on every write: the description is listed as cleared only while its unreadable-text
    // mark says so.
    c.clearedTexts.clear();
    if (UnreadableTextMark::isCleared(travelDesc_)) c.clearedTexts << QStringLiteral("TravelDesc");
}

// Writes into the device's own configuration object; false only when there is no device.
bool ComDeviceConfigViewController::genConfigIntoDevice() const {
    const std::shared_ptr<Device> device = firstDevice();
    if (!device) return false;
    genConfig(*device->config());
    return true;
}

// Passing the snapshot limits the checks to values the user changed; the first problem found
// becomes the translated message.
std::optional<QString> ComDeviceConfigViewController::validationMessage() const {
    if (const auto problem =
            ComConfigRules::checkConfig(form(), capabilities().hasHumidity, shownForm_))
        return problem->text();
    return std::nullopt;
}

// Shows the alert for the first refused value and returns false, which stops the save.
bool ComDeviceConfigViewController::checkConfig() {
    const auto message = validationMessage();
    if (!message) return true;
    ViewControllerHelper::showAlert(this, *message);
    return false;
}

QString ComDeviceConfigViewController::formatTime(int64_t seconds) {
    return ComConfigRules::formatTime(seconds);
}

// The hour, minute and second selectors are combined into one interval, which sets the
// recording-time text; for example 0 h, 0 min, 30 s gives 30 seconds, below a minute, so on
// loggers with the additional block the shortened-interval selector is disabled and forced to
// 0x31.
void ComDeviceConfigViewController::intervalChange() {
    const int interval = ComConfigRules::intervalSeconds(PopUpHelper::getSelectOption(intervalH_),
                                                         PopUpHelper::getSelectOption(intervalM_),
                                                         PopUpHelper::getSelectOption(intervalS_));
    const ComLoggerCapabilities caps = capabilities();
    deviceCycle_->setText(ComConfigRules::deviceCycle(interval, caps.deviceCapaticy));
    // Loggers without the additional block keep the shortened-interval selector as applyLoad left
    // it.
    if (!caps.isSupportAdditional) return;
    if (ComConfigRules::intervalShortEnabled(interval)) {
        IntervalShort_->setEnabled(true);
    } else {
        IntervalShort_->setEnabled(false);
        PopUpHelper::setSelectOption(IntervalShort_, ComConfigRules::kIntervalShortForced);
    }
}

// Usable only when the logger has the additional block and the chosen alarm tone is on.
void ComDeviceConfigViewController::setWarningEnable() {
    alarmInterval_->setEnabled(
        ComConfigRules::alarmIntervalEnabled(capabilities(), PopUpHelper::getSelectOption(alarm_)));
}

void ComDeviceConfigViewController::changeSensorType() {
    // Sensor types 21 and 23 give second-temperature captions; others keep the humidity ones.
    const auto captions = ComConfigRules::sensorCaptions(PopUpHelper::getSelectOption(sensorType_));
    humiMaxLabel_->setText(localizedString(captions.humiMaxLabel));
    humiMinLabel_->setText(localizedString(captions.humiMinLabel));
    humiCapLabel_->setText(localizedString(captions.humiCapLabel));
    const QString image = QString::fromLatin1(captions.image);
    // The picture's name is kept as a property besides the drawn pixmap.
    sensorImage_->setProperty("imageName", image);
    // Redrawn with the current palette and pixel ratio on each sensor change.
    sensorImage_->setPixmap(sensorPicture(image, palette(), devicePixelRatioF()));
}

void ComDeviceConfigViewController::changeTempUnit() {
    // Converts from unitShown_, the unit the texts are in, to the unit now selected; with
    // unitOrigin_ untouched values come from their loaded text, so returning to the loaded unit
    // restores it exactly.
    ComConfigForm f = form();
    ComConfigRules::changeTempUnit(f, unitShown_, unitOrigin_ ? &*unitOrigin_ : nullptr);
    // Recorded so the next unit change starts from this unit.
    unitShown_ = f.tempUnit;
    tempUpLimit_->setText(f.tempUpLimit);
    tempLowLimit_->setText(f.tempLowLimit);
    tempCalibration_->setText(f.tempCalibration);
    humiUpLimit_->setText(f.humiUpLimit);
    humiLowLimit_->setText(f.humiLowLimit);
}

// The shared save flow runs the checks and writes through this controller's methods.
void ComDeviceConfigViewController::saveConfig() {
    ConfigSaveFlow::saveConfig(*this);
}

// Templates are exported and imported by the shared template code, using this controller.
void ComDeviceConfigViewController::exportTemplate() {
    ConfigTemplates::exportTemplate(*this);
}

void ComDeviceConfigViewController::importTemplate() {
    ConfigTemplates::importTemplate(*this);
}

// Called from the clock-following set up in setupView; ignored before the view loads or without a
// device.
void ComDeviceConfigViewController::deviceTimeChange() {
    const std::shared_ptr<Device> device = firstDevice();
    if (!device || !isViewLoaded()) return;
    // The logger's own clock, not the notification's object: the tab advances the logger first.
    if (const auto time = device->config()->deviceTime)
        deviceTime_->setText(UserDateFormat::format(*time));
}
