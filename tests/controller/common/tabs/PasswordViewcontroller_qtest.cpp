#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "controller/common/tabs/PasswordViewcontroller.h"
#include "support/AlertRecording.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
struct RecordingDelegate : PasswordInputDelegate {
    QStringList received;
    void didPasswordInput(const QString& password) override { received << password; }
};
}  // namespace

class PasswordViewcontrollerTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private slots:
    void init() {
        alerts_.clear();
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
    }
    void cleanup() { ViewControllerHelper::setAlertPresenter({}); }

    void requestTextFollowsFirstTime() {
        PasswordViewcontroller prompt;
        QCOMPARE(prompt.label()->text(), QString::fromUtf8("请输入密码"));
        prompt.setFirstTime(false);
        QCOMPARE(prompt.label()->text(), QString::fromUtf8("您输入的密码有误,请重新输入"));
    }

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
        QTest::mouseClick(prompt->cancelButton(), Qt::LeftButton);
        QVERIFY(delegate.received.isEmpty());
        QUILLMERE_TRY_VERIFY(prompt.isNull());
    }

  private:
    QStringList alerts_;
};

QTEST_MAIN(PasswordViewcontrollerTest)
#include "PasswordViewcontroller_qtest.moc"
