/*
 * Drives the password prompt under the Chinese UI language, with alerts recorded into alerts_
 * instead of shown, except where a test restores the real message box. The tests check the request
 * text, the alert on an empty field, that the typed text reaches the delegate as it is, and that
 * cancelling does not call the delegate. They also check that a prompt asked for while a message
 * box is open waits for the answer and then takes the keyboard. Prompts that end delete
 * themselves, so the tests watch them through QPointer.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "controller/common/tabs/PasswordViewcontroller.h"
#include "support/AlertRecording.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
// Collects every password handed over, in order; an empty list means the delegate was never
// called.
struct RecordingDelegate : PasswordInputDelegate {
    QStringList received;
    void didPasswordInput(const QString& password) override { received << password; }
};
}  // namespace

class PasswordViewcontrollerTest : public QObject {
    Q_OBJECT

  public:
    // QTEST_MAIN calls initMain() before the application object exists, so every test sees the
    // zh-Hans strings.
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private slots:
    // Runs before each test, so alerts from one test never show up in the next.
    void init() {
        alerts_.clear();
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
    }
    // An empty presenter brings back the real message box, as the last test relies on.
    void cleanup() { ViewControllerHelper::setAlertPresenter({}); }

    void requestTextFollowsFirstTime() {
        PasswordViewcontroller prompt;
        // The first request asks for the password; after setFirstTime(false) the label says the
        // password was wrong and asks again.
        QCOMPARE(prompt.label()->text(), QString::fromUtf8("请输入密码"));
        prompt.setFirstTime(false);
        QCOMPARE(prompt.label()->text(), QString::fromUtf8("您输入的密码有误,请重新输入"));
    }

    // Clicking OK with an empty field raises the request alert, calls no delegate and leaves the
    // prompt open.
    void emptyFieldAlertsAndStaysOpen() {
        QWidget parent;
        parent.show();
        auto* prompt = new PasswordViewcontroller(&parent);
        RecordingDelegate delegate;
        prompt->setDelegate(&delegate);
        prompt->beginSheet();
        QTest::mouseClick(prompt->okButton(), Qt::LeftButton);
        QCOMPARE(alerts_, QStringList{QString::fromUtf8("请输入密码")});
        QVERIFY(delegate.received.isEmpty());
        QVERIFY(prompt->isVisible());
    }

    void textIsHandedOverUnchanged() {
        QWidget parent;
        parent.show();
        QPointer<PasswordViewcontroller> prompt = new PasswordViewcontroller(&parent);
        RecordingDelegate delegate;
        prompt->setDelegate(&delegate);
        prompt->beginSheet();
        // Two spaces are not treated as empty: no alert is raised, and the delegate gets them
        // untrimmed.
        prompt->passInput()->setText("  ");
        QTest::mouseClick(prompt->okButton(), Qt::LeftButton);
        QCOMPARE(delegate.received, QStringList{"  "});
        QUILLMERE_TRY_VERIFY(prompt.isNull());  // the prompt ends and deletes itself
    }

    void cancelClosesWithoutCallingDelegate() {
        QWidget parent;
        parent.show();
        QPointer<PasswordViewcontroller> prompt = new PasswordViewcontroller(&parent);
        RecordingDelegate delegate;
        prompt->setDelegate(&delegate);
        prompt->beginSheet();
        prompt->passInput()->setText("1234");
        // The delegate is not called even though the field holds text.
        QTest::mouseClick(prompt->cancelButton(), Qt::LeftButton);
        QVERIFY(delegate.received.isEmpty());
        QUILLMERE_TRY_VERIFY(prompt.isNull());
    }

    // A prompt asked for while a message is still open over the window (the "saved" message of
    // a configuration write, whose re-read finds the new password) opens once the message is
    // answered, and then has the keyboard in its field: one window at a time asks the user.
    void promptOverAMessageWaitsForTheAnswer() {
        ViewControllerHelper::setAlertPresenter({});  // the real message box
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ViewControllerHelper::showAlert(&window, QString::fromUtf8("参数设置成功"));
        // With the real presenter, the message appears as a QMessageBox child of the window, which
        // is how the test finds it.
        QPointer<QMessageBox> box = window.findChild<QMessageBox*>();
        QVERIFY(box);
        QUILLMERE_TRY_VERIFY(box->isVisible());
        auto* tab = new QWidget(&window);
        QPointer<PasswordViewcontroller> prompt = new PasswordViewcontroller(tab);
        prompt->beginSheet();
        // While the box is open, the prompt counts as asking but is not yet shown.
        QVERIFY(prompt->isAsking());
        QVERIFY(!prompt->isVisible());
        QTest::keyClick(box, Qt::Key_Return);
        QUILLMERE_TRY_VERIFY(prompt->isVisible());
        QVERIFY(prompt->isAsking());
        QUILLMERE_TRY_VERIFY(QApplication::activeWindow() == prompt);
        // Typing into whatever has the focus lands in the prompt's field, which shows that the
        // field took the keyboard once the prompt appeared.
        QTest::keyClicks(QApplication::focusWidget(), "pw");
        QCOMPARE(prompt->passInput()->text(), QString("pw"));
        // No delegate is set here, and cancelling ends the prompt, which deletes itself.
        prompt->doCancel();
        QUILLMERE_TRY_VERIFY(prompt.isNull());
    }

  private:
    // Texts of alerts raised during the current test, cleared in init().
    QStringList alerts_;
};

QTEST_MAIN(PasswordViewcontrollerTest)
#include "PasswordViewcontroller_qtest.moc"
