#include "controller/common/configuration/ConfigSaveFlow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <deque>

#include "base/KeyedArchiver.h"
#include "base/NotificationCenter.h"
#include "controller/common/configuration/ConfigurationScreen.h"
#include "controller/common/templates/ConfigTemplates.h"
#include "controller/common/templates/TemplateSettings.h"
#include "model/Database.h"
#include "model/SystemUser.h"
#include "model/UserLog.h"
#include "support/ChartTestDevice.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

// A logger whose writes answer from a script (true once the script is used up).
class WritableLogger : public ChartTestDevice {
  public:
    WritableLogger() : ChartTestDevice(QStringLiteral("KIV-2"), true) {
        setIsConnecting(true);
        setIsDevice(true);
    }
    bool writeSetting() override {
        ++writes;
        configAtWrite = config();
        bool answer = true;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (answer) heldByLogger = std::make_shared<DeviceConfig>(*config());
        return answer;
    }
    bool isAutoDisconnect() const override { return autoDisconnect; }
    // A read answers what the logger holds (`heldByLogger`): what was written last, or what
    // another program changed.
    bool readSetting() override {
        ++reads;
        if (!readable) return false;
        if (heldByLogger) setConfig(std::make_shared<DeviceConfig>(*heldByLogger));
        return true;
    }
    void holdWhatTheObjectShows() { heldByLogger = std::make_shared<DeviceConfig>(*config()); }

    std::deque<bool> answers;
    int writes = 0;
    int reads = 0;
    bool readable = true;
    DeviceConfigPtr heldByLogger;
    bool autoDisconnect = false;
    DeviceConfigPtr configAtWrite;
};

// A configuration screen reduced to what the save and template commands use of it.
class FakeScreen : public QWidget, public ConfigurationScreen {
  public:
    FakeScreen(Kind kind, std::shared_ptr<Device> device)
        : kind_(kind), device_(std::move(device)) {}
    Kind configurationKind() const override { return kind_; }
    std::shared_ptr<Device> configuredDevice() const override { return device_; }
    bool checkConfig() override {
        ++checks;
        return valid;
    }
    void genConfig(DeviceConfig& config) const override {
        config.Interval = interval;
        config.CalibrationTemp = calibrationTemp;
        config.CalibrationHumi = -1.0f;
    }
    void loadConfig(const DeviceConfig& config) override { loaded = config.Interval; }
    QSet<QString> offeredSettings() const override {
        const QStringList keys = TemplateSettings::keys(kind_);
        return QSet<QString>(keys.begin(), keys.end());
    }
    QWidget* screenWidget() override { return this; }

    bool valid = true;
    int checks = 0;
    int interval = 600;
    float calibrationTemp = 0.5f;
    std::optional<int> loaded;

  private:
    Kind kind_;
    std::shared_ptr<Device> device_;
};

class ConfigSaveFlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QSettings().setValue("fda", true);
        Constants::getInstance().setCurrentUser(std::nullopt);
        ASSERT_TRUE(Database::sharedInstance().open(dir_.filePath("database.db")));
        ConfigSaveFlow::setSerialSavePause(std::chrono::milliseconds(0));
        ViewControllerHelper::setAlertPresenter(
            [this](const ViewControllerHelper::AlertRequest& request,
                   ViewControllerHelper::CompletionHandler respond) {
                alerts_.append(request.title + QStringLiteral(" / ") + request.message);
                if (respond) respond(answer_);
            });
        NotificationCenter& center = NotificationCenter::defaultCenter();
        observers_.push_back(center.addObserver(QString::fromLatin1(NotificationName::SaveData),
                                                nullptr, [this](const Notification& n) {
                                                    saved_.push_back(
                                                        n.objectAs<std::shared_ptr<Device>>());
                                                }));
        observers_.push_back(center.addObserver(QString::fromLatin1(NotificationName::ReloadData),
                                                nullptr,
                                                [this](const Notification&) { ++reloads_; }));
        logger_ = std::make_shared<WritableLogger>();
        logger_->updateConfig([](DeviceConfig& c) {
            c.Interval = 60;
            c.Serial = QStringLiteral("A123");
        });
        logger_->holdWhatTheObjectShows();
    }
    void TearDown() override {
        observers_.clear();
        ViewControllerHelper::setAlertPresenter({});
        ConfigTemplates::setPanels({}, {});
        Constants::getInstance().setCurrentUser(std::nullopt);
        Database::sharedInstance().close();
        QSettings().remove("fda");
    }
    int configureEntries() {
        EXPECT_TRUE(Database::sharedInstance().flush());
        int n = 0;
        for (const UserLog& e : Database::sharedInstance().fetchAll<UserLog>()) {
            if (e.opttype == 16 && e.type == 1) {
                ++n;
                lastDetail_ = e.detail.value_or(QString());
            }
        }
        return n;
    }

    QTemporaryDir dir_;
    QStringList alerts_;
    int answer_ = ViewControllerHelper::FirstButtonReturn;
    std::vector<NotificationObserver> observers_;
    std::vector<std::shared_ptr<Device>> saved_;
    int reloads_ = 0;
    QString lastDetail_;
    std::shared_ptr<WritableLogger> logger_;
};

}  // namespace

