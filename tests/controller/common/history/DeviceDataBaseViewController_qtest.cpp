// The data-view base: loading on first show, the notification helper, the appearance hook.
#include <QApplication>
#include <QPalette>
#include <QStandardPaths>
#include <QTest>
#include <thread>

#include "base/NotificationCenter.h"
#include "controller/common/history/DeviceDataBaseViewController.h"
#include "support/SummaryTestLoggers.h"
#include "support/TestWait.h"

namespace {

// A view that records what happened to it and builds only once loaded, as the sheets do.
class ProbeView : public DeviceDataBaseViewController {
  public:
    // Counters the tests read back: loads counts viewDidLoad calls, and builds counts only those
    // setupView calls that found a loaded view and a first device.
    int loads = 0;
    int builds = 0;
    int appearances = 0;
    int notifications = 0;
    // The thread the last notification callback ran on, compared with the main thread once a
    // worker's post has been delivered.
    QThread* notifiedOn = nullptr;
    // Kept as a member so the registration lasts as long as the probe; the last notification test
    // relies on the view's destruction leaving no observer behind.
    NotificationObserver observer;

    // Builds only when the view is loaded and a device is present, so a call made before the first
    // show counts nothing.
    void setupView() override {
        if (isViewLoaded() && firstDevice()) ++builds;
    }
    void listen(const QString& name) {
        observer = observeNotification(name, [this](const Notification&) {
            ++notifications;
            notifiedOn = QThread::currentThread();
        });
    }

  protected:
    // The base runs first, then the count, then setupView, so a device list handed over before
    // show is built exactly once, on the first load.
    void viewDidLoad() override {
        DeviceDataBaseViewController::viewDidLoad();
        ++loads;
        setupView();
    }
    void appearanceChanged() override { ++appearances; }
};

// Set application-wide to provoke an appearance change; the test counts hook calls and never looks
// at these colours.
QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::Text, Qt::white);
    return p;
}

}  // namespace

class DeviceDataBaseViewControllerTest : public QObject {
    Q_OBJECT

  private slots:
    // A list set before show builds nothing until the first show, which loads and builds once;
    // hiding, showing again or loadViewIfNeeded must not repeat either step.
    void loggersHandedOverBeforeShowBuildOnFirstShow() {
        ProbeView view;
        view.setDeviceList({summarytest::usbLogger()});
        // Called by hand while unloaded to show that it does nothing before the view exists.
        view.setupView();
        QVERIFY(!view.isViewLoaded());
        QCOMPARE(view.builds, 0);

        view.show();
        QVERIFY(view.isViewLoaded());
        QCOMPARE(view.loads, 1);
        QCOMPARE(view.builds, 1);

        // Showing again or asking again does not load a second time.
        view.hide();
        view.show();
        view.loadViewIfNeeded();
        QCOMPARE(view.loads, 1);
        QCOMPARE(view.builds, 1);
    }

    // A plain base controller with no overrides: none of its hooks may clear or reorder the list
    // it was given.
    void baseHooksLeaveTheListAlone() {
        DeviceDataBaseViewController view;
        QVERIFY(view.deviceList().empty());
        QVERIFY(!view.firstDevice());
        const auto logger = summarytest::usbLogger();
        view.setDeviceList({logger, summarytest::comLogger()});
        view.filterData(std::nullopt, QDateTime::currentDateTimeUtc());
        view.cancelFilter(false);
        view.closeView();
        view.setupView();
        QCOMPARE(view.deviceList().size(), size_t(2));
        // firstDevice is the list's front element, the logger passed first.
        QCOMPARE(view.firstDevice(), std::shared_ptr<Device>(logger));
    }

    // A post on the main thread calls the view at once, a post from another thread is queued to
    // the view's thread, and a queued call for a destroyed view is dropped.
    void notificationsReachTheViewOnItsOwnThread() {
        const QString name = QStringLiteral("views_test_notification");
        auto view = std::make_unique<ProbeView>();
        view->listen(name);
        NotificationCenter::defaultCenter().post(name);
        QCOMPARE(view->notifications, 1);  // posted on the main thread: at once

        std::thread worker([&] { NotificationCenter::defaultCenter().post(name); });
        worker.join();
        // The worker has finished, but this thread has not run its events yet, so the queued call
        // is still pending.
        QCOMPARE(view->notifications, 1);  // queued
        QUILLMERE_TRY_COMPARE(view->notifications, 2);
        // The queued call ran on the main thread, not on the worker that posted it.
        QCOMPARE(view->notifiedOn, QThread::currentThread());

        // A queued call for a view that has gone is dropped.
        std::thread late([&] { NotificationCenter::defaultCenter().post(name); });
        late.join();
        // The view is destroyed while a queued delivery is still pending, so processEvents must
        // drop that call without touching the freed probe.
        view.reset();
        QCoreApplication::processEvents();
        NotificationCenter::defaultCenter().post(name);  // no observer left
    }

    void appearanceChangesReachLoadedViewsOnly() {
        // Saved and restored at the end so later tests start with the usual palette.
        const QPalette original = QApplication::palette();
        ProbeView unloaded;
        ProbeView loaded;
        loaded.loadViewIfNeeded();
        QApplication::setPalette(darkPalette());
        QCoreApplication::processEvents();
        // At least once rather than exactly once, so several change events from the one palette
        // switch still pass; the unloaded view gets none.
        QVERIFY(loaded.appearances >= 1);
        QCOMPARE(unloaded.appearances, 0);
        QApplication::setPalette(original);
    }
};

int main(int argc, char** argv) {
    // Uses the offscreen platform unless the caller chose one, so the test runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUILLMERE_LANGUAGE", "zh-Hans");
    // Test mode points standard paths at test locations, away from the user's real data.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    DeviceDataBaseViewControllerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DeviceDataBaseViewController_qtest.moc"
