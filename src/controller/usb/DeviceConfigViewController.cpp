/*
 * Builds and runs a scrolling configuration form for a USB logger: info, recording, options, start
 * and stop, alarms and command buttons. Controls are found by object name, and three tables map
 * those names to members of UsbConfigForm, so form() reads every widget into one form and
 * showForm() writes one back. Each user handler reads form(), applies a UsbConfigRules function
 * and shows the result. viewDidLoad() runs initCusView(), which fills the pop-ups, loads the
 * device's configuration and snapshots the form as shownForm_. That snapshot is what validation
 * and genConfigForWrite() compare the edited form with; saving, templates and firmware are
 * delegated to other helpers.
 */
#include "controller/usb/DeviceConfigViewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTimeZone>
#include <QVBoxLayout>

#include "base/StringHelper.h"
#include "controller/common/configuration/ConfigSaveFlow.h"
#include "controller/common/configuration/OptionPopUp.h"
#include "controller/common/configuration/UnreadableTextMark.h"
#include "controller/common/templates/ConfigTemplates.h"
#include "controller/usb/ProgressVC.h"
#include "controller/usb/UsbTemplateValues.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceDict.h"
#include "devices/UsbConfigCodec.h"
#include "until/widgets/PageWheelGuard.h"
#include "until/widgets/PopUpHelper.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

// The fill's width at full charge; the track is 2 pixels wider for its 1 pixel border, and the
// fill sits at 1, 1 inside it.
constexpr int kPowerTrackWidth = 40;

// The alarm rows in the order the form shows them (highest zone first).
constexpr std::array<UsbAlarmRow, kUsbAlarmRowCount> kDisplayRows{
    UsbAlarmRow::H3, UsbAlarmRow::H2, UsbAlarmRow::H1, UsbAlarmRow::L1,
    UsbAlarmRow::L2, UsbAlarmRow::HH, UsbAlarmRow::HL};

// The prefix of each alarm row's object names: H3 names the check box "H3" and the controls
// "H3Type", "H3Value", "H3H", "H3M" and "H3S". The final return is reached only by a value outside
// the enum.
const char* rowName(UsbAlarmRow row) {
    switch (row) {
        case UsbAlarmRow::H1:
            return "H1";
        case UsbAlarmRow::H2:
            return "H2";
        case UsbAlarmRow::H3:
            return "H3";
        case UsbAlarmRow::L1:
            return "L1";
        case UsbAlarmRow::L2:
            return "L2";
        case UsbAlarmRow::HH:
            return "HH";
        case UsbAlarmRow::HL:
            return "HL";
    }
    return "";
}

const char* rowTitle(UsbAlarmRow row) {
    switch (row) {
        case UsbAlarmRow::H1:
            return translatable("高于1:(温度)");
        case UsbAlarmRow::H2:
            return translatable("高于2:(温度)");
        case UsbAlarmRow::H3:
            return translatable("高于3:(温度)");
        case UsbAlarmRow::L1:
            return translatable("低于1:(温度)");
        case UsbAlarmRow::L2:
            return translatable("低于2:(温度)");
        case UsbAlarmRow::HH:
            return translatable("高于1:(湿度)");
        case UsbAlarmRow::HL:
            return translatable("低于1:(湿度)");
    }
    return "";
}

// The names of the pop-ups whose items are option codes, read into and shown from the form.
struct PopUpField {
    const char* name;
    // A pointer to an int member of UsbConfigForm: form() assigns through f.*value and showForm()
    // reads through it, so one table drives both directions.
    int UsbConfigForm::*value;
};
// Each name must equal an object name given in buildView, because form() and showForm() find the
// controls only by that name.
constexpr PopUpField kPopUps[] = {
    {"backLightTimePopButton", &UsbConfigForm::backLightTime},
    {"overrunIntervalPopButton", &UsbConfigForm::overrunInterval},
    {"voiceAlarmPopButton", &UsbConfigForm::voiceAlarm},
    {"voiceAlarmTimeIntervalPopButton", &UsbConfigForm::voiceAlarmTimeInterval},
    {"keyPromptTonePopButton", &UsbConfigForm::keyPromptTone},
    {"IntervalH", &UsbConfigForm::IntervalH},
    {"IntervalM", &UsbConfigForm::IntervalM},
    {"IntervalS", &UsbConfigForm::IntervalS},
    {"LogCycleDay", &UsbConfigForm::LogCycleDay},
    {"TempUnit", &UsbConfigForm::TempUnit},
    {"ProbeType", &UsbConfigForm::ProbeType},
    {"LoopWhenFull", &UsbConfigForm::LoopWhenFull},
    {"MultiBoot", &UsbConfigForm::MultiBoot},
    {"TemporaryPDF", &UsbConfigForm::TemporaryPDF},
    {"PDFLanguage", &UsbConfigForm::PDFLanguage},
    {"AllowPause", &UsbConfigForm::AllowPause},
    {"LedFlashing", &UsbConfigForm::LedFlashing},
    {"showTime", &UsbConfigForm::showTime},
    {"RecordMode", &UsbConfigForm::RecordMode},
    {"StartMode", &UsbConfigForm::StartMode},
    {"DelayH", &UsbConfigForm::DelayH},
    {"DelayM", &UsbConfigForm::DelayM},
    {"TimeZone", &UsbConfigForm::TimeZone},
    {"TimeZoneMin", &UsbConfigForm::TimeZoneMin},
};

struct TextField {
    const char* name;
    QString UsbConfigForm::*value;
};
// Disabled fields are still read, so a cleared or disabled field contributes its current text,
// possibly empty, to the form.
constexpr TextField kTextFields[] = {
    {"DeviceNo", &UsbConfigForm::DeviceNo},
    {"TripNo", &UsbConfigForm::TripNo},
    {"TripDesc", &UsbConfigForm::TripDesc},
    {"recordNameTF", &UsbConfigForm::recordName},
    {"recordCapacityTF", &UsbConfigForm::recordCapacity},
    {"currentRecordPointTF", &UsbConfigForm::currentRecordPoint},
    {"stopRecordPointTF", &UsbConfigForm::stopRecordPoint},
    {"CalibrationTemp", &UsbConfigForm::CalibrationTemp},
    {"CalibrationHumi", &UsbConfigForm::CalibrationHumi},
    {"password", &UsbConfigForm::password},
};

struct CheckField {
    const char* name;
    bool UsbConfigForm::*value;
};
// The "showPassword" box is deliberately absent: it only toggles the echo mode and is never part
// of the form.
constexpr CheckField kCheckFields[] = {
    {"CSV", &UsbConfigForm::CSV},
    {"StopByButton", &UsbConfigForm::StopByButton},
    {"StopBySoft", &UsbConfigForm::StopBySoft},
    {"SetPassword", &UsbConfigForm::SetPassword},
};

