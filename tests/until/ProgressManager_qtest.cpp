/*
 * Drives the progress sheet that one host window shows while several loggers read, with the
 * Simplified Chinese texts chosen before the application starts. The data-driven cases pin the
 * percentage level and the current/total label on their own; the window cases call show, progress
 * and hide per logger on one manager, then read the rows of its view controller, whether the sheet
 * is shown and its per-logger dictionary. Row counts can settle after a call returns, so they are
 * awaited with a retrying compare, and processEvents runs before labels are read.
 */
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QtTest>
#include <thread>

#include "devices/Device.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/ProgressManager.h"
#include "until/widgets/ProgressView.h"

namespace {
// A device with nothing but a name, which the manager shows as the row title.
class NamedLogger : public Device {
  public:
    explicit NamedLogger(QString name) : name_(std::move(name)) {}
    QString deviceName() const override { return name_; }

  private:
    QString name_;
};
}  // namespace

class ProgressManagerTest : public QObject {
    Q_OBJECT

  public:
    // Runs before the application object exists, so every label compared below is in the chosen
    // language.
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private slots:
    // The level is the truncated integer percentage: 1 of 3 gives 33 and 2 of 3 gives 66; a zero
    // total gives 0 even with 5 read, and 12 of 10 is held at 100. The 4000000000 row does not fit
    // a 32-bit int, and 1000000000 × 100 / 4000000000 = 25 only when the counts stay 64-bit.
    void levels_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("current");
        QTest::addColumn<int>("level");
        QTest::newRow("50 of 200") << qint64(200) << qint64(50) << 25;
        QTest::newRow("1 of 3 truncates") << qint64(3) << qint64(1) << 33;
        QTest::newRow("2 of 3 truncates") << qint64(3) << qint64(2) << 66;
        QTest::newRow("all") << qint64(7) << qint64(7) << 100;
        QTest::newRow("none yet") << qint64(10) << qint64(0) << 0;
        QTest::newRow("total 0") << qint64(0) << qint64(0) << 0;
        QTest::newRow("total 0, some read") << qint64(0) << qint64(5) << 0;
        QTest::newRow("more than expected") << qint64(10) << qint64(12) << 100;
        QTest::newRow("large counts") << qint64(4000000000LL) << qint64(1000000000LL) << 25;
    }
    void levels() {
        QFETCH(qint64, total);
        QFETCH(qint64, current);
        QFETCH(int, level);
        QCOMPARE(ProgressManagerViewController::progressLevel(total, current), level);
    }

    void countTextShowsCurrentThenTotal() {
        QCOMPARE(ProgressManagerViewController::progressText(200, 50),
                 QString::fromUtf8("正在读取数据：50/200"));
    }

    // Two loggers at once: one sheet, rows 100 apart, progress from another thread lands on the
    // right row, and the sheet closes only after both rows are gone.
    void twoLoggersShareOneSheet() {
        QMainWindow window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ProgressManager manager;
        manager.setHostWindow(&window);
        auto first = std::make_shared<NamedLogger>("Wexa477Q");
        auto second = std::make_shared<NamedLogger>("Nerin84Q");

        manager.show(first);
        manager.show(second);
        QVERIFY(manager.isSheetShown());
        // Reported from another thread; the later processEvents lets anything queued for the main
        // thread land before the rows are read.
        std::thread worker([&] { manager.progress(second, 200, 50); });
        worker.join();
        // A logger that was never shown has no row, so its report changes nothing and the count
        // stays 2.
        manager.progress(std::make_shared<NamedLogger>("stranger"), 10, 5);  // ignored
        QUILLMERE_TRY_COMPARE(manager.managerVC()->rows().size(), std::size_t(2));
        QCoreApplication::processEvents();

        const auto rows = manager.managerVC()->rows();
        QCOMPARE(rows[0]->titleLabel()->text(), QString("Wexa477Q"));
        // Row 0 never got a report: value 1 with 0/0 is the row's starting state, unlike the 0
        // that progressLevel gives for a zero total.
        QCOMPARE(rows[0]->progress()->value(), 1);
        QCOMPARE(rows[0]->progressLabel()->text(), QString::fromUtf8("正在读取数据：0/0"));
        // 50 of 200 gives level 25 and the label 50/200.
        QCOMPARE(rows[1]->progress()->value(), 25);
        QCOMPARE(rows[1]->progressLabel()->text(), QString::fromUtf8("正在读取数据：50/200"));
        QCOMPARE(rows[1]->geometry().y() - rows[0]->geometry().y(), 100);

        manager.hide(first);
        QVERIFY(manager.isSheetShown());
        QUILLMERE_TRY_COMPARE(manager.managerVC()->rows().size(), std::size_t(1));
        manager.hide(second);
        QVERIFY(!manager.isSheetShown());
        // After the last hide the manager keeps no entry for any logger.
        QVERIFY(manager.viewDict().empty());
    }

    // With a window-modal message box already open on the host window, the row is still added and
    // removed, but the sheet is not shown.
    void rowWithoutSheetWhenAnotherSheetIsAttached() {
        QMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* alert = new QMessageBox(QMessageBox::Information, "t", "m", QMessageBox::Ok, &window);
        alert->setWindowModality(Qt::WindowModal);
        alert->open();
        ProgressManager manager;
        manager.setHostWindow(&window);
        auto logger = std::make_shared<NamedLogger>("Wexa477Q");
        manager.show(logger);
        QVERIFY(!manager.isSheetShown());
        QUILLMERE_TRY_COMPARE(manager.managerVC()->rows().size(), std::size_t(1));
        manager.hide(logger);
        QUILLMERE_TRY_COMPARE(manager.managerVC()->rows().size(), std::size_t(0));
        delete alert;
    }
};

QTEST_MAIN(ProgressManagerTest)
#include "ProgressManager_qtest.moc"
