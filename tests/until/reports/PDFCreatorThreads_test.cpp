// The PDF report drawn by more than one thread: how many threads a report gets, and that the
// file they write together reads exactly like the one a single thread writes. Also run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "devices/ReadingStore.h"
#include "devices/usb/UsbDevice.h"
#include "until/reports/PDFCreator.h"

namespace pdf_threads_test {

class ThreadsUsbLogger : public UsbDevice {
  public:
    QString deviceName() const override { return QStringLiteral("Wexa477"); }
    bool hasHumidity() const override { return true; }
    int32_t deviceCapaticy() const override { return 200000; }
};

// A logger of `readings` readings a minute apart whose values cross both alarm limits, so the
// record pages print all three colours.
std::shared_ptr<ThreadsUsbLogger> longLogger(int readings) {
    auto logger = std::make_shared<ThreadsUsbLogger>();
    auto config = std::make_shared<DeviceConfig>();
    config->protolVer = 4;
    config->Serial = QStringLiteral("SN0001");
    config->TempUnits = 0;
    config->TempAlarmType = 1;
    config->TempAlarmHigh1 = 25.0f;
    config->TempAlarmLow1 = 5.0f;
    config->HumiAlarmHigh = 80.0f;
    config->HumiAlarmLow = 20.0f;
    logger->setConfig(config);
    logger->setStatistics(std::make_shared<DeviceStatistics>());
    const qint64 start = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    ReadingStore store;
    store.reserve(size_t(readings));
    for (int i = 0; i < readings; ++i) {
        ReadingRow row;
        row.setUtcMsecs(start + qint64(i) * 60'000);
        row.setTemperature(float(i % 400) / 10.0f);
        row.setHumidity(float(i % 1000) / 10.0f);
        store.push_back(row);
    }
    logger->setReadings(std::move(store));
    return logger;
}

QString textOf(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The writer draws on one thread; a count set by a caller is kept as far as the pages go.
TEST(PDFCreatorThreads, OneThreadUnlessACallerSetsMore) {
    const int m = PDFCreator::kMinPagesPerWorker;
    struct Case {
        int pages;
        int fixed;
        int threads;
    };
    const Case cases[] = {
        {100 * m, 0, 1}, {0, 0, 1},     {3 * m + 1, 3, 3}, {3 * m, 8, 3},
        {m, 4, 1},       {5 * m, 1, 1}, {2 * m, 2, 2},     {2 * m - 1, 2, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PDFCreator::drawingThreads(c.pages, c.fixed), c.threads)
            << c.pages << " pages, fixed " << c.fixed;
    }
}

// Two threads draw a run of record pages each; the joined file holds the same pages in the
// same order as the one a single thread draws, every page numbered for the whole file.
TEST(PDFCreatorThreads, TwoThreadsWriteTheSameReportAsOne) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils (pdftotext) not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int pages = 2 * PDFCreator::kMinPagesPerWorker + 1;
    const auto logger = longLogger((pages - 1) * PDFCreator::kReadingsPerPage + 5);
    const ReadingStorePtr list = logger->readings();
    const QDateTime exportTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC);
    const auto write = [&](int threads) {
        // The same name in a folder of each: the footers print it.
        const QString folder = dir.filePath(QString::number(threads));
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/report.pdf");
        PDFCreator creator;
        creator.setWorkerCount(threads);
        EXPECT_TRUE(creator.writeReport(file, *logger, QString(), *list, {}, {}, exportTime));
        return file;
    };
    // Both threads are really used: the count set is kept for a report of these pages.
    ASSERT_EQ(PDFCreator::drawingThreads(pages, 2), 2);
    const QString two = textOf(write(2));
    const QString one = textOf(write(1));
    ASSERT_FALSE(one.isEmpty());
    EXPECT_TRUE(one.contains(QStringLiteral("%1/%1").arg(pages + 1)));
    EXPECT_EQ(two.count(QLatin1Char('\f')), pages + 1);
    EXPECT_TRUE(two == one) << "the joined report reads differently";
}

}  // namespace pdf_threads_test