TEST_F(ConfigSaveFlowTest, RefusalsComeInOrderAndChangeNothing) {
    FakeScreen screen(ConfigurationScreen::Kind::Usb, logger_);
    // An ordinary user without the right hears so before anything else is looked at.
    SystemUser bob;
    bob.username = QStringLiteral("bob");
    bob.type = 1;
    bob.authority = 2 | 4 | 8 | 16;
    Constants::getInstance().setCurrentUser(bob);
    logger_->setIsConnecting(false);
    ConfigSaveFlow::saveConfig(screen);
    EXPECT_EQ(alerts_, QStringList{QStringLiteral("提示 / 用户bob没有配置记录仪参数权限")});
    EXPECT_EQ(screen.checks, 0);

    // With the right (or as administrator): the connection, then the entered values.
    bob.authority = 1;
    Constants::getInstance().setCurrentUser(bob);
    alerts_.clear();
    ConfigSaveFlow::saveConfig(screen);
    EXPECT_EQ(alerts_, QStringList{QStringLiteral("提示 / 设备已断开连接")});
    logger_->setIsConnecting(true);
    screen.valid = false;
    alerts_.clear();
    ConfigSaveFlow::saveConfig(screen);
    EXPECT_TRUE(alerts_.isEmpty());  // the screen's own message
    EXPECT_EQ(screen.checks, 1);

    // Cancelling the confirmation.
    screen.valid = true;
    answer_ = ViewControllerHelper::SecondButtonReturn;
    ConfigSaveFlow::saveConfig(screen);
    EXPECT_EQ(logger_->writes, 0);
    EXPECT_TRUE(saved_.empty());
    EXPECT_EQ(logger_->config()->Interval, 60);
    EXPECT_EQ(configureEntries(), 0);
}

TEST_F(ConfigSaveFlowTest, UsbWriteSavesReadingsFirstReloadsAndAudits) {
    for (const bool autoDisconnect : {false, true}) {
        SCOPED_TRACE(autoDisconnect);
        alerts_.clear();
        saved_.clear();
        reloads_ = 0;
        logger_->autoDisconnect = autoDisconnect;
        logger_->setRecordList(chart_fixture::readings({20.0, 21.0}));
        const int entriesBefore = configureEntries();
        FakeScreen screen(ConfigurationScreen::Kind::Usb, logger_);
        ConfigSaveFlow::saveConfig(screen);
        EXPECT_EQ(alerts_, (QStringList{QStringLiteral("保存设置 / 是否保存数据并设置参数"),
                                        QStringLiteral("提示 / 参数设置成功")}));
        ASSERT_EQ(saved_.size(), 1u);
        EXPECT_EQ(saved_.front(), logger_);
        ASSERT_TRUE(logger_->configAtWrite);
        EXPECT_EQ(logger_->configAtWrite->Interval, 600);
        EXPECT_EQ(logger_->config()->Interval, 600);
        EXPECT_EQ(reloads_, autoDisconnect ? 0 : 1);
        EXPECT_EQ(configureEntries() - entriesBefore, 1);
        // The first write changes three fields; the second writes the same values again.
        EXPECT_EQ(lastDetail_,
                  QStringLiteral("KIV-2配置记录仪参数,序列号=A123,CT=0.5,CH=-1.0,变更:") +
                      (autoDisconnect ? QStringLiteral("无")
                                      : QStringLiteral("Interval 60→600; CalibrationTemp -→0.5; "
                                                       "CalibrationHumi -→-1")));
    }
}

TEST_F(ConfigSaveFlowTest, SerialRetriesOnceAndIsAuditedLikeUsb) {
    FakeScreen screen(ConfigurationScreen::Kind::Com, logger_);
    logger_->answers = {false, true};
    ConfigSaveFlow::saveConfig(screen);
    EXPECT_EQ(alerts_, (QStringList{QStringLiteral("保存设置 / 是否设置参数"),
                                    QStringLiteral("提示 / 参数设置成功")}));
    EXPECT_EQ(logger_->writes, 2);
    EXPECT_TRUE(saved_.empty());  // no readings: nothing to save first
    EXPECT_EQ(reloads_, 1);
    EXPECT_EQ(configureEntries(), 1);
}

