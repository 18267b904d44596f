#include <QTabWidget>
#include <QtTest>

#include "MainWindow.h"

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startsWithNoLoggerTabs() {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.tabView()->count(), 0);
        QCOMPARE(window.objectName(), QString("MainWindow"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindow_qtest.moc"
