#pragma once

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "controller/common/configuration/ConfigurationScreen.h"
#include "controller/common/history/DeviceDataBaseViewController.h"
#include "controller/usb/UsbConfigForm.h"
#include "controller/usb/UsbConfigLogger.h"
#include "controller/usb/UsbConfigRules.h"

class DeviceConfig;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QWidget;

// The configuration screen of a connected USB logger, one of the views of its tab. It always
// works on the first logger of deviceList(): every setupView() (the tab calls it after each
// read) shows that logger's configuration in the controls, and the user's edits stay in the
// controls until the next read replaces them.
//
// The screen only shows and reads controls; what a model gets, how a configuration becomes
// control values and back, and the checks before a save are UsbConfigRules over the plain
// values of UsbConfigForm. The lists and per-model ranges are decided once, by the logger the
// screen holds when its view loads.
//
// For the save flow and the templates: checkConfig()/validationFailure() run the checks,
// genConfig() writes the controls into a configuration in place, newConfig() into a copy of the
// logger's configuration, loadConfig() shows a configuration (a template) in the controls.
class DeviceConfigViewController : public DeviceDataBaseViewController, public ConfigurationScreen {
    Q_OBJECT
  public:
    explicit DeviceConfigViewController(QWidget* parent = nullptr);
    ~DeviceConfigViewController() override;

    void setupView() override;

    // ---- operations for the save flow and the templates ----
    // Shows `config` in the controls (also used to import a template).
    void loadConfig(const DeviceConfig& config) override;
    // Shows a template fitted to the logger as a read of the logger is shown.
    void importConfig(const DeviceConfig& config) override;
    QSet<QString> offeredSettings() const override;
    // The template settings among `keys` whose values in `config` the controls cannot hold or the
    // save would refuse had the user entered them, each with its reason (UsbTemplateValues).
    QMap<QString, QString> refusedValues(const DeviceConfig& config,
                                         const QStringList& keys) const override;
    // Writes the controls into `config`, keeping every field the screen does not edit.
    // Validate first; this checks nothing. Call it on the logger's own configuration only while
    // no download of that logger runs (or through Device::updateConfig).
    void genConfig(DeviceConfig& config) const override;
    // The same, changing only the fields the user changed since the logger's configuration was
    // shown (the save's encoding).
    void genConfigForWrite(DeviceConfig& config) const override;
    // A copy of the logger's configuration with the controls written into it (for a template);
    // null when the screen holds no logger.
    std::shared_ptr<DeviceConfig> newConfig() const;
    // The translated message of the first failing check, or none when the values may be saved.
    std::optional<QString> validationFailure() const;
    // Runs the checks; on a failure shows its message under "提示" and answers NO.
    bool checkConfig() override;
    // The save button's command: the shared save flow (rights, connection, checks,
    // confirmation, saving the readings, the write, the audit entry and the reload request).
    void save();
    // The template commands, and the firmware upgrade (which shares the import action in the
    // design's layout and has its own button here).
    void exportTemplate();
    void importTemplate();
    void updateFirmware();

    // What the save and template commands use of the screen.
    Kind configurationKind() const override { return Kind::Usb; }
    std::shared_ptr<Device> configuredDevice() const override { return firstDevice(); }
    QWidget* screenWidget() override { return this; }

    // The controls as plain values, and showing such values (no enabling is changed).
    UsbConfigForm form() const;
    void showForm(const UsbConfigForm& form);
    // The logger's answers the screen uses (defaults when it holds none).
    UsbConfigLogger logger() const;

    // ---- the interactive handlers (also run by the controls) ----
    void selectMode(QRadioButton* sender);
    void selectInterval();
    void setPassowrdEnabled();
    // The alarm choice is now the one the controls show; `wasMultiple`: the choice before.
    void SetAlarm(bool wasMultiple);
    void setAlarmOn(std::optional<UsbAlarmRow> sender);
    void setStartModeValue();
    // The unit pop-up changed: the limits and the calibration shown are converted with it.
    void changeTempUnit();
    // The recording-mode or the loop-when-full pop-up changed: the other follows it.
    void followRecordMode(bool recordModeChanged);

