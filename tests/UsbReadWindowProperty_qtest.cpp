// A USB logger read through the whole window, held to what the user ends with: the logger's tab
// and its read saved exactly as the logger holds it, or a notice or mark that tells the read is
// incomplete (keeping at most an exact beginning of the readings, never saved as a complete
// read). Never a read saved as complete that differs from the logger, and never a silent end.
//
// The logger is the independent in-order one (InOrderUsbLogger) on made-up time, so the
// protocol's own pauses and time limits cost no real time; each case aims one kind of trouble a
// real logger or its cable shows at the download.
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <mutex>

#include "MainWindow.h"
#include "ViewController.h"
#include "controller/common/tabs/DeviceTabViewController.h"
#include "controller/common/tabs/LoggerJobs.h"
#include "devices/Device.h"
#include "devices/DeviceList.h"
#include "devices/DeviceMonitor.h"
#include "devices/DeviceStatistics.h"
#include "devices/InjectedEventSource.h"
#include "devices/LoggerModels.h"
#include "devices/ReadingRow.h"
#include "devices/ReadingStore.h"
#include "devices/usb/HidPacket.h"
#include "devices/usb/UsbDevice.h"
#include "devices/usb/UsbTiming.h"
#include "model/Database.h"
#include "model/DeviceLog.h"
#include "support/InOrderUsbLogger.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/widgets/ViewControllerHelper.h"

using namespace std::chrono_literals;

// One kind of trouble in the download.
enum class Trouble {
    ZeroedCopy,          // a copy of record chunk 40's reply, bytes 4-8 zeroed, 0.3 s after it
    ZeroedCopyThenLost,  // the same, and the reply to record chunk 50 lost
    Doubled,             // every report sent twice
    Lost,                // the reply to record chunk 40 lost
};

Q_DECLARE_METATYPE(Trouble)
Q_DECLARE_METATYPE(usbinorder::HeaderStyle)

namespace {

using usbinorder::Fault;
using usbinorder::HeaderStyle;
using usbinorder::InOrderUsbLogger;
using usbinorder::LoggerContent;
using usbinorder::LoggerPlan;
using usbinorder::ScriptedFault;

// A model that stands in the identification chain by its own ids.
constexpr int kModelVid = 0x04D8;
constexpr int kModelPid = 0x3005;

// Seeds per case: each draws other readings and other reply latencies.
constexpr uint64_t kSeeds = 3;

ScriptedFault recordChunk(Fault kind, int occurrence) {
    ScriptedFault fault;
    fault.kind = kind;
    fault.command = HidPacket::kReadRecords;
    fault.occurrence = occurrence;
    return fault;
}

LoggerPlan planFor(Trouble trouble, HeaderStyle style, uint64_t seed) {
    LoggerPlan plan;
    plan.seed = seed;
    plan.style = style;
    plan.rate = 0.0;
    ScriptedFault copy = recordChunk(Fault::Copy, 40);
    copy.after = 300ms;
    copy.zeroHeader = true;
    switch (trouble) {
        case Trouble::ZeroedCopy:
            plan.scripted = {copy};
            break;
        case Trouble::ZeroedCopyThenLost:
            plan.scripted = {copy, recordChunk(Fault::Drop, 50)};
            break;
        case Trouble::Doubled:
            plan.doubled = true;
            break;
        case Trouble::Lost:
            plan.scripted = {recordChunk(Fault::Drop, 40)};
            break;
    }
    return plan;
}

// Well over 51 record chunks (six readings each), so that every scripted fault is reached and a
// copy sent 0.3 s after chunk 40's reply still finds the download under way (the logger answers
// in 2-12 ms), and a last chunk that is full or not as the seed falls.
int readingCountFor(uint64_t seed) {
    return 1300 + static_cast<int>((seed * 53) % 400);
}

// The readings the program must end with: each packed record decoded as the other USB tests
// decode it.
std::vector<ReadingRow> expectedReadings(const LoggerContent& content) {
    std::vector<ReadingRow> rows;
    rows.reserve(content.readings.size());
    for (const auto& packed : content.readings)
        rows.push_back(ReadingRow::fromPacked(packed.data()));
    return rows;
}

QString readingText(const ReadingRow& row) {
    const auto value = [](const std::optional<float>& v) {
        return v ? QString::number(double(*v), 'g', 9) : QStringLiteral("-");
    };
    return QStringLiteral("%1 %2 %3")
        .arg(row.hasDate() ? QDateTime::fromMSecsSinceEpoch(row.utcMsecs()).toString(Qt::ISODate)
                           : QStringLiteral("(no date)"))
        .arg(value(row.temperature()))
        .arg(value(row.humidity()));
}

// The date and the values.
bool sameReading(const ReadingRow& a, const ReadingRow& b) {
    return a.hasDate() == b.hasDate() && (!a.hasDate() || a.utcMsecs() == b.utcMsecs()) &&
           a.temperature() == b.temperature() && a.humidity() == b.humidity();
}

// Empty when `got` is the beginning of `expected` (all of it when `whole`); else the first
// difference.
QString differenceFrom(const ReadingStore& got, const std::vector<ReadingRow>& expected,
                       bool whole) {
    if (got.size() > expected.size())
        return QStringLiteral("%1 readings, the logger holds %2")
            .arg(got.size())
            .arg(expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (!sameReading(got[i], expected[i]))
            return QStringLiteral("reading %1 is %2, the logger holds %3")
                .arg(i)
                .arg(readingText(got[i]), readingText(expected[i]));
    }
    if (whole && got.size() != expected.size())
        return QStringLiteral("%1 readings of %2").arg(got.size()).arg(expected.size());
    return {};
}

enum class Outcome { Exact, Told, Wrong, Silent, Hung };

QString outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Exact:
            return QStringLiteral("exact");
        case Outcome::Told:
            return QStringLiteral("incomplete-and-told");
        case Outcome::Wrong:
            return QStringLiteral("wrong");
        case Outcome::Silent:
            return QStringLiteral("silent");
        case Outcome::Hung:
            return QStringLiteral("hung");
    }
    return {};
}

