#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "SingleInstance.h"
#include "support/TestWait.h"

using namespace std::chrono_literals;

// One copy per session, each test in a runtime folder of its own.
class SingleInstanceTest : public QObject {
    Q_OBJECT
  private slots:
    void secondStartHandsOverToTheFirst() {
        QTemporaryDir runtime;
        auto first = std::make_unique<SingleInstance>(runtime.path());
        QVERIFY(first->start());
        QSignalSpy activated(first.get(), &SingleInstance::activationRequested);

        SingleInstance second(runtime.path());
        QVERIFY(!second.start());
        QVERIFY(activated.wait(test_wait::kHangMs));

        // Once the first has ended, the next start runs (its socket file is taken over).
        first.reset();
        SingleInstance third(runtime.path());
        QVERIFY(third.start());
    }

    void lockOfACrashedCopyIsTakenOver() {
        QTemporaryDir runtime;
        SingleInstance probe(runtime.path());
        QFile stale(probe.lockPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        // The form QLockFile writes, naming a process of this machine that does not run.
        stale.write(QByteArray("999999\n") + QCoreApplication::applicationName().toUtf8() + "\n" +
                    QSysInfo::machineHostName().toUtf8() + "\n");
        stale.close();
        QFile socketFile(probe.socketPath());
        QVERIFY(socketFile.open(QIODevice::WriteOnly));  // a leftover socket file
        socketFile.close();
        QVERIFY(probe.start(2s));
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstance_qtest.moc"
