#include <QApplication>
#include <QMainWindow>
#include <QProgressDialog>
#include <QtTest>

#include "support/TestWait.h"
#include "until/widgets/TransientWindowFocus.h"

namespace {
// Waits end on what they wait for; the deadline only turns a hang into a failure.
constexpr int kHangMs = 60000;

using Holder = TransientWindowFocus::KeyboardHolder;

// Says who has the keyboard for the length of a test.
class HolderGuard {
  public:
    explicit HolderGuard(Holder holder) : holder_(holder) {
        TransientWindowFocus::setKeyboardProbe([this] { return holder_; });
    }
    ~HolderGuard() { TransientWindowFocus::setKeyboardProbe({}); }
    HolderGuard(const HolderGuard&) = delete;
    HolderGuard& operator=(const HolderGuard&) = delete;
    void set(Holder holder) { holder_ = holder; }

  private:
    Holder holder_;
};

// A window standing in for the one that has the keyboard instead of the owner.
void activate(QWidget& window) {
    window.activateWindow();
    QUILLMERE_TRY_VERIFY(QApplication::activeWindow() == &window);
}
}  // namespace

// What the keyboard does under a window manager is seen by the desktop scenarios
// (tests/desktop), on the real program; here the rules: which window a hidden one belonged to,
// and that the keyboard goes back only when it was the program's.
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

    // Handing the keyboard back activates the owner only when no other program has the
    // keyboard: from another program's window (the user went on working there) nothing is
    // taken, and a window the program shows and hides meanwhile does not take it either.
    void keyboardGoesBackOnlyWhenItWasTheProgramsOwn() {
        QMainWindow owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner, kHangMs));
        QWidget elsewhere;  // where the keyboard is instead
        elsewhere.show();
        QVERIFY(QTest::qWaitForWindowExposed(&elsewhere, kHangMs));
        QProgressDialog transient(&owner);
        transient.setWindowModality(Qt::WindowModal);
        TransientWindowFocus::watch(&transient);

        HolderGuard holder(Holder::OtherProgram);
        activate(elsewhere);
        TransientWindowFocus::handBack(&owner, nullptr);
        transient.show();
        activate(elsewhere);
        transient.hide();
        // Whatever handing back was queued has run once the owner's next posted call runs.
        bool drained = false;
        QMetaObject::invokeMethod(
            &owner, [&drained] { drained = true; }, Qt::QueuedConnection);
        QUILLMERE_TRY_VERIFY(drained);
        QCoreApplication::processEvents();
        QVERIFY(QApplication::activeWindow() != &owner);

        // The program's own keyboard goes back to the owner when the window it showed goes.
        holder.set(Holder::Program);
        transient.show();
        activate(elsewhere);
        transient.hide();
        QUILLMERE_TRY_VERIFY(QApplication::activeWindow() == &owner);
    }
};

QTEST_MAIN(TransientWindowFocusTest)
#include "TransientWindowFocus_qtest.moc"
