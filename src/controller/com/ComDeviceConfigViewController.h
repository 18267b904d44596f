#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "controller/com/ComConfigForm.h"
#include "controller/common/configuration/ConfigurationScreen.h"
#include "controller/common/history/DeviceDataBaseViewController.h"

class DeviceConfig;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

// The configuration screen of a serial logger, a tab item of a serial logger's tab. It shows the
// first logger's configuration as controls, follows the logger's running clock, and turns the
// controls back into a DeviceConfig. What it shows and writes is decided by loadComConfig,
// genComConfig and ComConfigRules; this class only puts values into controls and reads them back.
//
// Controls are found by their object names, the names of the configuration they show: the
// selectors intervalH, intervalM, intervalS, keyStop, startDelay, tempUnit, alarm, alarmInterval,
// showTime, DailyExtremum, IntervalShort, keyTone, storageMode, sensorType; the fields stationNO,
// travelDesc, tempUpLimit, tempLowLimit, tempCalibration, humiUpLimit, humiLowLimit,
// humiCalibration; the labels deviceTime, serial, deviceCycle, humiMaxLabel, humiMinLabel,
// humiCapLabel, sensorTypeTitleLabel, sensorImage (its picture's name in the property
// "imageName"); the button saveBtn.
//
// Enabled states: a load disables what the logger or configuration does not support and never
// re-enables a control an earlier load disabled; only the interval (shortened interval) and the
// alarm tone (alarm interval) switch controls back on.
class ComDeviceConfigViewController : public DeviceDataBaseViewController,
                                      public ConfigurationScreen {
    Q_OBJECT
  public:
    explicit ComDeviceConfigViewController(QWidget* parent = nullptr);
    ~ComDeviceConfigViewController() override;

    // Per-model set-up, then the logger's configuration into the controls. Nothing until the
    // view has loaded and a logger is assigned (the load runs it).
    void setupView() override;

    // Shows configuration `c` (the logger's, or a template's) in the controls. Capabilities are
    // the first logger's; without a logger, those of a logger with no optional features.
    void loadConfig(const DeviceConfig& c) override;
    // Shows a template fitted to the logger as a read of the logger is shown.
    void importConfig(const DeviceConfig& c) override;
    QSet<QString> offeredSettings() const override;
    // The template settings among `keys` whose values in `config` the controls cannot hold or the
    // save would refuse had the user entered them, each with its reason (ComTemplateValues).
    QMap<QString, QString> refusedValues(const DeviceConfig& config,
                                         const QStringList& keys) const override;
    // Writes the controls into `c`, in place (a template's new record, or any copy).
    void genConfig(DeviceConfig& c) const override;
    // The save's encoding: only the fields the user changed since the logger's configuration
    // was shown take the controls' values.
    void genConfigForWrite(DeviceConfig& c) const override;
    // Writes the controls into the first logger's own configuration object, in place, as the
    // save does before its write. NO when there is no logger.
    bool genConfigIntoDevice() const;

    // What the controls hold now.
    ComConfigForm form() const;
    // The translated message of the first refused value, or none when every value passes.
    std::optional<QString> validationMessage() const;
    // The save's check: YES when every value passes; otherwise shows the first refused value's
    // message ("提示", one button) and answers NO.
    bool checkConfig() override;

    // "%ldD %ldH %ldM %dS".
    static QString formatTime(int64_t seconds);

    // Control reactions; loadConfig runs the first three itself.
    void intervalChange();
    void setWarningEnable();
    void changeSensorType();
    // The unit changed: the limits shown are converted, so they keep meaning the same temperatures.
    void changeTempUnit();

    // The save button's action: the shared save flow (rights, connection, checkConfig,
    // confirmation, saving the readings, the write and the reload request).
    void saveConfig();
    // The template commands (export the controls to a ".qvtp" file, load one into them).
    void exportTemplate();
    void importTemplate();

    // What the save and template commands use of the screen.
    Kind configurationKind() const override { return Kind::Com; }
    std::shared_ptr<Device> configuredDevice() const override { return firstDevice(); }
    QWidget* screenWidget() override { return this; }

    QComboBox* selector(const QString& name) const;
    QLineEdit* textField(const QString& name) const;
    QLabel* label(const QString& name) const;

  protected:
    void viewDidLoad() override;

  private:
    void setupControllers();
    void applyLoad(const ComConfigLoad& load);
    // A logger whose settings could not be read: no values are shown (none are known), the
    // form and the commands that would write or export them are off, and a notice says why.
    void showSettingsUnread(bool unread);
    void deviceTimeChange();
    ComLoggerCapabilities capabilities() const;
    void applyTabOrder();

    QScrollArea* scrollView_ = nullptr;
    QGroupBox* settingBox_ = nullptr;
    QLabel* unreadNotice_ = nullptr;
    QLabel* deviceTime_ = nullptr;
    QLabel* serial_ = nullptr;
    QLabel* deviceCycle_ = nullptr;
    QLineEdit* stationNO_ = nullptr;
    QLineEdit* travelDesc_ = nullptr;
    QComboBox* intervalH_ = nullptr;
    QComboBox* intervalM_ = nullptr;
    QComboBox* intervalS_ = nullptr;
    QComboBox* keyStop_ = nullptr;
    QComboBox* startDelay_ = nullptr;
    QComboBox* tempUnit_ = nullptr;
    QComboBox* alarm_ = nullptr;
    QComboBox* alarmInterval_ = nullptr;
    QComboBox* showTime_ = nullptr;
    QComboBox* DailyExtremum_ = nullptr;
    QComboBox* IntervalShort_ = nullptr;
    QComboBox* keyTone_ = nullptr;
    QComboBox* storageMode_ = nullptr;
    QComboBox* sensorType_ = nullptr;
    QLineEdit* tempUpLimit_ = nullptr;
    QLineEdit* tempLowLimit_ = nullptr;
    QLineEdit* tempCalibration_ = nullptr;
    QLineEdit* humiUpLimit_ = nullptr;
    QLineEdit* humiLowLimit_ = nullptr;
    QLineEdit* humiCalibration_ = nullptr;
    QLabel* humiMaxLabel_ = nullptr;
    QLabel* humiMinLabel_ = nullptr;
    QLabel* humiCapLabel_ = nullptr;
    QLabel* sensorTypeTitleLabel_ = nullptr;
    QLabel* sensorImage_ = nullptr;
    QPushButton* saveBtn_ = nullptr;
    QPushButton* expBtn_ = nullptr;
    QPushButton* impBtn_ = nullptr;

    // The controls right after the logger's configuration was shown.
    // Empties and disables the second channel's fields of a logger without humidity.
    void clearHumidityWithout(const ComLoggerCapabilities& caps);

    std::optional<ComConfigForm> shownForm_;
    // The form as last loaded (from the logger or a template): unit switches convert its limits
    // from there, so switching back gives them again exactly.
    std::optional<ComConfigForm> unitOrigin_;
    int unitShown_ = 0;  // the unit the limits on the screen are in
};