// Pop-ups whose items are a logger's option codes: a code they do not list is shown as an extra
// item and kept. The number pop-ups (interval, delays) and the record mode, which has no
// configuration field, are not among them.
bool isOptionCode(const char* name) {
    // Built once; a name is compared as Latin-1 text.
    static const QStringList numbers{QStringLiteral("IntervalH"), QStringLiteral("IntervalM"),
                                     QStringLiteral("IntervalS"), QStringLiteral("LogCycleDay"),
                                     QStringLiteral("DelayH"),    QStringLiteral("DelayM"),
                                     QStringLiteral("RecordMode")};
    // Example: "TempUnit" counts as an option code and may gain an extra item, while "DelayH" does
    // not.
    return !numbers.contains(QLatin1String(name));
}

QLabel* label(const char* text, QWidget* parent, const char* name = nullptr) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    // Labels created without a name cannot be looked up later, so only labels that are shown,
    // hidden or rewritten get one.
    if (name) l->setObjectName(QString::fromLatin1(name));
    return l;
}

QComboBox* makePopUp(const char* name, QWidget* parent) {
    auto* popUp = new QComboBox(parent);
    popUp->setObjectName(QString::fromLatin1(name));
    return popUp;
}

QLineEdit* makeField(const char* name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    return field;
}

QCheckBox* makeCheck(const char* name, const char* text, QWidget* parent) {
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// A row of widgets laid out side by side, with a stretch at its end.
QWidget* inRow(QWidget* parent, std::initializer_list<QWidget*> widgets) {
    // The widgets are moved into this row but stay descendants of the view, so findChild() still
    // finds them by name.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets) {
        w->setParent(row);
        layout->addWidget(w);
    }
    layout->addStretch(1);
    return row;
}

}  // namespace

DeviceConfigViewController::DeviceConfigViewController(QWidget* parent)
    : DeviceDataBaseViewController(parent) {
    // Made once per view and passed to the interval, loading and encoding rules.
    capaticyDict_ = UsbConfigRules::makeCapaticyDict();
    buildView();
}

DeviceConfigViewController::~DeviceConfigViewController() = default;

// ---- layout ----

