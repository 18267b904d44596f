// The time filter sheet: its check of the range and its two answers.
#include <QApplication>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include "controller/common/tables/DataFilterDelegate.h"
#include "controller/common/tables/DataFilterViewController.h"
#include "support/SummaryTestLoggers.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

// Counts each answer of the sheet and keeps the last range passed to didFilter, so a test can
// check which answer came and with which dates.
struct RecordingDelegate : DataFilterDelegate {
    int filters = 0;
    int cancels = 0;
    QDateTime start, end;
    void didFilter(DataFilterViewController*, const QDateTime& s, const QDateTime& e) override {
        ++filters;
        start = s;
        end = e;
    }
    void didCancelFilter(DataFilterViewController*) override { ++cancels; }
};

}  // namespace

// `alerts` gathers every alert raised during one slot, as "title|message".
class DataFilterViewControllerTest : public QObject {
    Q_OBJECT

    QStringList alerts;

  private slots:
    // Runs before every slot. It clears the recorded alerts and installs a presenter that records
    // the alert and answers the first button at once, so no dialog waits for a user.
    void init() {
        alerts.clear();
        ViewControllerHelper::setAlertPresenter(
            [this](const ViewControllerHelper::AlertRequest& request,
                   ViewControllerHelper::CompletionHandler respond) {
                alerts << request.title + "|" + request.message;
                if (respond) respond(ViewControllerHelper::FirstButtonReturn);
            });
    }
    // The empty function removes the presenter again, so nothing records into this test object
    // after the slot ends.
    void cleanup() { ViewControllerHelper::setAlertPresenter({}); }

    // Each row gives the end as seconds after the start. One second before the start is refused.
    // An equal end is accepted, so a range of a single instant can be filtered.
    void acceptChecksTheOrderOfTheDates_data() {
        QTest::addColumn<int>("endAfterStartSeconds");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("start one second after end") << -1 << false;
        QTest::newRow("start equal to end") << 0 << true;
        QTest::newRow("start before end") << 3600 << true;
    }
    // The button is found by its object name. Either way the cancel count stays 0. An accepted
    // range reaches didFilter once with exactly the dates entered. A refused one raises one alert,
    // leaves the delegate untouched and keeps the dates.
    void acceptChecksTheOrderOfTheDates() {
        QFETCH(int, endAfterStartSeconds);
        QFETCH(bool, accepted);
        DataFilterViewController sheet;
        RecordingDelegate delegate;
        sheet.setDelegate(&delegate);
        const QDateTime start = summarytest::at(2026, 3, 1, 10);
        sheet.setStartDate(start);
        sheet.setEndDate(start.addSecs(endAfterStartSeconds));
        QTest::mouseClick(sheet.findChild<QPushButton*>("filterButton"), Qt::LeftButton);
        QCOMPARE(delegate.cancels, 0);
        if (accepted) {
            QCOMPARE(delegate.filters, 1);
            QCOMPARE(delegate.start, start);
            QCOMPARE(delegate.end, start.addSecs(endAfterStartSeconds));
            QVERIFY(alerts.isEmpty());
        } else {
            QCOMPARE(delegate.filters, 0);
            QCOMPARE(alerts, QStringList{"提示|起始时间要小于结束时间"});
            // The dates stay as they were.
            QCOMPARE(sheet.startDate(), start);
        }
    }

    // Cancel tells only didCancelFilter. Escape gives the same answer, and the sheet stays visible
    // because hiding it is left to the delegate.
    void cancelTellsTheDelegateOnly() {
        DataFilterViewController sheet;
        RecordingDelegate delegate;
        sheet.setDelegate(&delegate);
        QTest::mouseClick(sheet.findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        QCOMPARE(delegate.cancels, 1);
        QCOMPARE(delegate.filters, 0);
        QVERIFY(alerts.isEmpty());
        // Escape answers the same and the sheet still leaves the closing to the delegate.
        sheet.show();
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QCOMPARE(delegate.cancels, 2);
        QVERIFY(sheet.isVisible());
    }

    // The initial range runs from the earliest reading of any listed logger to the latest of any.
    // Here that is a's 08:00 to b's 10:02, across two loggers.
    void initialRangeCoversTheTabsReadings() {
        const QDateTime now = summarytest::at(2026, 6, 1, 0);
        auto a = summarytest::usbLogger();  // 2026-03-01 08:00 .. 08:20
        auto b = summarytest::comLogger();  // 2026-03-01 10:00 .. 10:02
        auto [start, end] = DataFilterViewController::initialRange({a, b}, now);
        QCOMPARE(start, summarytest::at(2026, 3, 1, 8));
        QCOMPARE(end, summarytest::at(2026, 3, 1, 10, 2));

        // Without readings: now and 1970, which the sheet refuses unchanged.
        a->clearRecordList();
        b->clearRecordList();
        // With no readings the start is `now` and the end is epoch 0 in UTC, an inverted range. A
        // null entry in the list is passed over without failing. doFilter then refuses the
        // unchanged dates with one alert and no didFilter.
        std::tie(start, end) = DataFilterViewController::initialRange({a, b, nullptr}, now);
        QCOMPARE(start, now);
        QCOMPARE(end, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
        DataFilterViewController sheet;
        RecordingDelegate delegate;
        sheet.setDelegate(&delegate);
        sheet.setStartDate(start);
        sheet.setEndDate(end);
        QCOMPARE(sheet.endDate(), end);
        sheet.doFilter();
        QCOMPARE(delegate.filters, 0);
        QCOMPARE(alerts.size(), 1);
    }

    // Also covers the calls without a delegate: doFilter and doCancel must return without calling
    // anything.
    void sheetIsTheFilterWindow() {
        DataFilterViewController sheet;
        QCOMPARE(sheet.objectName(), QString("FilterWindow"));
        QVERIFY(sheet.startTime()->displayFormat().endsWith("HH:mm:ss"));
        // Without a delegate nothing is told and nothing fails.
        sheet.doFilter();
        sheet.doCancel();
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUILLMERE_LANGUAGE", "zh-Hans");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    DataFilterViewControllerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DataFilterViewController_qtest.moc"
