// The firmware-upgrade dialog and the firmware command, driven against the simulated firmware
// side of a USB logger with no pauses (or short ones, where the test must act mid-upload).
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <thread>

#include "base/NotificationCenter.h"
#include "controller/usb/ProgressVC.h"
#include "devices/DeviceConfig.h"
#include "devices/usb/UsbFirmwareSimulator.h"
#include "model/Database.h"
#include "model/SystemUser.h"
#include "model/UserLog.h"
#include "support/QtTestLanguage.h"
#include "support/RealFileDialog.h"
#include "support/TestWait.h"
#include "support/UsbSimulatorFixture.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

using namespace std::chrono_literals;
using Failure = FirmwareUploadResult::Failure;
using Status = FirmwareUploadResult::Status;
using real_file_dialog::Pick;

namespace {

constexpr int32_t kLocation = 0x01230000;

// A USB model that offers the firmware command (or not).
class FirmwareLogger : public usbsim::TestUsbLogger {
  public:
    FirmwareLogger(QString name, bool upgradable)
        : TestUsbLogger(std::move(name), true), upgradable_(upgradable) {}
    bool isSupportFirmwareUpgrade() const override { return upgradable_; }

  private:
    bool upgradable_;
};

struct Alert {
    QPointer<QWidget> controller;
    QString message;
    QString title;
};

QString zh(const char* text) {
    return QString::fromUtf8(text);
}

// Counts the firmware dialogs that showed, however briefly.
class ShownProgressDialogs : public QObject {
  public:
    ShownProgressDialogs() { qApp->installEventFilter(this); }
    ~ShownProgressDialogs() override { qApp->removeEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<ProgressVC*>(watched)) ++count;
        return false;
    }
};

}  // namespace

class ProgressVCTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private slots:
    void init() {
        QVERIFY(dir_.isValid());
        alerts_.clear();
        ViewControllerHelper::setAlertPresenter(
            [this](const ViewControllerHelper::AlertRequest& request,
                   ViewControllerHelper::CompletionHandler respond) {
                alerts_.push_back({request.controller, request.message, request.title});
                if (respond) respond(ViewControllerHelper::FirstButtonReturn);
            });
        simulator_ = std::make_shared<UsbLoggerSimulator>(std::vector<uint8_t>(450),
                                                          std::vector<uint8_t>(560));
        firmware_ = UsbFirmwareSimulator::attach(simulator_);
        logger_ = makeLogger(QStringLiteral("Nerin-8+"), true);
        ProgressVC::setOpenDelay(0ms);
        screen_ = std::make_unique<QWidget>();
        screen_->resize(500, 300);
        screen_->show();
    }

    void cleanup() {
        screen_.reset();
        // Reports still queued for dialogs of this test are dropped here, not in the next one.
        QCoreApplication::processEvents();
        ViewControllerHelper::setAlertPresenter({});
        ProgressVC::setFileChooser({});
        ProgressVC::setOpenDelay(500ms);
    }

    // ---- the command ----

    void refusal_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("upgradable");
        QTest::addColumn<int>("protocol");  // -1: unknown
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("refusal");  // empty: the file panel comes
        const QString unsupported = zh("当前记录仪不支持固件升级");
        const QString notConnected = zh("当前记录仪未连接");
        const QString recording = zh("记录仪只能在没有记录的时候 进行固件升级");
        QTest::newRow("protocol 47") << "Nerin-8+" << true << 47 << true << 1 << unsupported;
        QTest::newRow("protocol 48") << "Nerin-8+" << true << 48 << true << 1 << QString();
        QTest::newRow("protocol unknown") << "Nerin-8+" << true << -1 << true << 1 << unsupported;
        QTest::newRow("model without upgrade")
            << "Nerin-8+" << false << 60 << true << 1 << unsupported;
        QTest::newRow("unsupported before unplugged")
            << "Nerin-8+" << false << 60 << false << 1 << unsupported;
        QTest::newRow("not connected") << "Nerin-8+" << true << 48 << false << 1 << notConnected;
        QTest::newRow("unplugged before recording")
            << "Wexa477Q" << true << 48 << false << 8 << notConnected;
        QTest::newRow("WEXA status 7") << "Wexa477Q" << true << 48 << true << 7 << recording;
        QTest::newRow("WEXA status 8") << "Wexa477Q" << true << 48 << true << 8 << recording;
        // Stopped, it records no more but still holds its recording: the text says so.
        QTest::newRow("wexa lower case status 9") << "wExa-47" << true << 48 << true << 9
                                                  << zh("记录仪已停止，但仍保存着记录数据。请先保存"
                                                        "数据并快速格式化记录仪，再进行固件升级。");
        QTest::newRow("WEXA status 6") << "Wexa477Q" << true << 48 << true << 6 << QString();
        QTest::newRow("WEXA status 10") << "Wexa477Q" << true << 48 << true << 10 << QString();
        QTest::newRow("other model status 8") << "Nerin-8+" << true << 48 << true << 8 << QString();
    }
    void refusal() {
        QFETCH(QString, name);
        QFETCH(bool, upgradable);
        QFETCH(int, protocol);
        QFETCH(bool, connected);
        QFETCH(int, status);
        QFETCH(QString, refusal);
        auto logger = makeLogger(name, upgradable);
        logger->updateConfig([&](DeviceConfig& config) {
            config.protolVerNum =
                protocol < 0 ? std::optional<int>() : std::optional<int>(protocol);
            config.DeviceStatus = status;
        });
        logger->setIsConnecting(connected);

        int panels = 0;
        ProgressVC::setFileChooser([&](QWidget* parent, auto) {
            QCOMPARE(parent, screen_.get());
            ++panels;
        });
        ProgressVC::firmwareCommand(screen_.get(), logger);

        if (refusal.isEmpty()) {
            QCOMPARE(panels, 1);
            QVERIFY(alerts_.empty());
        } else {
            QCOMPARE(panels, 0);
            QCOMPARE(alerts_.size(), std::size_t{1});
            QCOMPARE(alerts_[0].message, refusal);
            QCOMPARE(alerts_[0].controller.data(), screen_.get());
        }
    }

    // In compliance mode the command needs the right to configure loggers, and a chosen file is
    // recorded in the audit trail like a configuration write.
    void complianceModeChecksTheRightAndAuditsTheUpload() {
        QSettings().setValue("fda", true);
        QVERIFY(Database::sharedInstance().open(dir_.filePath("database.db")));
        logger_->updateConfig([](DeviceConfig& c) { c.Serial = QStringLiteral("S-1"); });
        SystemUser bob;
        bob.username = QStringLiteral("bob");
        bob.type = 1;
        bob.authority = 2 | 4 | 8 | 16;
        Constants::getInstance().setCurrentUser(bob);
        const QString path = writeImage(4);
        int panels = 0;
        ProgressVC::setFileChooser([&](QWidget*, std::function<void(const QUrl&)> chosen) {
            ++panels;
            chosen(QUrl::fromLocalFile(path));
        });

        ProgressVC::firmwareCommand(screen_.get(), logger_);
        QCOMPARE(panels, 0);
        QCOMPARE(alerts_.size(), std::size_t{1});
        QCOMPARE(alerts_[0].message, zh("用户bob没有配置记录仪参数权限"));

        bob.authority = 1;
        Constants::getInstance().setCurrentUser(bob);
        ProgressVC::firmwareCommand(screen_.get(), logger_);
        QCOMPARE(panels, 1);
        QUILLMERE_TRY_VERIFY(!successAlerts().empty());
        QVERIFY(Database::sharedInstance().flush());
        QStringList details;
        for (const UserLog& e : Database::sharedInstance().fetchAll<UserLog>()) {
            if (e.opttype == 16 && e.type == 1) details << e.detail.value_or(QString());
        }
        QCOMPARE(details,
                 QStringList{zh("Nerin-8+固件升级,序列号=S-1,文件=") + QFileInfo(path).fileName()});

        Constants::getInstance().setCurrentUser(std::nullopt);
        Database::sharedInstance().close();
        QSettings().remove("fda");
    }

    void commandOpensTheDialogOnlyForAChosenBinFile_data() {
        QTest::addColumn<QString>("file");  // empty: the panel is cancelled
        QTest::addColumn<bool>("opens");
        QTest::newRow("bin") << "fw.bin" << true;
        QTest::newRow("BIN") << "FW.BIN" << true;
        QTest::newRow("other type") << "fw.hex" << false;
        QTest::newRow("cancelled") << QString() << false;
    }
    void commandOpensTheDialogOnlyForAChosenBinFile() {
        QFETCH(QString, file);
        QFETCH(bool, opens);
        const QString path = file.isEmpty() ? QString() : writeImage(4, file);
        ProgressVC::setFileChooser([&](QWidget*, std::function<void(const QUrl&)> chosen) {
            if (!path.isEmpty()) chosen(QUrl::fromLocalFile(path));
        });
        ProgressVC::firmwareCommand(screen_.get(), logger_);

        if (opens) {
            // Opened after the delay, not inside the panel's answer.
            QVERIFY(!screen_->findChild<ProgressVC*>());
            QUILLMERE_TRY_VERIFY(!successAlerts().empty());
            QCOMPARE(firmware_->mismatch(image_), std::string());
        } else {
            QTest::qWait(50);
            QVERIFY(!screen_->findChild<ProgressVC*>());
            QCOMPARE(firmware_->announcementCount(), 0);
        }
    }

    // The command with Qt's own file panel, as the program runs it: each way a user picks the
    // file starts the upgrade, which shows its progress and ends with the logger holding the
    // image; Escape starts nothing.
    void realPanelStartsTheUpgrade_data() {
        QTest::addColumn<int>("how");
        for (Pick how : {Pick::ReturnInName, Pick::AcceptButton, Pick::DoubleClick, Pick::Escape})
            QTest::newRow(real_file_dialog::pickName(how)) << int(how);
    }
    void realPanelStartsTheUpgrade() {
        QFETCH(int, how);
        const QString path = writeImage(10);
        ShownProgressDialogs progressShown;

        ProgressVC::firmwareCommand(screen_.get(), logger_);
        QFileDialog* panel = real_file_dialog::shownFileDialog();
        QVERIFY(panel);
        QCOMPARE(panel->windowTitle(), zh("请选择要升级的固件"));
        QCOMPARE(panel->parentWidget(), screen_.get());
        QVERIFY(real_file_dialog::pick(panel, path, Pick(how)));
        QUILLMERE_TRY_VERIFY(!real_file_dialog::visibleFileDialog());

        if (Pick(how) == Pick::Escape) {
            QCoreApplication::processEvents();
            QCOMPARE(progressShown.count, 0);
            QCOMPARE(firmware_->announcementCount(), 0);
            QVERIFY(alerts_.empty());
            return;
        }
        QUILLMERE_TRY_VERIFY(!successAlerts().empty());
        QCOMPARE(progressShown.count, 1);
        QCOMPARE(firmware_->mismatch(image_), std::string());
        QCOMPARE(alerts_.size(), std::size_t{1});
        QCOMPARE(alerts_[0].controller.data(), screen_.get());
    }

    void refusedSenderIsNotAUsbLogger() {
        QVERIFY(ProgressVC::updateFW(screen_.get(), nullptr, QUrl::fromLocalFile("x.bin")) ==
                nullptr);
        QVERIFY(ProgressVC::firmwareRefusal(nullptr).has_value());
    }

    // ---- the dialog ----

    void progressText() {
        // The translated label, ':' and the whole percentage.
        QCOMPARE(ProgressVC::progressText(10), zh("固件发送进度:10%"));
        QCOMPARE(ProgressVC::progressText(33.3333), zh("固件发送进度:33%"));
        QCOMPARE(ProgressVC::progressText(99.6), zh("固件发送进度:100%"));
        QCOMPARE(ProgressVC::progressText(0), zh("固件发送进度:0%"));
    }

    void startsWithItsTexts() {
        ProgressVC dialog;
        QCOMPARE(dialog.titleLabels()->text(), zh("固件升级"));
        QCOMPARE(dialog.cancelBtn()->text(), zh("取消"));
        QCOMPARE(dialog.detailLabels()->text(), zh("进度：0/0"));
        QCOMPARE(dialog.progress()->value(), 0);
    }

    // Every block sent: the dialog shows each tenth, closes at 100 % and the screen is told how
    // the logger took it.
    void uploadToTheEnd_data() {
        QTest::addColumn<bool>("answerEnd");
        QTest::addColumn<QString>("message");
        QTest::newRow("confirmed") << true << zh("固件升级成功");
        QTest::newRow("end unanswered") << false << zh("固件已发送,但记录仪没有确认升级完成");
    }
    void uploadToTheEnd() {
        QFETCH(bool, answerEnd);
        QFETCH(QString, message);
        firmware_->setAnswerEnd(answerEnd);
        logger_->setCancelFwDown(true);  // left over from an earlier cancel; must not stop this one
        const QString path = writeImage(10);

        QPointer<ProgressVC> dialog = openDialog(path);
        QStringList texts;
        QList<int> values;
        // Every report is queued on its own; each is seen as it is shown.
        connect(dialog->progress(), &QProgressBar::valueChanged, this, [&](int value) {
            values << value;
            texts << dialog->detailLabels()->text();
        });
        bool closedAtHundred = false;
        connect(dialog, &QDialog::accepted, this,
                [&] { closedAtHundred = dialog->progress()->value() == 100 && alerts_.empty(); });

        QUILLMERE_TRY_VERIFY(dialog.isNull());
        QUILLMERE_TRY_COMPARE(alerts_.size(), std::size_t{1});
        QCOMPARE(alerts_[0].message, message);
        // Titled with the command's name; the sentence is the body.
        QCOMPARE(alerts_[0].title, zh("固件升级"));
        QCOMPARE(alerts_[0].controller.data(), screen_.get());
        QVERIFY(closedAtHundred);
        QCOMPARE(values, (QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
        QCOMPARE(texts.last(), zh("固件发送进度:100%"));
        QCOMPARE(texts.first(), zh("固件发送进度:10%"));
        QCOMPARE(firmware_->mismatch(image_), std::string());
        // The report of the end packet's answer (1) came after 100 and was not shown.
        QTest::qWait(20);
        QCOMPARE(alerts_.size(), std::size_t{1});
    }

    // An upload that does not get through is told in the dialog, which stays open at its last
    // percentage; nothing claims success. The message names the reason and what to do next.
    void failureIsToldInTheDialog_data() {
        QTest::addColumn<QString>("file");   // "missing", "short", "folder" or a block count
        QTest::addColumn<int>("failBlock");  // -1: none
        QTest::addColumn<bool>("unplugged");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("progress");
        QTest::newRow("block refused")
            << "10" << 3 << false
            << zh("固件升级失败\n记录仪多次没有接收固件数据。请重新插拔记录仪后再试。")
            << int(Failure::BlockNotSent) << 30;
        QTest::newRow("first block refused")
            << "10" << 0 << false
            << zh("固件升级失败\n记录仪多次没有接收固件数据。请重新插拔记录仪后再试。")
            << int(Failure::BlockNotSent) << 0;
        QTest::newRow("missing file")
            << "missing" << -1 << false
            << zh("无法读取固件文件\n所选文件无法打开。请选择一个可读取的固件文件。")
            << int(Failure::FileUnreadable) << 0;
        QTest::newRow("folder")
            << "folder" << -1 << false
            << zh("无法读取固件文件\n所选文件无法打开。请选择一个可读取的固件文件。")
            << int(Failure::FileUnreadable) << 0;
        QTest::newRow("too short")
            << "short" << -1 << false
            << zh("固件文件无效\n所选文件太短,不是记录仪的固件。请选择正确的固件文件。")
            << int(Failure::FileTooShort) << 0;
        QTest::newRow("logger gone before the start")
            << "10" << -1 << true << zh("当前记录仪未连接\n请重新连接记录仪后再试。")
            << int(Failure::NotConnected) << 0;
    }
    void failureIsToldInTheDialog() {
        QFETCH(QString, file);
        QFETCH(int, failBlock);
        QFETCH(bool, unplugged);
        QFETCH(QString, message);
        QFETCH(int, failure);
        QFETCH(int, progress);
        QString path;
        if (file == "missing") {
            path = dir_.filePath("missing.bin");
        } else if (file == "folder") {
            path = dir_.filePath("folder.bin");
            QVERIFY(QDir(dir_.path()).mkdir("folder.bin"));
        } else if (file == "short") {
            path = writeBytes("short.bin", QByteArray(11, '\x5a'));
        } else {
            path = writeImage(file.toInt());
        }
        if (failBlock >= 0) firmware_->failBlock(failBlock, 4);
        if (unplugged) simulator_->unplug();

        QPointer<ProgressVC> dialog = openDialog(path);
        QUILLMERE_TRY_VERIFY(dialog->result().has_value());
        QCOMPARE(int(dialog->result()->failure), failure);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->detailLabels()->text(), message);
        QCOMPARE(dialog->progress()->value(), progress);
        QCOMPARE(alerts_.size(), std::size_t{1});
        // Titled with the command's name; the sentence is in the body, whole.
        QCOMPARE(alerts_[0].title, zh("固件升级"));
        QCOMPARE(alerts_[0].message, message);
        QCOMPARE(alerts_[0].controller.data(), dialog.data());
        QVERIFY(successAlerts().empty());
        // Nothing is left to cancel: the one button says that it closes.
        QCOMPARE(dialog->cancelBtn()->text(), zh("关闭"));

        // The user closes it; the ended upload is not told again.
        QTest::mouseClick(dialog->cancelBtn(), Qt::LeftButton);
        QUILLMERE_TRY_VERIFY(dialog.isNull());
        QCOMPARE(alerts_.size(), std::size_t{1});
    }

    void cancelStopsTheUploadAndClosesAtOnce() {
        slowBlocks(2ms);
        QPointer<ProgressVC> dialog = openDialog(writeImage(1500));
        QUILLMERE_TRY_VERIFY(dialog->progress()->value() > 0);
        QTest::mouseClick(dialog->cancelBtn(), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QVERIFY(logger_->cancelFwDown());

        QUILLMERE_TRY_VERIFY(dialog.isNull());
        QUILLMERE_TRY_COMPARE(firmware_->endCount(),
                              1);  // the upload ended (the end packet still goes)
        QVERIFY(firmware_->blockIndexes().size() < 1500);
        QTest::qWait(20);
        QVERIFY(alerts_.empty());
    }

    // However the dialog goes away during an upload, the upload stops and nothing reaches for
    // the dialog afterwards (reports already queued are dropped).
    void goingAwayDuringTheUpload_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("window closed") << "close";
        QTest::newRow("escape") << "escape";
        QTest::newRow("deleted") << "delete";
        QTest::newRow("screen deleted") << "screen";
    }
    void goingAwayDuringTheUpload() {
        QFETCH(QString, how);
        slowBlocks(1ms);
        QPointer<ProgressVC> dialog = openDialog(writeImage(1500));
        QUILLMERE_TRY_VERIFY(dialog->progress()->value() > 0);
        if (how == "close") {
            dialog->close();
        } else if (how == "escape") {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else if (how == "delete") {
            delete dialog.data();
        } else {
            screen_.reset();
        }
        QUILLMERE_TRY_VERIFY(dialog.isNull());
        QVERIFY(logger_->cancelFwDown());
        QUILLMERE_TRY_COMPARE(firmware_->endCount(), 1);
        QVERIFY(firmware_->blockIndexes().size() < 1500);
        QTest::qWait(30);
        QVERIFY(alerts_.empty());
    }

    void unplugClosesOnlyTheDialogOfThatLogger() {
        slowBlocks(1ms);
        logger_->setLocation(kLocation);
        QPointer<ProgressVC> dialog = openDialog(writeImage(1500));
        QUILLMERE_TRY_VERIFY(dialog->progress()->value() > 0);

        // Another logger goes away: nothing changes.
        NotificationCenter::defaultCenter().post(
            QString::fromLatin1(NotificationName::DeviceDisconnect),
            QString::number(kLocation + 1));
        QTest::qWait(10);
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(!logger_->cancelFwDown());

        // Ours, posted from another thread: the flag at once, the dialog closes on the main
        // thread, and nothing is told.
        std::thread([] {
            NotificationCenter::defaultCenter().post(
                QString::fromLatin1(NotificationName::DeviceDisconnect),
                QString::number(static_cast<uint32_t>(kLocation)));
        }).join();
        QVERIFY(logger_->cancelFwDown());
        QUILLMERE_TRY_VERIFY(dialog.isNull());
        QUILLMERE_TRY_COMPARE(firmware_->endCount(), 1);
        QVERIFY(firmware_->blockIndexes().size() < 1500);
        QTest::qWait(20);
        QVERIFY(alerts_.empty());
    }

  private:
    std::shared_ptr<FirmwareLogger> makeLogger(const QString& name, bool upgradable) {
        auto logger = std::make_shared<FirmwareLogger>(name, upgradable);
        logger->setTiming(UsbTiming::immediate(100ms));
        logger->attachTransport(simulator_->connect());
        logger->setIsConnecting(true);
        logger->updateConfig([](DeviceConfig& config) {
            config.protolVerNum = 48;
            config.DeviceStatus = 1;
        });
        return logger;
    }

    // Slows every block down so that the test can act while the upload runs.
    void slowBlocks(std::chrono::microseconds pause) {
        UsbTiming timing = logger_->timing();
        timing.firmwareBlockPause = pause;
        logger_->setTiming(timing);
    }

    QString writeBytes(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return {};
        file.write(bytes);
        return path;
    }

    // An image of `blocks` full blocks.
    QString writeImage(int blocks, const QString& name = QStringLiteral("fw.bin")) {
        image_.assign(static_cast<std::size_t>(blocks) * 48, 0);
        for (std::size_t i = 0; i < image_.size(); ++i) image_[i] = static_cast<uint8_t>(i * 7);
        return writeBytes(name, QByteArray(reinterpret_cast<const char*>(image_.data()),
                                           static_cast<qsizetype>(image_.size())));
    }

    ProgressVC* openDialog(const QString& path) {
        ProgressVC* dialog =
            ProgressVC::updateFW(screen_.get(), logger_, QUrl::fromLocalFile(path));
        if (dialog) dialog->setObjectName(QStringLiteral("dialog under test"));
        return dialog;
    }

    std::vector<Alert> successAlerts() const {
        std::vector<Alert> found;
        for (const Alert& alert : alerts_) {
            if (alert.message == zh("固件升级成功")) found.push_back(alert);
        }
        return found;
    }

    QTemporaryDir dir_;
    std::vector<uint8_t> image_;
    std::vector<Alert> alerts_;
    std::shared_ptr<UsbLoggerSimulator> simulator_;
    std::shared_ptr<UsbFirmwareSimulator> firmware_;
    std::shared_ptr<FirmwareLogger> logger_;
    std::unique_ptr<QWidget> screen_;
};

QTEST_MAIN(ProgressVCTest)
#include "ProgressVC_qtest.moc"