    // ---- controls, for the tests and for the features built on this screen ----
    QComboBox* popUp(const QString& name) const;
    QLineEdit* textField(const QString& name) const;
    QCheckBox* checkBox(const QString& name) const;
    QCheckBox* alarmCheck(UsbAlarmRow row) const;
    QLineEdit* alarmValue(UsbAlarmRow row) const;
    QRadioButton* radio1() const { return radio1_; }
    QRadioButton* radio2() const { return radio2_; }
    QRadioButton* AlarmNo() const { return AlarmNo_; }
    QRadioButton* AlarmMuli() const { return AlarmMuli_; }
    QDateTimeEdit* StartTime() const { return StartTime_; }
    QLabel* LogCycleLabel() const { return LogCycleLabel_; }
    QPushButton* saveBtn() const { return saveBtn_; }
    QPushButton* impBtn() const { return impBtn_; }
    QPushButton* expBtn() const { return expBtn_; }
    QPushButton* fwBtn() const { return fwBtn_; }
    QFrame* powerBox() const { return powerBox_; }
    QScrollArea* scrollView() const { return scrollView_; }
    int infoHeightConstant() const;
    bool extendedFieldsShown() const;

  protected:
    void viewDidLoad() override;
    void showEvent(QShowEvent* event) override;

  private:
    struct AlarmRowControls {
        QCheckBox* check = nullptr;
        QComboBox* type = nullptr;
        QLineEdit* value = nullptr;
        QComboBox* hours = nullptr;
        QComboBox* minutes = nullptr;
        QComboBox* seconds = nullptr;
    };

    void buildView();
    void initCusView();
    void setupControllers();
    void setInfoHeight(int height);
    void applyIntervalMode();
    void applyAlarmEnabling();
    void applyBattery(int power);
    void applySaveRule(const DeviceConfig& config);
    const AlarmRowControls& rowControls(UsbAlarmRow row) const;
    bool ledFlashingEditable() const;
    // Keeps the form as the logger's configuration shows it, the base a save compares with.
    void rememberShownForm();
    // Shows a configuration with the set-up's rules of the logger (password, CSV, alarms).
    void showConfig(const DeviceConfig& config);

    std::shared_ptr<DeviceConfig> currentConfig() const;

    UsbConfigRules::CapacityTable capaticyDict_;
    // The settings table the report-language list was last filled from.
    QString languages_;

    QScrollArea* scrollView_ = nullptr;
    QWidget* infoArea_ = nullptr;
    QFrame* powerBox_ = nullptr;
    QFrame* powerTrack_ = nullptr;
    QList<QWidget*> extendedControls_;
    QRadioButton* radio1_ = nullptr;
    QRadioButton* radio2_ = nullptr;
    QLabel* LogCycleLabel_ = nullptr;
    QLabel* LogCycleDayLabel_ = nullptr;
    QDateTimeEdit* StartTime_ = nullptr;
    QRadioButton* AlarmNo_ = nullptr;
    QRadioButton* AlarmMuli_ = nullptr;
    std::array<AlarmRowControls, kUsbAlarmRowCount> rows_{};
    QPushButton* saveBtn_ = nullptr;
    QPushButton* impBtn_ = nullptr;
    QPushButton* expBtn_ = nullptr;
    QPushButton* fwBtn_ = nullptr;
    bool saveLocked_ = false;
    int unitShown_ = 0;  // the unit the limits on the screen are in
    // The controls right after the logger's configuration was shown (not after a template
    // import): a save writes only the fields whose values differ from these.
    std::optional<UsbConfigForm> shownForm_;
    // The form as last loaded (from the logger or a template): unit switches convert its values
    // from there, so switching back gives them again exactly.
    std::optional<UsbConfigForm> unitOrigin_;
    // The values of the alarm rows the user switched off, and the interval from before the
    // record-cycle choice: given back when the user goes back.
    UsbConfigRules::RowMemory rowMemory_{};
    std::optional<UsbConfigRules::IntervalParts> keptInterval_;
    bool recordCycleShown_ = false;
};
