#include <QApplication>
#include <QMainWindow>
#include <QProgressDialog>
#include <QtTest>

#include "until/widgets/TransientWindowFocus.h"

namespace {
// Waits end on what they wait for; the deadline only turns a hang into a failure.
constexpr int kHangMs = 60000;
}  // namespace

// What the keyboard does under a window manager is seen by the desktop scenarios
// (tests/desktop), on the real program; here only which window a hidden one belonged to.
class TransientWindowFocusTest : public QObject {
    Q_OBJECT
  private slots:
    // The window a hidden window belonged to: its parent's window; a window without a parent
    // falls back on the main window shown.
    void ownerOfAHiddenWindow() {
        QMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kHangMs));
        QProgressDialog child(&window);
        child.show();
        child.hide();
        QCOMPARE(TransientWindowFocus::ownerOf(child.windowHandle()), &window);
        QWidget orphan;
        orphan.show();
        orphan.hide();
        QCOMPARE(TransientWindowFocus::ownerOf(orphan.windowHandle()), &window);
        window.hide();
        QCOMPARE(TransientWindowFocus::ownerOf(orphan.windowHandle()), nullptr);
    }
};

QTEST_MAIN(TransientWindowFocusTest)
#include "TransientWindowFocus_qtest.moc"