TEST_F(ConfigSaveFlowTest, FailedWriteKeepsTheLoggersRealSettings) {
    for (const auto kind : {ConfigurationScreen::Kind::Usb, ConfigurationScreen::Kind::Com}) {
        alerts_.clear();
        logger_->writes = 0;
        logger_->answers = {false, false};
        FakeScreen screen(kind, logger_);
        ConfigSaveFlow::saveConfig(screen);
        // The logger's settings are read back and the views shown them again.
        EXPECT_TRUE(alerts_.last().startsWith(QStringLiteral("提示 / 参数设置失败\n")));
        EXPECT_EQ(logger_->writes, kind == ConfigurationScreen::Kind::Com ? 2 : 1);
        EXPECT_EQ(logger_->configAtWrite->Interval, 600);  // what was tried
        EXPECT_EQ(logger_->config()->Interval, 60);        // what the logger holds
    }
    EXPECT_EQ(reloads_, 2);
    EXPECT_EQ(configureEntries(), 0);
}

// The logger is read again right before the write: what another program changed since the
// screen read it stays, the user's edits go over it, and the user is told. A logger that cannot
// be read is not written.
TEST_F(ConfigSaveFlowTest, TheWriteGoesOverWhatTheLoggerHoldsAtTheSave) {
    for (const auto kind : {ConfigurationScreen::Kind::Usb, ConfigurationScreen::Kind::Com}) {
        alerts_.clear();
        logger_->updateConfig([](DeviceConfig& c) {
            c.Interval = 60;
            c.TravelDesc = QStringLiteral("shown");
            c.TempAlarmHigh1 = 8;
        });
        logger_->holdWhatTheObjectShows();
        // Another program changes the description and a limit after the screen read them.
        auto changed = std::make_shared<DeviceConfig>(*logger_->config());
        changed->TravelDesc = QStringLiteral("changed elsewhere");
        changed->TempAlarmHigh1 = 12;
        logger_->heldByLogger = changed;

        FakeScreen screen(kind, logger_);  // the user changed the interval (and calibrations)
        ConfigSaveFlow::saveConfig(screen);
        ASSERT_TRUE(logger_->configAtWrite);
        EXPECT_EQ(logger_->configAtWrite->Interval, 600);
        EXPECT_EQ(logger_->configAtWrite->TravelDesc, QStringLiteral("changed elsewhere"));
        EXPECT_EQ(logger_->configAtWrite->TempAlarmHigh1, 12.0f);
        EXPECT_TRUE(alerts_.last().startsWith(QStringLiteral("提示 / 参数设置成功\n")))
            << alerts_.last().toStdString();

        // Unchanged on the logger: no word of it.
        alerts_.clear();
        ConfigSaveFlow::saveConfig(screen);
        EXPECT_EQ(alerts_.last(), QStringLiteral("提示 / 参数设置成功"));

        // Unreadable: nothing written, and said so.
        logger_->readable = false;
        const int writes = logger_->writes;
        ConfigSaveFlow::saveConfig(screen);
        EXPECT_EQ(logger_->writes, writes);
        EXPECT_TRUE(alerts_.last().startsWith(QStringLiteral("提示 / 参数设置失败\n")));
        EXPECT_TRUE(logger_->isConfigDecoded());
        logger_->readable = true;
    }
}

// The logger's unit was switched after the screen read it, and the calibration the user typed is
// beyond what may be typed once converted into it: nothing is written, the user is told which
// value, and keeps the screen (no reload; the logger object still holds what the screen showed,
// so a corrected save merges the same way).
TEST_F(ConfigSaveFlowTest, AConversionBeyondWhatMayBeTypedWritesNothing) {
    for (const auto kind : {ConfigurationScreen::Kind::Usb, ConfigurationScreen::Kind::Com}) {
        const bool usb = kind == ConfigurationScreen::Kind::Usb;
        alerts_.clear();
        reloads_ = 0;
        logger_->updateConfig([usb](DeviceConfig& c) {
            c.TempUnits = usb ? 1 : 0x13;
            c.CalibrationTemp = 1;
        });
        logger_->holdWhatTheObjectShows();
        const DeviceConfigPtr shown = logger_->config();
        auto changed = std::make_shared<DeviceConfig>(*shown);
        changed->TempUnits = usb ? 0 : 0x31;
        logger_->heldByLogger = changed;

        FakeScreen screen(kind, logger_);
        screen.calibrationTemp = 9.5f;  // ℉, the unit the screen showed
        const int writes = logger_->writes;
        ConfigSaveFlow::saveConfig(screen);
        EXPECT_EQ(logger_->writes, writes);
        EXPECT_EQ(reloads_, 0);
        EXPECT_EQ(logger_->config(), shown);
        EXPECT_TRUE(alerts_.last().startsWith(
            QStringLiteral("提示 / 参数设置失败\n温度校准 9.5℉换算为5.3℃后超出允许的范围")))
            << alerts_.last().toStdString();

        screen.calibrationTemp = 5;  // 2.8 ℃
        ConfigSaveFlow::saveConfig(screen);
        ASSERT_EQ(logger_->writes, writes + 1);
        EXPECT_EQ(logger_->configAtWrite->CalibrationTemp, 2.8f);
        EXPECT_TRUE(
            alerts_.last().endsWith(QStringLiteral("以下温度换算了单位后写入:温度校准 5.0℉→2.8℃")))
            << alerts_.last().toStdString();
    }
}

