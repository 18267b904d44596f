/*
 * Tests ReadExport::importQvnd from both sides. One test archives a logger with a set serial and
 * identifier and expects the import to give back the same model with the serial kept and a fresh,
 * non-empty identifier. The other builds files that must be refused and expects a null result plus
 * a logged warning naming both the path and the reason. WarningLog collects Qt warnings for as
 * long as it exists.
 */
#include "controller/common/export/ReadExport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include "base/KeyedArchiver.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/usb/UsbModels.h"
#include "support/ChartTestDevice.h"

namespace {

// The warnings logged while the object lives.
class WarningLog {
  public:
    // The list is static because a Qt message handler is a plain function with no object to reach.
    // Clearing it here makes each instance start empty.
    WarningLog() : previous_(qInstallMessageHandler(&WarningLog::handle)) { lines().clear(); }
    ~WarningLog() { qInstallMessageHandler(previous_); }
    QString text() const { return lines().join('\n'); }

  private:
    static QStringList& lines() {
        static QStringList list;
        return list;
    }
    // Only warnings are kept, and no message is passed on to the previous handler.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg) lines().append(message);
    }
    QtMessageHandler previous_;
};

// EXPECT rather than ASSERT lets the helper return a value. If the open fails, the path is still
// returned.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

TEST(ReadExportImport, OpensAnArchivedLoggerAsItsModelWithANewIdentifier) {
    QTemporaryDir dir;
    Wexa477XJ logger;
    logger.updateConfig([](DeviceConfig& c) { c.Serial = QStringLiteral("A123"); });
    logger.setIdentifier(QStringLiteral("OLD"));
    const auto device = ReadExport::importQvnd(write(dir, "a.qvnd", logger.archivedData()));
    ASSERT_TRUE(device);
    EXPECT_TRUE(std::dynamic_pointer_cast<Wexa477XJ>(device));
    EXPECT_EQ(device->config()->Serial, QStringLiteral("A123"));
    EXPECT_FALSE(device->identifier().isEmpty());
    EXPECT_NE(device->identifier(), QStringLiteral("OLD"));
}

// A refused file opens nothing, never hangs on a FIFO nor reads /dev/zero without end, and the
// reason is logged for whoever looks into it.
TEST(ReadExportImport, RefusesWhatIsNoArchiveAndLogsWhy) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo.qvnd");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath("zero.qvnd");
    // A symlink gives a .qvnd name whose target is a character device.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {fifo, "a FIFO"},
        {zero, "a character device"},
        {write(dir, "text.qvnd", "not an archive"), "not a binary property list"},
        // A keyed archive whose root is a reading, not a logger.
        {write(dir, "reading.qvnd",
               KeyedArchiver::archivedDataWithRootObject(*chart_fixture::readings({1.0}).front())),
         "unexpected root class"},
    };
    for (const auto& c : cases) {
        // A fresh log for each case keeps one case's warning from satisfying the next.
        WarningLog log;
        EXPECT_FALSE(ReadExport::importQvnd(c.path)) << c.reason;
        EXPECT_TRUE(log.text().contains(c.path)) << log.text().toStdString();
        EXPECT_TRUE(log.text().contains(c.reason)) << log.text().toStdString();
    }
}

}  // namespace