struct RunResult {
    Outcome outcome = Outcome::Hung;
    QString why;  // what the user ended with
    InOrderUsbLogger::Census census;
};

}  // namespace

class UsbReadWindowPropertyTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private slots:
    void initTestCase() {
        QSettings().remove("fda");
        QVERIFY(Database::sharedInstance().open(dir_.filePath("reads.db")));
        LoggerModels::registerAll();
        opener_ = UsbDevice::transportOpener();
        timing_ = UsbDevice::defaultTiming();
        ViewController::setDefaultConnectDelay(5ms);
        DeviceTabViewController::setDefaultReadDelay(5ms);
        // The protocol's own pauses and time limits: on made-up time they cost no real time. The
        // firmware pauses sleep on the real clock and play no part in a read.
        UsbTiming timing = UsbTiming::standard();
        timing.firmwareAnnouncePause = UsbTiming::microseconds{0};
        timing.firmwareBlockPause = UsbTiming::microseconds{0};
        timing.firmwareBlockPauseWexa = UsbTiming::microseconds{0};
        timing.firmwareRetryPause1 = UsbTiming::microseconds{0};
        timing.firmwareRetryPause2 = UsbTiming::microseconds{0};
        timing.firmwareRetryPause3 = UsbTiming::microseconds{0};
        UsbDevice::setDefaultTiming(timing);
        UsbDevice::setTransportOpener(
            [this](const std::string& path) -> std::unique_ptr<HidTransport> {
                std::lock_guard lock(mutex_);
                if (!logger_ || path != currentPath_) return nullptr;
                return logger_->connect();
            });
        ViewControllerHelper::setAlertPresenter(
            [this](const ViewControllerHelper::AlertRequest& request,
                   ViewControllerHelper::CompletionHandler respond) {
                alerts_ << request.title + QStringLiteral(": ") + request.message;
                if (respond) respond(ViewControllerHelper::FirstButtonReturn);
            });

        monitor_ =
            std::make_unique<DeviceMonitor>(std::vector<std::unique_ptr<DeviceEventSource>>{});
        window_ = std::make_unique<MainWindow>();
        window_->show();
        window_->viewController()->startMonitor(*monitor_,
                                                {{kModelVid, kModelPid, QStringLiteral("hid")}});
    }

    void cleanupTestCase() {
        window_.reset();
        monitor_.reset();
        UsbDevice::setTransportOpener(opener_);
        UsbDevice::setDefaultTiming(timing_);
        ViewControllerHelper::setAlertPresenter({});
        QVERIFY(Database::sharedInstance().close(test_wait::kHang));
    }

    // Each trouble, on loggers of each header style it concerns, a few seeds each: the user
    // ends with the logger's tab and its read saved exactly, or is told the read is incomplete.
    // The trouble must have reached the program, or the case proves nothing.
    void readEndsExactOrTold_data() {
        QTest::addColumn<Trouble>("trouble");
        QTest::addColumn<HeaderStyle>("style");
        QTest::newRow("zero-header logger, zeroed copy of record chunk 40 0.3 s after it")
            << Trouble::ZeroedCopy << HeaderStyle::Zero;
        QTest::newRow("echoing logger, zeroed copy of record chunk 40 0.3 s after it")
            << Trouble::ZeroedCopy << HeaderStyle::FullEcho;
        QTest::newRow("command-only logger, zeroed copy of chunk 40, chunk 50 lost")
            << Trouble::ZeroedCopyThenLost << HeaderStyle::CommandOnly;
        QTest::newRow("zero-header logger, zeroed copy of chunk 40, chunk 50 lost")
            << Trouble::ZeroedCopyThenLost << HeaderStyle::Zero;
        for (HeaderStyle style : usbinorder::allHeaderStyles()) {
            const QByteArray name = usbinorder::headerStyleName(style);
            QTest::newRow((name + " logger, every report sent twice").constData())
                << Trouble::Doubled << style;
            QTest::newRow((name + " logger, record chunk 40 lost").constData())
                << Trouble::Lost << style;
        }
    }

    void readEndsExactOrTold() {
        QFETCH(Trouble, trouble);
        QFETCH(HeaderStyle, style);
        QStringList outcomes;
        for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
            const LoggerPlan plan = planFor(trouble, style, seed);
            const LoggerContent content =
                usbinorder::makeContent(seed * 7919 + 11, readingCountFor(seed));
            const auto logger = std::make_shared<InOrderUsbLogger>(plan, content);
            const RunResult result = run(logger, content);
            const QString told = QStringLiteral("seed %1, %2 readings, %3: %4: %5")
                                     .arg(seed)
                                     .arg(content.readings.size())
                                     .arg(QString::fromStdString(plan.describe()),
                                          outcomeName(result.outcome), result.why);
            QVERIFY2(result.outcome == Outcome::Exact || result.outcome == Outcome::Told,
                     qPrintable(told));
            QVERIFY2(!result.census.runaway, qPrintable(told));
            // Every scripted fault hit a request and its report reached the program (a lost
            // reply: the program read the line after it was due).
            for (std::size_t i = 0; i < plan.scripted.size(); ++i) {
                const ScriptedFault& aimed = plan.scripted[i];
                const bool reached = std::any_of(
                    result.census.faults.begin(), result.census.faults.end(),
                    [&](const InOrderUsbLogger::FaultEvent& e) {
                        return e.kind == aimed.kind && e.command == aimed.command && e.received;
                    });
                QVERIFY2(reached, qPrintable(QStringLiteral("scripted %1 never reached the "
                                                            "program -- ")
                                                 .arg(usbinorder::faultName(aimed.kind)) +
                                             told));
            }
            outcomes << QStringLiteral("seed %1 %2").arg(seed).arg(outcomeName(result.outcome));
        }
        qInfo().noquote() << outcomes.join(QStringLiteral(", "));
    }

  private:
    // Plugs the logger in, waits until the window has ended its read, judges what the user ends
    // with, and leaves the window as it was: no tab, no device, no saved read.
    RunResult run(const std::shared_ptr<InOrderUsbLogger>& logger, const LoggerContent& content) {
        RunResult result;
        ViewController* vc = window_->viewController();
        const QString path = QStringLiteral("/dev/hidraw-inorder%1").arg(++paths_);
        {
            std::lock_guard lock(mutex_);
            currentPath_ = path.toStdString();
            logger_ = logger;
        }
        alerts_.clear();

        QObject context;
        bool handled = false;
        bool readEnded = false;
        QStringList readFailures;
        QPointer<DeviceTabViewController> tab;
        connect(vc, &ViewController::deviceHandled, &context, [&](int index) {
            handled = true;
            if (index < 0) return;
            tab = qobject_cast<DeviceTabViewController*>(vc->widget(index));
            if (!tab) return;
            connect(tab, &DeviceTabViewController::readFinished, &context,
                    [&] { readEnded = true; });
            connect(tab, &DeviceTabViewController::readFailed, &context,
                    [&](const QString& message) {
                        readFailures << message;
                        readEnded = true;
                    });
        });

        DeviceArrival arrival;
        arrival.kind = DeviceEventKind::Hid;
        arrival.vid = kModelVid;
        arrival.pid = kModelPid;
        arrival.locationID = 0x01100000u + static_cast<uint32_t>(paths_);
        arrival.path = path.toLocal8Bit();
        arrival.syspath = path;
        monitor_->injectedSource().arrive(arrival);

        int passwordsTyped = 0;
        const auto ended = [&] {
            // The logger asks for its password: the user types the one the logger holds.
            if (tab && tab->passwordPrompt() && tab->passwordPrompt()->isVisible() &&
                passwordsTyped < 3) {
                ++passwordsTyped;
                tab->passwordPrompt()->passInput()->setText(
                    tab->firstDevice()->config()->Password.value_or(QString()));
                tab->passwordPrompt()->doOK();
            }
            if (!handled || (tab && (!readEnded || tab->isReading()))) return false;
            return !LoggerJobs::busy();
        };
        if (!QTest::qWaitFor(ended, test_wait::kHangMs)) {
            result.outcome = Outcome::Hung;
            result.why =
                QStringLiteral(
                    "the window did not end the read (handled %1, tab %2, "
                    "reading %3, password prompt %4, %5 requests)")
                    .arg(handled)
                    .arg(bool(tab))
                    .arg(tab && tab->isReading())
                    .arg(tab && tab->passwordPrompt() && tab->passwordPrompt()->isVisible())
                    .arg(logger->census().requests);
            result.census = logger->census();
            return result;
        }
        // Whatever the end queued for the window (notices, the toolbar) is shown, and the read
        // handed over for saving is saved.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        Database::sharedInstance().flush(test_wait::kHang);

        judge(result, content, path, tab.data(), readFailures);
        result.census = logger->census();

        if (tab) {
            const int at = vc->indexOf(tab);
            tab->close();
            vc->removeTab(at);
            tab->deleteLater();
        }
        monitor_->injectedSource().remove(path);
        for (QMessageBox* box : window_->findChildren<QMessageBox*>()) box->deleteLater();
        for (const DeviceLog& row : Database::sharedInstance().fetchAll<DeviceLog>())
            Database::sharedInstance().remove<DeviceLog>(row.rowId);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Database::sharedInstance().flush(test_wait::kHang);
        {
            std::lock_guard lock(mutex_);
            currentPath_.clear();
            logger_.reset();
        }
        return result;
    }

    void judge(RunResult& result, const LoggerContent& content, const QString& path,
               DeviceTabViewController* tab, const QStringList& readFailures) {
        const std::vector<ReadingRow> expected = expectedReadings(content);
        QStringList wrong;
        QStringList ended;
        bool marked = false;

        // Saved reads: a complete one must be the logger's readings exactly, with its count; an
        // incomplete one says so and holds an exact beginning.
        int savedComplete = 0;
        const QList<DeviceLog> rows = Database::sharedInstance().fetchAll<DeviceLog>();
        for (const DeviceLog& row : rows) {
            const std::shared_ptr<Device> saved = Device::unarchive(row.data);
            if (!saved) {
                wrong << QStringLiteral("a saved read does not decode");
                continue;
            }
            const ReadingStorePtr readings = saved->readings();
            const QString incomplete = saved->readIncompleteText();
            if (incomplete.isEmpty()) {
                ++savedComplete;
                const QString diff = differenceFrom(*readings, expected, true);
                if (!diff.isEmpty()) wrong << QStringLiteral("saved as complete, but ") + diff;
                if (saved->statistics()->RecordCount != std::optional<int>(int(expected.size())))
                    wrong << QStringLiteral("saved record count %1, the logger holds %2")
                                 .arg(saved->statistics()->RecordCount.value_or(-1))
                                 .arg(expected.size());
                if (row.recordCount != int(expected.size()))
                    wrong << QStringLiteral("saved row counts %1 readings").arg(row.recordCount);
            } else {
                marked = true;
                const QString diff = differenceFrom(*readings, expected, false);
                if (!diff.isEmpty())
                    wrong << QStringLiteral("saved incomplete read (%1): %2").arg(incomplete, diff);
            }
            ended << QStringLiteral("saved read of %1 readings%2")
                         .arg(readings->size())
                         .arg(incomplete.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" marked \"%1\"").arg(incomplete));
        }

        bool tabComplete = false;
        if (tab) {
            const std::shared_ptr<Device> device = tab->firstDevice();
            const ReadingStorePtr kept = device ? device->readings() : nullptr;
            const int at = window_->viewController()->indexOf(tab);
            const QString incomplete = tab->readIncompleteText();
            marked = marked || !incomplete.isEmpty();
            ended << QStringLiteral("tab \"%1\" keeping %2 readings%3")
                         .arg(window_->viewController()->tabText(at))
                         .arg(kept ? kept->size() : 0)
                         .arg(incomplete.isEmpty() ? QString()
                                                   : QStringLiteral(" (%1)").arg(incomplete));
            if (kept) {
                const QString diff = differenceFrom(*kept, expected, false);
                if (!diff.isEmpty()) wrong << QStringLiteral("the tab keeps ") + diff;
                tabComplete = diff.isEmpty() && kept->size() == expected.size() &&
                              incomplete.isEmpty() && device->readFailure() == std::nullopt;
            }
        } else {
            ended << QStringLiteral("no tab");
        }

        // Notices: alerts, message boxes over the window, a read the tab says has failed.
        QStringList notices = alerts_;
        for (QMessageBox* box : window_->findChildren<QMessageBox*>())
            if (box->isVisible())
                notices << box->text() + QStringLiteral(": ") + box->informativeText();
        for (const QString& failure : readFailures)
            notices << QStringLiteral("read failed: ") + failure;
        for (const QString& notice : notices) ended << QStringLiteral("notice \"%1\"").arg(notice);
        if (notices.isEmpty()) ended << QStringLiteral("no notice");
        result.why = ended.join(QStringLiteral("; "));

        const bool complete = tabComplete && savedComplete == 1 && rows.size() == 1;
        const bool told = !notices.isEmpty() || marked;
        if (!wrong.isEmpty()) {
            result.outcome = Outcome::Wrong;
            result.why = wrong.join(QStringLiteral("; ")) + QStringLiteral(" -- ") + result.why;
        } else if (complete && !told) {
            result.outcome = Outcome::Exact;
        } else if (complete) {
            result.outcome = Outcome::Wrong;
            result.why =
                QStringLiteral("the read is complete, yet the user was told it failed -- ") +
                result.why;
        } else if (told) {
            result.outcome = Outcome::Told;
        } else {
            result.outcome = Outcome::Silent;
            result.why = QStringLiteral("at %1: ").arg(path) + result.why;
        }
    }

    QTemporaryDir dir_;
    HidTransportOpener opener_;
    UsbTiming timing_;
    std::unique_ptr<DeviceMonitor> monitor_;
    std::unique_ptr<MainWindow> window_;
    QStringList alerts_;
    int paths_ = 0;

    std::mutex mutex_;  // the window opens the path on whichever thread it reads from
    std::string currentPath_;
    std::shared_ptr<InOrderUsbLogger> logger_;
};

QTEST_MAIN(UsbReadWindowPropertyTest)
#include "UsbReadWindowProperty_qtest.moc"
