#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include "support/TestWait.h"
#include "until/widgets/GraceSheet.h"
#include "until/widgets/TransientWindowFocus.h"

namespace {
constexpr int kHangMs = 60000;
// Longer than any test runs: the sheet's grace never ends within it.
constexpr int kNeverMs = 24 * 60 * 60 * 1000;

// A main window with a text field that has the keyboard: keys typed through the window system
// land in the field unless a modal window blocks the window.
struct Host {
    QMainWindow window;
    QLineEdit* field = new QLineEdit(&window);
    Host() {
        window.setCentralWidget(field);
        window.show();
        field->setFocus();
    }
    bool takesKeys() {
        field->clear();
        QTest::keyClick(window.windowHandle(), Qt::Key_X);
        QCoreApplication::processEvents();
        return field->text() == QLatin1String("x");
    }
};

bool mapped(const QDialog& dialog) {
    return dialog.windowHandle() && dialog.windowHandle()->isVisible();
}
}  // namespace

class GraceSheetTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { TransientWindowFocus::setKeyboardProbe({}); }

    // An operation shorter than the grace: the main window takes no keys while it runs, and the
    // sheet never goes on screen; once it ends the window takes keys again.
    void shortOperationBlocksWithoutShowing() {
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window, kHangMs));
        QVERIFY(host.takesKeys());
        auto* dialog = new QDialog(&host.window);
        auto* sheet = new GraceSheet(dialog, kNeverMs);
        QSignalSpy closed(sheet, &GraceSheet::closed);
        sheet->open();
        QVERIFY(sheet->isOpen());
        QVERIFY(!host.takesKeys());
        QVERIFY(!sheet->isOnScreen());
        QVERIFY(!mapped(*dialog));
        sheet->close();
        QCOMPARE(closed.size(), 1);
        QVERIFY(!sheet->isOpen());
        QVERIFY(!mapped(*dialog));
        QVERIFY(host.takesKeys());
    }

    // An operation that outlasts the grace: the sheet goes on screen, still blocking, and is off
    // the screen once the operation ends. Opened again, it starts over off the screen.
    void longOperationShowsAndLeaves() {
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window, kHangMs));
        auto* dialog = new QDialog(&host.window);
        auto* sheet = new GraceSheet(dialog, 0);
        QSignalSpy closed(sheet, &GraceSheet::closed);
        sheet->open();
        QUILLMERE_TRY_VERIFY(sheet->isOnScreen() && mapped(*dialog));
        QVERIFY(!host.takesKeys());
        sheet->close();
        QUILLMERE_TRY_COMPARE(closed.size(), 1);
        QVERIFY(!dialog->isVisible());
        QVERIFY(!mapped(*dialog));
        QVERIFY(host.takesKeys());

        // A close that comes the moment the sheet went on screen leaves it off the screen too.
        sheet->open();
        QVERIFY(!mapped(*dialog));
        QUILLMERE_TRY_VERIFY(sheet->isOnScreen());
        sheet->close();
        QUILLMERE_TRY_COMPARE(closed.size(), 2);
        QVERIFY(!mapped(*dialog));
        QVERIFY(host.takesKeys());
    }

    // While another program has the keyboard the sheet stays off the screen (showing a modal
    // window asks for the keyboard); it goes on screen once the program has the keyboard again.
    void heldBackWhileAnotherProgramHasTheKeyboard() {
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window, kHangMs));
        auto holder = TransientWindowFocus::KeyboardHolder::OtherProgram;
        TransientWindowFocus::setKeyboardProbe([&holder] { return holder; });
        auto* dialog = new QDialog(&host.window);
        auto* sheet = new GraceSheet(dialog, 0);
        sheet->open();
        // The grace has passed once a call posted after its end has run.
        bool graceOver = false;
        QTimer::singleShot(0, &host.window, [&graceOver] { graceOver = true; });
        QUILLMERE_TRY_VERIFY(graceOver);
        QVERIFY(sheet->isOpen());
        QVERIFY(!sheet->isOnScreen());
        QVERIFY(!mapped(*dialog));

        // The user comes back to the program: one of its windows has the keyboard again.
        holder = TransientWindowFocus::KeyboardHolder::Program;
        QWidget back;
        back.show();
        QUILLMERE_TRY_VERIFY(sheet->isOnScreen() && mapped(*dialog));
        sheet->close();
        QUILLMERE_TRY_VERIFY(!dialog->isVisible());
        TransientWindowFocus::setKeyboardProbe({});
    }
};

QTEST_MAIN(GraceSheetTest)
#include "GraceSheet_qtest.moc"
