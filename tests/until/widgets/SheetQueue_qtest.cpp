#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QtTest>

#include "support/TestWait.h"
#include "until/widgets/SheetQueue.h"
#include "until/widgets/TransientWindowFocus.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
constexpr int kHangMs = 60000;

QStringList shownTexts(const QWidget& window) {
    QStringList texts;
    for (const QMessageBox* box : window.findChildren<QMessageBox*>())
        if (box->isVisible()) texts << box->informativeText();
    return texts;
}
}  // namespace

class SheetQueueTest : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() { TransientWindowFocus::setKeyboardProbe({}); }

    // Two messages over one dialog (a wrong password, then the limit it reached): the second
    // opens once the first has been answered, and has the keyboard then.
    void secondMessageWaitsForTheAnswerToTheFirst() {
        QDialog dialog;
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog, kHangMs));
        QList<int> answers;
        ViewControllerHelper::showAlert(&dialog, "first", [&answers](int r) { answers << r; });
        ViewControllerHelper::showAlert(&dialog, "second", [&answers](int r) { answers << r; });
        QUILLMERE_TRY_COMPARE(shownTexts(dialog), QStringList{"first"});
        QPointer<QMessageBox> first = dialog.findChildren<QMessageBox*>().first();
        QUILLMERE_TRY_VERIFY(QApplication::activeWindow() == first);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QUILLMERE_TRY_COMPARE(shownTexts(dialog), QStringList{"second"});
        QMessageBox* second = nullptr;
        for (QMessageBox* box : dialog.findChildren<QMessageBox*>())
            if (box->isVisible()) second = box;
        QUILLMERE_TRY_VERIFY(QApplication::activeWindow() == second);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QUILLMERE_TRY_COMPARE(answers, (QList<int>{1000, 1000}));
        QUILLMERE_TRY_VERIFY(shownTexts(dialog).isEmpty());
    }

    // While another program has the keyboard a message waits (a modal window that shows asks
    // to be made active); it opens once the program has the keyboard again.
    void nothingOpensWhileAnotherProgramHasTheKeyboard() {
        auto holder = TransientWindowFocus::KeyboardHolder::OtherProgram;
        TransientWindowFocus::setKeyboardProbe([&holder] { return holder; });
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kHangMs));
        QWidget elsewhere;  // has the toolkit's focus until the user comes back to the window
        elsewhere.show();
        elsewhere.activateWindow();
        QUILLMERE_TRY_VERIFY(QApplication::activeWindow() == &elsewhere);
        ViewControllerHelper::showNotice(&window, "readNotice:A", "Read data", "A failed");
        bool asked = false;
        SheetQueue::whenFree(&window, &window, [&asked] { asked = true; });
        // Whatever was queued has run once a call posted after it has.
        bool drained = false;
        QTimer::singleShot(0, &window, [&drained] { drained = true; });
        QUILLMERE_TRY_VERIFY(drained);
        QVERIFY(shownTexts(window).isEmpty());
        QVERIFY(!asked);

        holder = TransientWindowFocus::KeyboardHolder::Program;
        window.activateWindow();
        QUILLMERE_TRY_COMPARE(shownTexts(window), QStringList{"A failed"});
        // The notice asks first; the other request waits for its answer.
        QVERIFY(!asked);
        QTest::keyClick(window.findChild<QMessageBox*>("readNotice:A"), Qt::Key_Return);
        QUILLMERE_TRY_VERIFY(asked);
    }
};

QTEST_MAIN(SheetQueueTest)
#include "SheetQueue_qtest.moc"