TEST_F(ConfigSaveFlowTest, TemplatesRoundTripAndRefuseWhatIsNotOne) {
    logger_->updateConfig([](DeviceConfig& c) { c.TravelNum = QStringLiteral("T9"); });
    const QString path = dir_.filePath("A123_T9.qvtp");
    QString offered;
    ConfigTemplates::setPanels(
        [&](QWidget*, const QString& name) -> std::optional<QString> {
            offered = name;
            return path;
        },
        [&](QWidget*) -> std::optional<QString> { return path; });

    // Serial screen: only what the controls hold; USB screen: the logger's settings as well.
    FakeScreen serial(ConfigurationScreen::Kind::Com, logger_);
    ConfigTemplates::exportTemplate(serial);
    EXPECT_EQ(offered, QStringLiteral("A123_T9"));
    EXPECT_EQ(alerts_.last(), QStringLiteral("提示 / 模板保存成功"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto stored = ConfigTemplates::decodeTemplate(file.readAll());
    file.close();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Interval, 600);
    EXPECT_FALSE(stored->Serial.has_value());
    FakeScreen usb(ConfigurationScreen::Kind::Usb, logger_);
    EXPECT_EQ(ConfigTemplates::templateConfig(usb)->Serial, QStringLiteral("A123"));
    EXPECT_EQ(logger_->config()->Interval, 60);  // exporting never touches the logger

    serial.interval = 1;
    ConfigTemplates::importTemplate(serial);
    EXPECT_EQ(serial.loaded, 600);
    EXPECT_TRUE(alerts_.last().startsWith(QStringLiteral("提示 / 模板导入成功")));

    // Bytes that are no template, and an archive whose root is not a configuration.
    for (const QByteArray& bytes :
         {QByteArray("arbitrary bytes"),
          KeyedArchiver::archivedDataWithRootObject(*chart_fixture::readings({1.0}).front())}) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        serial.loaded.reset();
        ConfigTemplates::importTemplate(serial);
        EXPECT_FALSE(serial.loaded.has_value());
        EXPECT_EQ(alerts_.last(), QStringLiteral("错误 / 模板文件格式不正确"));
    }

    // A file that cannot be written is reported as such.
    ConfigTemplates::setPanels(
        [&](QWidget*, const QString&) -> std::optional<QString> {
            return dir_.filePath("missing-folder/x.qvtp");
        },
        {});
    ConfigTemplates::exportTemplate(serial);
    EXPECT_EQ(alerts_.last(), QStringLiteral("提示 / 模板保存失败"));
    // A cancelled panel does nothing.
    const qsizetype before = alerts_.size();
    ConfigTemplates::setPanels([](QWidget*, const QString&) { return std::optional<QString>(); },
                               [](QWidget*) { return std::optional<QString>(); });
    ConfigTemplates::exportTemplate(serial);
    ConfigTemplates::importTemplate(serial);
    EXPECT_EQ(alerts_.size(), before);
}

// A template that is a FIFO or a link to /dev/zero is refused at once with the usual message,
// and the controls stay as they were.
TEST_F(ConfigSaveFlowTest, TemplateImportRefusesWhatIsNotARegularFile) {
    const QString fifo = dir_.filePath("fifo.qvtp");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir_.filePath("zero.qvtp");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    FakeScreen serial(ConfigurationScreen::Kind::Com, logger_);
    for (const QString& path : {fifo, zero}) {
        ConfigTemplates::setPanels({}, [&](QWidget*) -> std::optional<QString> { return path; });
        ConfigTemplates::importTemplate(serial);
        EXPECT_FALSE(serial.loaded.has_value());
        EXPECT_EQ(alerts_.last(), QStringLiteral("错误 / 模板文件格式不正确"));
    }
}
