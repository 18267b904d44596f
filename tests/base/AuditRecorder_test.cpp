// Where the logger objects hand their audit entries: an entry with no writer to take it is an
// error the caller and the log both see, never dropped in silence.
#include "base/AuditRecorder.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The errors logged while the object lives.
class ErrorLog {
  public:
    ErrorLog() : previous_(qInstallMessageHandler(&ErrorLog::handle)) {
        std::lock_guard lock(mutex());
        linesStore().clear();
    }
    ~ErrorLog() { qInstallMessageHandler(previous_); }
    QStringList lines() const {
        std::lock_guard lock(mutex());
        return linesStore();
    }

  private:
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static QStringList& linesStore() {
        static QStringList list;
        return list;
    }
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtCriticalMsg) return;
        std::lock_guard lock(mutex());
        linesStore().append(message);
    }
    QtMessageHandler previous_;
};

// Puts the test program's own writer back whatever a test installed.
class AuditRecorderTest : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = AuditRecorder::setWriter({}); }
    void TearDown() override { AuditRecorder::setWriter(saved_); }

  private:
    AuditRecorder::Writer saved_;
};

struct Entry {
    int opttype;
    int type;
    QString detail;
    bool operator==(const Entry&) const = default;
};

}  // namespace

TEST_F(AuditRecorderTest, AnEntryWithoutAWriterIsAnErrorNotANoOp) {
    const ErrorLog errors;
    EXPECT_FALSE(AuditRecorder::record(5, 2, QStringLiteral("Nerin-8+读取数据")));
    const QStringList logged = errors.lines();
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().contains(QStringLiteral("Nerin-8+读取数据")))
        << logged.first().toStdString();

    // Once a writer is back, entries reach it unchanged and nothing more is logged.
    std::vector<Entry> written;
    EXPECT_FALSE(AuditRecorder::setWriter([&written](int opttype, int type, const QString& d) {
        written.push_back({opttype, type, d});
    }));
    EXPECT_TRUE(AuditRecorder::record(5, 2, QStringLiteral("第二条")));
    EXPECT_EQ(written, (std::vector<Entry>{{5, 2, QStringLiteral("第二条")}}));
    EXPECT_EQ(errors.lines().size(), 1);

    // Removing it returns the one it replaces, and entries are errors again.
    EXPECT_TRUE(AuditRecorder::setWriter({}));
    EXPECT_FALSE(AuditRecorder::record(1, 1, QStringLiteral("第三条")));
    EXPECT_EQ(errors.lines().size(), 2);
    EXPECT_EQ(written.size(), 1u);
}

// Loggers record from their download threads while the window installs and removes the writer:
// every entry either reaches a writer or is reported as not recorded, none is lost between.
TEST_F(AuditRecorderTest, EveryEntryIsWrittenOrReportedWhileTheWriterChanges) {
    const ErrorLog errors;
    std::atomic<int> written{0};
    const AuditRecorder::Writer writer = [&written](int, int, const QString&) { ++written; };
    constexpr int kThreads = 4;
    constexpr int kEntries = 500;
    std::atomic<int> refused{0};
    std::atomic<int> done{0};
    std::vector<std::thread> loggers;
    for (int t = 0; t < kThreads; ++t) {
        loggers.emplace_back([&] {
            for (int i = 0; i < kEntries; ++i) {
                if (!AuditRecorder::record(5, 2, QStringLiteral("entry"))) ++refused;
            }
            ++done;
        });
    }
    for (int i = 0; done.load() < kThreads; ++i) AuditRecorder::setWriter(i % 2 ? writer : nullptr);
    for (std::thread& logger : loggers) logger.join();

    EXPECT_EQ(written.load() + refused.load(), kThreads * kEntries);
    EXPECT_EQ(errors.lines().size(), refused.load());
}