void DeviceConfigViewController::buildView() {
    scrollView_ = ViewControllerHelper::fillWithScrollArea(this);

    auto* content = new QWidget;
    auto* page = new QVBoxLayout(content);
    // The scroll area takes ownership of the content widget, which was created without a parent.
    scrollView_->setWidget(content);

    // Information area: identity, battery and the extended fields of the "KIV-6." model.
    infoArea_ = new QGroupBox(QString::fromUtf8(translatable("基本信息")), content);
    infoArea_->setObjectName(QStringLiteral("infoArea"));
    auto* info = new QGridLayout(infoArea_);
    auto* deviceNo = makeField("DeviceNo", infoArea_);
    // The serial number is shown only, yet form() still reads it as DeviceNo.
    deviceNo->setReadOnly(true);
    info->addWidget(label(translatable("序列号"), infoArea_), 0, 0);
    info->addWidget(deviceNo, 0, 1);
    powerTrack_ = new QFrame(infoArea_);
    powerTrack_->setObjectName(QStringLiteral("powerTrack"));
    powerTrack_->setFrameShape(QFrame::Box);
    powerTrack_->setFixedSize(kPowerTrackWidth + 2, 16);
    // The fill is a child of the track at 1, 1; it starts full and green, and applyBattery() later
    // resizes and recolours it.
    powerBox_ = new QFrame(powerTrack_);
    powerBox_->setObjectName(QStringLiteral("powerBox"));
    powerBox_->setGeometry(1, 1, kPowerTrackWidth, 14);
    powerBox_->setStyleSheet(QStringLiteral("background-color: #34a853;"));
    info->addWidget(label(translatable("电量"), infoArea_), 0, 2);
    info->addWidget(powerTrack_, 0, 3, Qt::AlignLeft);
    info->addWidget(label(translatable("行程编码"), infoArea_), 1, 0);
    info->addWidget(makeField("TripNo", infoArea_), 1, 1);
    info->addWidget(label(translatable("行程描述"), infoArea_), 2, 0);
    info->addWidget(makeField("TripDesc", infoArea_), 2, 1, 1, 3);

    struct Extended {
        const char* labelName;
        const char* text;
        QWidget* control;
    };
    const Extended extended[] = {
        {"recorderNameLabel", translatable("记录仪名称"), makeField("recordNameTF", infoArea_)},
        {"recordCapacityNameLabel", translatable("记录容量"),
         makeField("recordCapacityTF", infoArea_)},
        {"currentRecordPointLabel", translatable("当前记录点"),
         makeField("currentRecordPointTF", infoArea_)},
        {"stopRecordPointLabel", translatable("停止记录点"),
         makeField("stopRecordPointTF", infoArea_)},
        {"backLightTimeTitleLabel", translatable("背光时间"),
         makePopUp("backLightTimePopButton", infoArea_)},
        {"overrunIntervalTitleLabel", translatable("间隔缩短"),
         makePopUp("overrunIntervalPopButton", infoArea_)},
        {"voiceAlarmTitleLabel", translatable("报警音"),
         makePopUp("voiceAlarmPopButton", infoArea_)},
        {"voiceAlarmTimeIntervalTitleLabel", translatable("报警间隔"),
         makePopUp("voiceAlarmTimeIntervalPopButton", infoArea_)},
        {"keyPromptToneTitleLabel", translatable("提示音"),
         makePopUp("keyPromptTonePopButton", infoArea_)},
    };
    // Two label and control pairs per grid row, starting at row 3 below the serial, trip number
    // and description. Example: at 0 is row 3, columns 0 and 1; at 1 is row 3, columns 2 and 3; at
    // 4 is row 5, column 0. The nine entries fill rows 3 to 7, the last one alone.
    int at = 0;
    for (const Extended& e : extended) {
        QLabel* title = label(e.text, infoArea_, e.labelName);
        const int r = 3 + at / 2;
        const int c = (at % 2) * 2;
        info->addWidget(title, r, c);
        info->addWidget(e.control, r, c + 1);
        // Labels and controls are collected together so setupView() can show or hide them as one
        // group and extendedFieldsShown() can test the first.
        extendedControls_ << title << e.control;
        // Every extended text field except recordNameTF becomes read-only here; setupView()
        // settles recordNameTF for the loaded model.
        if (auto* field = qobject_cast<QLineEdit*>(e.control);
            field && e.control->objectName() != QLatin1String("recordNameTF"))
            field->setReadOnly(true);
        ++at;
    }
    // Only the control columns take spare width; the label columns keep their natural width.
    info->setColumnStretch(1, 1);
    info->setColumnStretch(3, 1);
    // A first limit until setupView() applies the model's own height.
    setInfoHeight(320);
    page->addWidget(infoArea_);

    // Recording.
    auto* recording = new QGroupBox(QString::fromUtf8(translatable("记录设置")), content);
    auto* rec = new QGridLayout(recording);
    radio1_ = new QRadioButton(QString::fromUtf8(translatable("记录间隔")), recording);
    radio1_->setObjectName(QStringLiteral("radio1"));
    radio2_ = new QRadioButton(QString::fromUtf8(translatable("记录周期")), recording);
    radio2_->setObjectName(QStringLiteral("radio2"));
    // The pair is kept exclusive by selectMode, as the two sit in different rows.
    radio1_->setAutoExclusive(false);
    radio2_->setAutoExclusive(false);
    rec->addWidget(radio1_, 0, 0);
    rec->addWidget(
        inRow(recording, {makePopUp("IntervalH", recording), label(translatable("时"), recording),
                          makePopUp("IntervalM", recording), label(translatable("分"), recording),
                          makePopUp("IntervalS", recording), label(translatable("秒"), recording)}),
        0, 1);
    // Starts empty; showForm() fills it with the record time in interval mode, and
    // applyIntervalMode() shows it only in that mode.
    LogCycleLabel_ = label("", recording, "LogCycleLabel");
    rec->addWidget(LogCycleLabel_, 0, 2);
    rec->addWidget(radio2_, 1, 0);
    // Kept as a member so applyIntervalMode() can hide it together with the day pop-up.
    LogCycleDayLabel_ = label(translatable("天"), recording, "LogCycleDayLabel");
    rec->addWidget(inRow(recording, {makePopUp("LogCycleDay", recording), LogCycleDayLabel_}), 1,
                   1);
    rec->setColumnStretch(2, 1);
    page->addWidget(recording);

    // Measurement and logger options.
    auto* options = new QGroupBox(QString::fromUtf8(translatable("记录仪选项")), content);
    auto* opt = new QGridLayout(options);
    struct Option {
        const char* text;
        QWidget* control;
    };
    const Option optionRows[] = {
        {translatable("温度单位"), makePopUp("TempUnit", options)},
        {translatable("探头类型"), makePopUp("ProbeType", options)},
        {translatable("温度校准"), makeField("CalibrationTemp", options)},
        {translatable("湿度校准"), makeField("CalibrationHumi", options)},
        {translatable("循环记录"), makePopUp("LoopWhenFull", options)},
        {translatable("重复启动"), makePopUp("MultiBoot", options)},
        {translatable("临时PDF"), makePopUp("TemporaryPDF", options)},
        {translatable("PDF语言"), makePopUp("PDFLanguage", options)},
        {translatable("允许暂停"), makePopUp("AllowPause", options)},
        {translatable("LED闪烁"), makePopUp("LedFlashing", options)},
        {translatable("显示时间"), makePopUp("showTime", options)},
        {translatable("记录模式"), makePopUp("RecordMode", options)},
    };
    // The twelve options fill rows 0 to 5, two per row.
    at = 0;
    for (const Option& o : optionRows) {
        opt->addWidget(label(o.text, options), at / 2, (at % 2) * 2);
        opt->addWidget(o.control, at / 2, (at % 2) * 2 + 1);
        ++at;
    }
    // After the loop at is 12, so the CSV box lands in row 6 under the first control column.
    opt->addWidget(makeCheck("CSV", "CSV", options), at / 2, 1);
    opt->setColumnStretch(1, 1);
    opt->setColumnStretch(3, 1);
    page->addWidget(options);

    // Start and stop, password and clock.
    auto* start = new QGroupBox(QString::fromUtf8(translatable("启动与停止")), content);
    auto* st = new QGridLayout(start);
    st->addWidget(label(translatable("启动模式"), start), 0, 0);
    st->addWidget(makePopUp("StartMode", start), 0, 1);
    st->addWidget(label(translatable("启动延时"), start), 1, 0);
    st->addWidget(inRow(start, {makePopUp("DelayH", start), label(translatable("时"), start),
                                makePopUp("DelayM", start), label(translatable("分"), start)}),
                  1, 1);
    st->addWidget(label(translatable("启动时间"), start), 2, 0);
    // Disabled until the start mode is 2 (see setupControllers() and setStartModeValue()).
    StartTime_ = new QDateTimeEdit(start);
    StartTime_->setObjectName(QStringLiteral("StartTime"));
    StartTime_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    StartTime_->setCalendarPopup(true);
    st->addWidget(StartTime_, 2, 1);
    st->addWidget(label(translatable("停止模式"), start), 3, 0);
    st->addWidget(inRow(start, {makeCheck("StopByButton", translatable("按键停止"), start),
                                makeCheck("StopBySoft", translatable("软件停止"), start)}),
                  3, 1);
    st->addWidget(makeCheck("SetPassword", translatable("设置密码"), start), 4, 0);
    auto* password = makeField("password", start);
    // The field accepts at most 32 characters whatever the logger supports.
    password->setMaxLength(32);
    // Masked like any password field; the box beside it shows it on request.
    password->setEchoMode(QLineEdit::Password);
    auto* showPassword = makeCheck("showPassword", translatable("显示密码"), start);
    // The password field is the connection's context, so the connection ends with that field.
    connect(showPassword, &QCheckBox::toggled, password, [password](bool shown) {
        password->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    st->addWidget(inRow(start, {password, showPassword}), 4, 1);
    st->addWidget(label(translatable("时区"), start), 5, 0);
    st->addWidget(inRow(start, {makePopUp("TimeZone", start), makePopUp("TimeZoneMin", start)}), 5,
                  1);
    st->setColumnStretch(1, 1);
    page->addWidget(start);

    // Alarms.
    auto* alarms = new QGroupBox(QString::fromUtf8(translatable("报警设置")), content);
    auto* al = new QGridLayout(alarms);
    AlarmNo_ = new QRadioButton(QString::fromUtf8(translatable("不报警")), alarms);
    AlarmNo_->setObjectName(QStringLiteral("AlarmNo"));
    AlarmMuli_ = new QRadioButton(QString::fromUtf8(translatable("多重报警")), alarms);
    AlarmMuli_->setObjectName(QStringLiteral("AlarmMuli"));
    AlarmNo_->setAutoExclusive(false);
    AlarmMuli_->setAutoExclusive(false);
    // The two alarm choices span all six grid columns of the alarm area.
    al->addWidget(inRow(alarms, {AlarmNo_, AlarmMuli_}), 0, 0, 1, 6);
    al->addWidget(label(translatable("类型"), alarms), 1, 1);
    al->addWidget(label(translatable("报警值"), alarms), 1, 2);
    al->addWidget(label(translatable("报警延时"), alarms), 1, 3, 1, 3);
    // Rows 0 and 1 hold the alarm choice and the column headings.
    int line = 2;
    // Grid order follows kDisplayRows, while rows_ is indexed by the enum value, so storage does
    // not depend on display order.
    for (UsbAlarmRow r : kDisplayRows) {
        const QString name = QString::fromLatin1(rowName(r));
        AlarmRowControls& c = rows_[static_cast<std::size_t>(r)];
        c.check = new QCheckBox(QString::fromUtf8(rowTitle(r)), alarms);
        c.check->setObjectName(name);
        // The pointer from qPrintable() lives only until the end of this statement, and
        // makePopUp() copies it into the object name within the call.
        c.type = makePopUp(qPrintable(name + "Type"), alarms);
        c.value = makeField(qPrintable(name + "Value"), alarms);
        c.value->setMaximumWidth(90);
        c.hours = makePopUp(qPrintable(name + "H"), alarms);
        c.minutes = makePopUp(qPrintable(name + "M"), alarms);
        c.seconds = makePopUp(qPrintable(name + "S"), alarms);
        al->addWidget(c.check, line, 0);
        al->addWidget(c.type, line, 1);
        al->addWidget(c.value, line, 2);
        al->addWidget(inRow(alarms, {c.hours, label(translatable("时"), alarms), c.minutes,
                                     label(translatable("分"), alarms), c.seconds,
                                     label(translatable("秒"), alarms)}),
                      line, 3);
        ++line;
    }
    // Spare width goes to the empty column after the delay row, keeping the row's controls
    // left-aligned.
    al->setColumnStretch(4, 1);
    page->addWidget(alarms);

    // Commands.
    fwBtn_ = new QPushButton(QString::fromUtf8(translatable("固件升级")), content);
    fwBtn_->setObjectName(QStringLiteral("fwBtn"));
    expBtn_ = new QPushButton(QString::fromUtf8(translatable("导出模板")), content);
    expBtn_->setObjectName(QStringLiteral("expBtn"));
    impBtn_ = new QPushButton(QString::fromUtf8(translatable("导入模板")), content);
    impBtn_->setObjectName(QStringLiteral("impBtn"));
    saveBtn_ = new QPushButton(QString::fromUtf8(translatable("保存")), content);
    saveBtn_->setObjectName(QStringLiteral("saveBtn"));
    auto* commands = new QHBoxLayout;
    commands->addWidget(fwBtn_);
    commands->addStretch(1);
    commands->addWidget(expBtn_);
    commands->addWidget(impBtn_);
    commands->addWidget(saveBtn_);
    page->addLayout(commands);
    page->addStretch(1);

    // Number pop-ups keep one width whatever they hold, so the unit labels stay beside them.
    const auto compact = [](QComboBox* p, int characters) {
        p->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        p->setMinimumContentsLength(characters);
        p->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    };
    // Width for three characters, enough for the numbers these pop-ups list.
    for (const char* name :
         {"IntervalH", "IntervalM", "IntervalS", "LogCycleDay", "DelayH", "DelayM", "TimeZoneMin"})
        compact(popUp(name), 3);
    // The time zone pop-up gets a wider fixed width of ten characters.
    compact(popUp("TimeZone"), 10);
    for (const AlarmRowControls& c : rows_) {
        compact(c.hours, 3);
        compact(c.minutes, 3);
        compact(c.seconds, 3);
    }

    // The handlers follow the user's own changes (clicks and choices), not programmatic ones.
    connect(radio1_, &QRadioButton::clicked, this, [this] {
        // Without auto-exclusion a click on a checked radio button would uncheck it, so the
        // clicked one is forced back on before selectMode() runs.
        radio1_->setChecked(true);
        selectMode(radio1_);
    });
    connect(radio2_, &QRadioButton::clicked, this, [this] {
        radio2_->setChecked(true);
        selectMode(radio2_);
    });
    // activated fires only on a user's choice, not when showForm() sets an index, so recomputation
    // cannot loop back into itself.
    for (const char* name : {"IntervalH", "IntervalM", "IntervalS", "LogCycleDay"})
        connect(popUp(name), &QComboBox::activated, this, [this] { selectInterval(); });
    connect(checkBox("SetPassword"), &QCheckBox::clicked, this, [this] { setPassowrdEnabled(); });
    // The two alarm choices sit in one row but are kept exclusive here (the form reads the
    // choice from AlarmMuli), so a click or Space on either leaves exactly that one on.
    connect(AlarmNo_, &QRadioButton::clicked, this, [this] {
        // Clicking AlarmNo toggles only AlarmNo, so the earlier state is read from AlarmMuli,
        // which the click left alone.
        const bool wasMultiple = AlarmMuli_->isChecked();
        AlarmNo_->setChecked(true);
        AlarmMuli_->setChecked(false);
        SetAlarm(wasMultiple);
    });
    connect(AlarmMuli_, &QRadioButton::clicked, this, [this] {
        // Here the click toggled AlarmMuli, so the earlier state comes from AlarmNo: with multiple
        // alarms on and AlarmNo off, a second click on AlarmMuli yields true and restores it.
        const bool wasMultiple = !AlarmNo_->isChecked();
        AlarmMuli_->setChecked(true);
        AlarmNo_->setChecked(false);
        SetAlarm(wasMultiple);
    });
    // Each row's handler captures its row by value, so one lambda serves one check box.
    for (UsbAlarmRow r : kUsbAlarmRows)
        connect(alarmCheck(r), &QCheckBox::clicked, this, [this, r] { setAlarmOn(r); });
    connect(popUp("StartMode"), &QComboBox::activated, this, [this] { setStartModeValue(); });
    connect(popUp("TempUnit"), &QComboBox::activated, this, [this] { changeTempUnit(); });
    // The flag tells followRecordMode() which of the two pop-ups the user changed: true for the
    // record mode, false for the loop-when-full pop-up.
    connect(popUp("RecordMode"), &QComboBox::activated, this, [this] { followRecordMode(true); });
    connect(popUp("LoopWhenFull"), &QComboBox::activated, this,
            [this] { followRecordMode(false); });
    connect(saveBtn_, &QPushButton::clicked, this, [this] { save(); });
    connect(impBtn_, &QPushButton::clicked, this, [this] { importTemplate(); });
    connect(expBtn_, &QPushButton::clicked, this, [this] { exportTemplate(); });
    connect(fwBtn_, &QPushButton::clicked, this, [this] { updateFirmware(); });
    PageWheelGuard::install(scrollView_);
}

// ---- control look-ups ----

QComboBox* DeviceConfigViewController::popUp(const QString& name) const {
    // findChild() searches all descendants and returns null when none has the name, so every name
    // passed in must exist for callers that use the result.
    return findChild<QComboBox*>(name);
}

QLineEdit* DeviceConfigViewController::textField(const QString& name) const {
    return findChild<QLineEdit*>(name);
}

QCheckBox* DeviceConfigViewController::checkBox(const QString& name) const {
    return findChild<QCheckBox*>(name);
}

const DeviceConfigViewController::AlarmRowControls& DeviceConfigViewController::rowControls(
    UsbAlarmRow row) const {
    // rows_ is indexed by the enum value of the row.
    return rows_[static_cast<std::size_t>(row)];
}

QCheckBox* DeviceConfigViewController::alarmCheck(UsbAlarmRow row) const {
    return rowControls(row).check;
}

QLineEdit* DeviceConfigViewController::alarmValue(UsbAlarmRow row) const {
    return rowControls(row).value;
}

int DeviceConfigViewController::infoHeightConstant() const {
    // Reports the limit last set through setInfoHeight().
    return infoArea_->maximumHeight();
}

void DeviceConfigViewController::setInfoHeight(int height) {
    // The height the model's fields need at most; a model without the extended fields shows a
    // shorter area instead of an empty band.
    infoArea_->setMaximumHeight(height);
}

bool DeviceConfigViewController::extendedFieldsShown() const {
    // isHidden() reflects an explicit hide only, so the answer holds even while the page itself is
    // not shown.
    return !extendedControls_.isEmpty() && !extendedControls_.first()->isHidden();
}

UsbConfigLogger DeviceConfigViewController::logger() const {
    const auto device = firstDevice();
    // With no device, a default logger is used, so every model flag reads as its default.
    return device ? UsbConfigLogger::from(*device) : UsbConfigLogger{};
}

std::shared_ptr<DeviceConfig> DeviceConfigViewController::currentConfig() const {
    const auto device = firstDevice();
    return device ? device->config() : nullptr;
}

// ---- form values ----

UsbConfigForm DeviceConfigViewController::form() const {
    UsbConfigForm f;
    for (const PopUpField& p : kPopUps)
        f.*p.value = PopUpHelper::getSelectOption(popUp(QString::fromLatin1(p.name)));
    for (const TextField& t : kTextFields)
        f.*t.value = textField(QString::fromLatin1(t.name))->text();
    for (const CheckField& c : kCheckFields)
        f.*c.value = checkBox(QString::fromLatin1(c.name))->isChecked();
    // The cycle mode is read from radio2 alone, since the pair is kept in step by hand.
    f.recordCycle = radio2_->isChecked();
    f.StartTime = StartTime_->dateTime();
    f.AlarmMuli = AlarmMuli_->isChecked();
    // Rows are read in enum order; a row's values are read even while its check box is off.
    for (UsbAlarmRow r : kUsbAlarmRows) {
        const AlarmRowControls& c = rowControls(r);
        UsbAlarmRowValues& v = f.row(r);
        v.on = c.check->isChecked();
        v.type = PopUpHelper::getSelectOption(c.type);
        v.value = c.value->text();
        v.hours = PopUpHelper::getSelectOption(c.hours);
        v.minutes = PopUpHelper::getSelectOption(c.minutes);
        v.seconds = PopUpHelper::getSelectOption(c.seconds);
    }
    return f;
}

void DeviceConfigViewController::showForm(const UsbConfigForm& f) {
    for (const PopUpField& p : kPopUps) {
        QComboBox* control = popUp(QString::fromLatin1(p.name));
        // A pointer comparison picks out the language pop-up among the table's entries.
        if (control == popUp("PDFLanguage")) {
            // A logger whose own report is Chinese only may still hold another language's
            // code: it is shown by the language's name, not as an unknown code.
            const QString name = DeviceDict::sharedInstance().getDictValue("Language", f.*p.value);
            OptionPopUp::selectOptionOrOther(control, f.*p.value, localizedString(name));
        } else if (isOptionCode(p.name)) {
            // An option code missing from the list is added as an extra item rather than lost;
            // number pop-ups just select the value.
            OptionPopUp::selectOptionOrOther(control, f.*p.value);
        } else {
            PopUpHelper::setSelectOption(control, f.*p.value);
        }
    }
    for (const TextField& t : kTextFields) {
        QLineEdit* field = textField(QString::fromLatin1(t.name));
        // Text is set only when it differs, because setText() resets the cursor and the undo
        // history of an unchanged field.
        if (field->text() != f.*t.value) field->setText(f.*t.value);
    }
    for (const CheckField& c : kCheckFields)
        checkBox(QString::fromLatin1(c.name))->setChecked(f.*c.value);
    // Both radios of each pair are set, as neither pair excludes automatically.
    radio2_->setChecked(f.recordCycle);
    radio1_->setChecked(!f.recordCycle);
    // An invalid start time leaves the picker as it was.
    if (f.StartTime.isValid()) StartTime_->setDateTime(f.StartTime);
    AlarmMuli_->setChecked(f.AlarmMuli);
    AlarmNo_->setChecked(!f.AlarmMuli);
    for (UsbAlarmRow r : kUsbAlarmRows) {
        const AlarmRowControls& c = rowControls(r);
        const UsbAlarmRowValues& v = f.row(r);
        c.check->setChecked(v.on);
        OptionPopUp::selectOptionOrOther(c.type, v.type);
        if (c.value->text() != v.value) c.value->setText(v.value);
        PopUpHelper::setSelectOption(c.hours, v.hours);
        PopUpHelper::setSelectOption(c.minutes, v.minutes);
        PopUpHelper::setSelectOption(c.seconds, v.seconds);
    }
    // Only interval mode shows the record-time label, so only then is its text recomputed.
    if (!f.recordCycle)
        LogCycleLabel_->setText(UsbConfigRules::recordTimeText(f, logger().deviceCapaticy));
}

// ---- set-up ----

void DeviceConfigViewController::viewDidLoad() {
    // The base class is set up first, then the form is prepared.
    DeviceDataBaseViewController::viewDidLoad();
    initCusView();
}

void DeviceConfigViewController::showEvent(QShowEvent* event) {
    DeviceDataBaseViewController::showEvent(event);
    // Every visit starts at the top of the form.
    scrollView_->verticalScrollBar()->setValue(0);
    scrollView_->horizontalScrollBar()->setValue(0);
}

void DeviceConfigViewController::initCusView() {
    // Order matters: pop-ups are filled before setupView() loads values into them, the password
    // field then follows the loaded check box, and the snapshot is taken last.
    setInfoHeight(320);
    setupControllers();
    setupView();
    setPassowrdEnabled();

    const UsbConfigLogger l = logger();
    popUp("LedFlashing")->setEnabled(ledFlashingEditable());
    popUp("ProbeType")->setEnabled(l.isProbeTypeSet);
    popUp("showTime")->setEnabled(l.isSupportShowTime);
    popUp("RecordMode")->setEnabled(l.isSupportRecordMode);
    popUp("MultiBoot")->setEnabled(l.isSupportMultiBoot);
    popUp("LoopWhenFull")->setEnabled(l.isSupportLoopWhenFull);
    // Models that drop these options get empty pop-ups, which offeredSettings() then treats as
    // unusable.
    if (l.isRemoveRecordMode) popUp("RecordMode")->clear();
    if (l.isRemoveShowTime) popUp("showTime")->clear();
    // Widths are fitted to the items after filling so the extra "other" item used for unknown
    // codes fits too.
    for (const AlarmRowControls& c : rows_) OptionPopUp::fitToItems(c.type);
    for (const PopUpField& p : kPopUps) {
        if (isOptionCode(p.name)) OptionPopUp::fitToItems(popUp(QString::fromLatin1(p.name)));
    }
    rememberShownForm();
}

bool DeviceConfigViewController::ledFlashingEditable() const {
    // The option needs both: a model that has it, and a logger whose protocol carries it.
    const auto device = firstDevice();
    // Both conditions are needed; the device's configuration is dereferenced without a null check,
    // so it must exist when a device does.
    return device && logger().isLedFlashing && device->config()->protolVer == 3;
}

void DeviceConfigViewController::rememberShownForm() {
    // Without a loaded view or a device the previous snapshot stays in place.
    if (isViewLoaded() && firstDevice()) {
        shownForm_ = form();
        // The unit conversion starts from the same snapshot.
        unitOrigin_ = shownForm_;
    }
}

void DeviceConfigViewController::setupControllers() {
    using namespace UsbConfigRules;
    // Hour limits for the start and alarm delays come from the model's rules.
    const ModelRules rules = logger().rules;
    PopUpHelper::setDictOptionsWithArr(popUp("IntervalH"), numberOptions(0, 23));
    PopUpHelper::setDictOptionsWithArr(popUp("IntervalM"), numberOptions(0, 59));
    PopUpHelper::setDictOptionsWithArr(popUp("IntervalS"), secondOptions());
    PopUpHelper::setDictOptionsWithArr(popUp("LogCycleDay"), logCycleDayOptions());
    PopUpHelper::setDictOptionsWithArr(popUp("DelayH"), numberOptions(0, rules.startDelayHourMax));
    PopUpHelper::setDictOptionsWithArr(popUp("DelayM"), numberOptions(0, 59));
    for (UsbAlarmRow r : kUsbAlarmRows) {
        const AlarmRowControls& c = rowControls(r);
        PopUpHelper::setDictOptionsWithArr(c.hours, numberOptions(0, rules.alarmDelayHourMax));
        PopUpHelper::setDictOptionsWithArr(c.minutes, numberOptions(0, 59));
        PopUpHelper::setDictOptionsWithArr(c.seconds, secondOptions());
        // Every alarm row offers the same alarm types from the dictionary.
        PopUpHelper::setDictOptions(c.type, "AlarmType");
    }
    PopUpHelper::setDictOptionsWithArr(popUp("TimeZone"), timeZoneOptions());
    PopUpHelper::setDictOptionsWithArr(popUp("TimeZoneMin"), timeZoneMinOptions());
    PopUpHelper::setDictOptionsWithArr(popUp("showTime"), showTimeOptions());

    PopUpHelper::setDictOptions(popUp("backLightTimePopButton"), "BackLight");
    PopUpHelper::setDictOptions(popUp("overrunIntervalPopButton"), "OverrunIntervalLow");
    PopUpHelper::setDictOptions(popUp("voiceAlarmTimeIntervalPopButton"), "AlarmInterval");
    PopUpHelper::setDictOptions(popUp("voiceAlarmPopButton"), "AlarmTone");
    PopUpHelper::setDictOptions(popUp("keyPromptTonePopButton"), "KeyPromptTone");
    PopUpHelper::setDictOptions(popUp("PDFLanguage"), "Language");
    // Records which dictionary the language pop-up holds, so setupView() refills it only when the
    // logger needs the other list.
    languages_ = QStringLiteral("Language");
    PopUpHelper::setDictOptions(popUp("StartMode"), "StartType");
    for (const char* sw : {"AllowPause", "TemporaryPDF", "MultiBoot", "LoopWhenFull"})
        PopUpHelper::setDictOptions(popUp(sw), "DeviceSwitch");
    PopUpHelper::setDictOptions(popUp("LedFlashing"), "LedFlashing");
    PopUpHelper::setDictOptions(popUp("TempUnit"), "TempUnits");
    PopUpHelper::setDictOptions(popUp("ProbeType"), "ProbeType");
    PopUpHelper::setDictOptions(popUp("RecordMode"), "RecordMode");

    // The form starts in interval mode; selectMode() also records that mode as the one shown.
    radio1_->setChecked(true);
    selectMode(radio1_);

    // These start disabled; later steps enable them per model or per start mode. StopBySoft is
    // never re-enabled by any method here.
    for (const char* name : {"ProbeType", "RecordMode", "DelayH", "DelayM"})
        popUp(name)->setEnabled(false);
    checkBox("StopBySoft")->setEnabled(false);
    StartTime_->setEnabled(false);
}

void DeviceConfigViewController::setupView() {
    const auto device = firstDevice();
    const UsbConfigLogger l = logger();
    const bool extended = l.rules.extendedInfo;
    if (extended) {
        // Extended models use their own probe dictionary, and loadConfig() later sets the enabled
        // state from the logger.
        PopUpHelper::setDictOptions(popUp("ProbeType"), "SensorTypeKIV6Y");
        popUp("ProbeType")->setEnabled(true);
    }
    setInfoHeight(UsbConfigRules::infoHeight(l.rules));
    // The extended fields are shown or hidden as one group for the model.
    for (QWidget* w : extendedControls_) w->setVisible(extended);
    textField("recordNameTF")->setEnabled(extended);
    // The logger takes its name back from no write, so the name is shown, not edited.
    textField("recordNameTF")->setReadOnly(true);
    // The report languages follow the logger held now, whenever the view was loaded: a screen
    // first shown before any read offers the same list as one shown after it.
    const QString languages =
        QString::fromLatin1(l.isSupportOnlyChinesepdf ? "LanguageOnlyChinese" : "Language");
    if (languages_ != languages) {
        QComboBox* list = popUp("PDFLanguage");
        PopUpHelper::setDictOptions(list, languages);
        // Items are translated in place, so each item's text is its translated name while its code
        // stays attached.
        for (int i = 0; i < list->count(); ++i)
            list->setItemText(i, localizedString(list->itemText(i)));
        OptionPopUp::fitToItems(list);
        languages_ = languages;
    }

    // A configuration is loaded only when there is a device to read it from.
    if (isViewLoaded() && device) showConfig(*device->config());
    // AllowPause always ends up disabled here, so offeredSettings() does not offer it.
    popUp("AllowPause")->setEnabled(false);
    // Re-checked after showConfig(), whose loading can change the enabled state.
    popUp("LedFlashing")->setEnabled(ledFlashingEditable());
    rememberShownForm();
}

void DeviceConfigViewController::showConfig(const DeviceConfig& config) {
    const UsbConfigLogger l = logger();
    // Values are loaded first; the model limits below then override whatever the configuration
    // held.
    loadConfig(config);
    if (!l.isSupportPassowrd) {
        // Without password support the box is cleared and locked even if the configuration holds a
        // password.
        checkBox("SetPassword")->setChecked(false);
        checkBox("SetPassword")->setEnabled(false);
        textField("password")->setEnabled(false);
    }
    if (!l.isSupportCSV) {
        checkBox("CSV")->setChecked(false);
        checkBox("CSV")->setEnabled(false);
    }
    // Re-derives the delay and start-time enabling from the loaded start mode.
    setStartModeValue();
    // A missing alarm type counts as 0, which means no multiple alarms.
    const bool multiple = config.TempAlarmType.value_or(0) > 0;
    AlarmMuli_->setChecked(multiple);
    AlarmNo_->setChecked(!multiple);
    // The earlier state passed equals the new one, so loading is not treated as the user
    // switching.
    SetAlarm(multiple);
    if (!l.hasHumidity) {
        textField("CalibrationHumi")->setEnabled(false);
        textField("CalibrationHumi")->clear();
    }
    // What the user switched off or away from belongs to the configuration shown before.
    rowMemory_ = {};
    keptInterval_.reset();
}

void DeviceConfigViewController::importConfig(const DeviceConfig& config) {
    // Without a loaded view or device the values go into the form only, with no model limits or
    // unit origin update.
    if (!isViewLoaded() || !firstDevice()) {
        loadConfig(config);
        return;
    }
    // A start that is not timed has no start time of its own: the picker keeps what it showed,
    // so that loading a template is no edit of it.
    const QDateTime startTime = StartTime_->dateTime();
    showConfig(config);
    // Start mode 2 is the one that enables the start time picker; for any other mode the imported
    // time is replaced by the shown one.
    if (config.StartMode.value_or(0) != 2) StartTime_->setDateTime(startTime);
    // Unit changes now start from the imported values, while shownForm_ still holds the device's
    // form for comparison on write.
    unitOrigin_ = form();
}

QSet<QString> DeviceConfigViewController::offeredSettings() const {
    // These keys are always offered; the rest depend on the model and on which controls are
    // usable.
    QSet<QString> offered{"TravelNum",       "TravelDesc",   "Interval",    "TempUnits",
                          "CalibrationTemp", "TemporaryPDF", "PDFLanguage", "Start",
                          "StopByButton",    "TempAlarms"};
    const UsbConfigLogger l = logger();
    const auto usable = [this](const char* name) {
        const QComboBox* p = popUp(QString::fromLatin1(name));
        // A cleared or disabled pop-up is not usable.
        return p->isEnabled() && p->count() > 0;
    };
    if (usable("ProbeType")) offered << "ProbeType";
    if (textField("CalibrationHumi")->isEnabled()) offered << "CalibrationHumi";
    if (l.hasHumidity) offered << "HumiAlarms";
    // Loop-when-full is also offered through a shown, usable record mode pop-up.
    if (usable("LoopWhenFull") || (UsbConfigRules::recordModeShown(l) && usable("RecordMode")))
        offered << "LoopWhenFull";
    if (usable("MultiBoot")) offered << "MultiBoot";
    if (usable("AllowPause")) offered << "AllowPause";
    if (usable("LedFlashing")) offered << "LedFlashing";
    if (usable("showTime")) offered << "TimeShow";
    if (checkBox("SetPassword")->isEnabled()) offered << "Password";
    if (l.rules.extendedInfo)
        offered << "BackLight"
                << "KeyTone"
                << "Alarmtone"
                << "WarningInterval"
                << "IntervalShortened";
    return offered;
}

QMap<QString, QString> DeviceConfigViewController::refusedValues(const DeviceConfig& config,
                                                                 const QStringList& keys) const {
    const auto device = firstDevice();
    // Delegates with the current time and the device's configuration, or null without a device.
    return UsbTemplateValues::refused(config, keys, logger(), QDateTime::currentDateTime(),
                                      device ? device->config().get() : nullptr);
}

// ---- loading and handlers ----

void DeviceConfigViewController::loadConfig(const DeviceConfig& config) {
    const UsbConfigLogger l = logger();
    // The rules start from the current form, so fields they leave alone keep what is shown.
    UsbConfigForm f = form();
    UsbConfigRules::loadConfig(config, l, capaticyDict_, f, QDateTime::currentDateTime());
    for (const PopUpField& p : kPopUps) {
        // Extra items left by the previous configuration are removed before the new values may add
        // their own.
        if (isOptionCode(p.name)) OptionPopUp::removeOtherItems(popUp(QString::fromLatin1(p.name)));
    }
    for (const AlarmRowControls& c : rows_) OptionPopUp::removeOtherItems(c.type);
    showForm(f);
    // Tracks the unit in which the temperatures are now shown, for changeTempUnit().
    unitShown_ = f.TempUnit;
    // Texts another tool wrote in bytes that cannot be shown are marked, not shown as empty; a
    // save keeps them unless the user types a new one.
    const QStringList unreadable = UsbConfigCodec::unreadableTexts(config);
    for (const auto& [name, field] :
         {std::pair{"TravelNum", "TripNo"}, std::pair{"TravelDesc", "TripDesc"},
          std::pair{"Password", "password"}}) {
        // Each of the three fields is marked, or unmarked, according to the configuration just
        // loaded.
        UnreadableTextMark::apply(textField(QString::fromLatin1(field)),
                                  unreadable.contains(QLatin1String(name)));
    }
    popUp("ProbeType")->setEnabled(UsbConfigRules::probeTypeEditable(l));
    // These read the widgets, so they must follow showForm().
    applyIntervalMode();
    applyAlarmEnabling();
    applyBattery(config.Power.value_or(0));
    applySaveRule(config);
}

void DeviceConfigViewController::selectMode(QRadioButton* sender) {
    // The radio button clicked is already on: the choice before is the one last shown.
    UsbConfigForm before = form();
    // recordCycleShown_ holds the mode last shown, which the click has already replaced on the
    // radios.
    before.recordCycle = recordCycleShown_;
    const bool interval = sender == radio1_;
    recordCycleShown_ = !interval;
    radio1_->setChecked(interval);
    radio2_->setChecked(!interval);
    // Enables and shows the controls of the new mode before the form is read again.
    applyIntervalMode();
    UsbConfigForm f = form();
    // The new form carries the interval as shown before the switch, together with the new mode.
    f.IntervalH = before.IntervalH;
    f.IntervalM = before.IntervalM;
    f.IntervalS = before.IntervalS;
    f.recordCycle = !interval;
    // keptInterval_ carries an interval across the switch; showConfig() resets it when a
    // configuration loads.
    UsbConfigRules::keepIntervalAcrossModes(before, f, keptInterval_);
    UsbConfigRules::selectInterval(f, capaticyDict_, logger().deviceCapaticy);
    showForm(f);
}

void DeviceConfigViewController::changeTempUnit() {
    UsbConfigForm f = form();
    // The origin form is passed once a form has been remembered; before that it is null.
    UsbConfigRules::changeTempUnit(f, unitShown_, unitOrigin_ ? &*unitOrigin_ : nullptr);
    unitShown_ = f.TempUnit;
    showForm(f);
}

void DeviceConfigViewController::followRecordMode(bool recordModeChanged) {
    UsbConfigForm f = form();
    UsbConfigRules::followRecordMode(f, logger(), recordModeChanged);
    showForm(f);
}

void DeviceConfigViewController::applyIntervalMode() {
    // In interval mode the hour, minute and second pop-ups are enabled, and the day pop-up and its
    // label are hidden in favour of the record-time label. Cycle mode reverses this, leaving the
    // interval pop-ups visible but disabled.
    const bool interval = radio1_->isChecked();
    for (const char* name : {"IntervalH", "IntervalM", "IntervalS"})
        popUp(name)->setEnabled(interval);
    popUp("LogCycleDay")->setVisible(!interval);
    LogCycleDayLabel_->setVisible(!interval);
    LogCycleLabel_->setVisible(interval);
}

void DeviceConfigViewController::selectInterval() {
    UsbConfigForm f = form();
    UsbConfigRules::selectInterval(f, capaticyDict_, logger().deviceCapaticy);
    showForm(f);
}

void DeviceConfigViewController::setPassowrdEnabled() {
    const bool on = checkBox("SetPassword")->isChecked();
    textField("password")->setEnabled(on);
    // Unchecking clears the typed password, so the field reads empty afterwards.
    if (!on) textField("password")->clear();
}

void DeviceConfigViewController::SetAlarm(bool wasMultiple) {
    UsbConfigForm f = form();
    UsbConfigForm before = f;
    // The two forms differ only in the alarm choice, which lets keepRowValues() treat this as a
    // switch and use rowMemory_.
    before.AlarmMuli = wasMultiple;
    UsbConfigRules::setAlarm(f);
    UsbConfigRules::keepRowValues(before, f, rowMemory_);
    showForm(f);
    // Enabling follows the form just shown.
    applyAlarmEnabling();
}

void DeviceConfigViewController::setAlarmOn(std::optional<UsbAlarmRow> sender) {
    // The box was clicked: the form already reads the row as on or off, without its values.
    UsbConfigForm before = form();
    // The clicked row is flipped back to rebuild the state before the click. Example: checking H1
    // makes the form read H1 on, and before gets H1 off. Without a sender no row is flipped.
    if (sender) {
        UsbAlarmRowValues& clicked = before.row(*sender);
        clicked.on = !clicked.on;
    }
    UsbConfigForm f = form();
    UsbConfigRules::setAlarmOn(f, sender);
    UsbConfigRules::keepRowValues(before, f, rowMemory_);
    showForm(f);
    applyAlarmEnabling();
}

void DeviceConfigViewController::applyAlarmEnabling() {
    const UsbConfigForm f = form();
    const bool humidity = logger().hasHumidity;
    for (UsbAlarmRow r : kUsbAlarmRows) {
        const AlarmRowControls& c = rowControls(r);
        // The check box's enabled state comes from the rules, while a row's values are editable
        // only when the row is on.
        c.check->setEnabled(UsbConfigRules::alarmCheckEnabled(f, r, humidity));
        const bool on = f.row(r).on;
        for (QWidget* w :
             std::initializer_list<QWidget*>{c.type, c.value, c.hours, c.minutes, c.seconds})
            w->setEnabled(on);
    }
}

void DeviceConfigViewController::setStartModeValue() {
    const int mode = PopUpHelper::getSelectOption(popUp("StartMode"));
    // Mode 1 enables the delay, mode 2 the start time, and any other mode neither.
    popUp("DelayH")->setEnabled(mode == 1);
    popUp("DelayM")->setEnabled(mode == 1);
    StartTime_->setEnabled(mode == 2);
}

void DeviceConfigViewController::applyBattery(int power) {
    using Colour = UsbConfigRules::BatteryGauge::Colour;
    const auto gauge = UsbConfigRules::batteryGauge(power);
    switch (gauge.colour) {
        case Colour::Purple:
            powerBox_->setStyleSheet(QStringLiteral("background-color: #8e44ad;"));
            break;
        case Colour::Red:
            powerBox_->setStyleSheet(QStringLiteral("background-color: #d93025;"));
            break;
        case Colour::Green:
            powerBox_->setStyleSheet(QStringLiteral("background-color: #34a853;"));
            break;
        case Colour::Unchanged:
            break;
    }
    // Example: fraction 0.5 gives 21 pixels; 1.0 gives 41, clamped to 40; and 0 gives 1, so an
    // empty battery still shows a thin sliver.
    const int width = static_cast<int>(kPowerTrackWidth * gauge.fraction) + 1;
    powerBox_->setGeometry(1, 1, std::min(width, kPowerTrackWidth), 14);
}

void DeviceConfigViewController::applySaveRule(const DeviceConfig& config) {
    // No method here resets saveLocked_, so once a configuration refuses saving, the save and
    // import buttons stay disabled when later configurations load.
    if (!UsbConfigRules::saveAllowed(logger(), config)) saveLocked_ = true;
    if (saveLocked_) {
        saveBtn_->setEnabled(false);
        impBtn_->setEnabled(false);
    }
}

// ---- encoding, validation, save ----

void DeviceConfigViewController::genConfig(DeviceConfig& config) const {
    // One clock reading supplies both the time and its UTC offset in seconds, so the two agree.
    const QDateTime now = QDateTime::currentDateTime();
    UsbConfigRules::genConfig(form(), logger(), capaticyDict_, config, now, now.offsetFromUtc());
}

void DeviceConfigViewController::genConfigForWrite(DeviceConfig& config) const {
    const QDateTime now = QDateTime::currentDateTime();
    // With a remembered form, genConfigKeeping() gets the form as first shown to compare the edits
    // against; without one, a plain encode is used.
    if (shownForm_) {
        UsbConfigRules::genConfigKeeping(form(), *shownForm_, logger(), capaticyDict_, config, now,
                                         now.offsetFromUtc());
    } else {
        UsbConfigRules::genConfig(form(), logger(), capaticyDict_, config, now,
                                  now.offsetFromUtc());
    }
    // Rebuilt on each write: it lists only the trip fields whose unreadable mark the user cleared,
    // and never the password.
    config.clearedTexts.clear();
    for (const auto& [name, field] :
         {std::pair{"TravelNum", "TripNo"}, std::pair{"TravelDesc", "TripDesc"}}) {
        if (UnreadableTextMark::isCleared(textField(QString::fromLatin1(field))))
            config.clearedTexts << QString::fromLatin1(name);
    }
}

std::shared_ptr<DeviceConfig> DeviceConfigViewController::newConfig() const {
    const auto config = currentConfig();
    if (!config) return nullptr;
    // Works on a copy, so the device's own configuration is unchanged.
    auto copy = config->copy();
    genConfig(*copy);
    return copy;
}

std::optional<QString> DeviceConfigViewController::validationFailure() const {
    // An empty result means the form passed; the remembered form is passed along for comparison.
    return UsbConfigRules::checkConfig(form(), logger(), QDateTime::currentDateTime(), shownForm_);
}

bool DeviceConfigViewController::checkConfig() {
    const auto message = validationFailure();
    if (!message) return true;
    ViewControllerHelper::showAlert(this, localizedString("提示"), *message);
    return false;
}

void DeviceConfigViewController::save() {
    ConfigSaveFlow::saveConfig(*this);
}

void DeviceConfigViewController::exportTemplate() {
    ConfigTemplates::exportTemplate(*this);
}

void DeviceConfigViewController::importTemplate() {
    ConfigTemplates::importTemplate(*this);
}

void DeviceConfigViewController::updateFirmware() {
    // Without a device the button does nothing.
    if (const std::shared_ptr<Device> device = firstDevice())
        ProgressVC::firmwareCommand(this, device);
}
