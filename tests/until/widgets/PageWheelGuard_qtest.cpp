#include <QDateTimeEdit>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>

#include "support/TestWait.h"
#include "support/WheelTurn.h"
#include "until/widgets/PageWheelGuard.h"

namespace {
// A page longer than its window: a line edit that holds the focus, a pop-up, a spin box and a
// date-time edit at the top, and room to scroll below them.
struct Page {
    QScrollArea area;
    QLineEdit* other = nullptr;
    QComboBox* popUp = nullptr;
    QSpinBox* spin = nullptr;
    QDateTimeEdit* date = nullptr;

    Page() {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        other = new QLineEdit(content);
        popUp = new QComboBox(content);
        for (int i = 0; i < 5; ++i) popUp->addItem(QStringLiteral("item %1").arg(i));
        popUp->setCurrentIndex(2);
        spin = new QSpinBox(content);
        spin->setRange(0, 100);
        spin->setValue(50);
        date = new QDateTimeEdit(QDateTime(QDate(2026, 6, 15), QTime(12, 0)), content);
        for (QWidget* w : std::initializer_list<QWidget*>{other, popUp, spin, date})
            layout->addWidget(w);
        layout->addSpacing(3000);
        area.setWidgetResizable(true);
        area.setWidget(content);
        area.resize(300, 200);
        PageWheelGuard::install(&area);
    }
    QScrollBar* bar() const { return area.verticalScrollBar(); }
};
}  // namespace

class PageWheelGuardTest : public QObject {
    Q_OBJECT

  private slots:
    // The pointer passes over a control the user has not picked: the wheel scrolls the page,
    // down and back up, and the control keeps its value and does not take the focus.
    void wheelOverAControlNotPickedScrollsThePage() {
        Page page;
        page.area.show();
        QVERIFY(QTest::qWaitForWindowActive(&page.area));
        for (QWidget* control : std::initializer_list<QWidget*>{page.popUp, page.spin, page.date}) {
            const QByteArray kind = control->metaObject()->className();
            page.other->setFocus();
            page.bar()->setValue(0);
            const QString before = wheel_turn::shownValue(control);
            wheel_turn::turn(control, -1);
            QVERIFY2(page.bar()->value() > 0, kind);
            QCOMPARE(wheel_turn::shownValue(control), before);
            QVERIFY2(!control->hasFocus(), kind);
            const int scrolled = page.bar()->value();
            wheel_turn::turn(control, -2);
            QVERIFY2(page.bar()->value() > scrolled, kind);
            wheel_turn::turn(control, 3);
            QCOMPARE(page.bar()->value(), 0);
            QCOMPARE(wheel_turn::shownValue(control), before);
            QVERIFY2(page.other->hasFocus(), kind);
        }
    }

    // A control the user picked (it holds the focus) still takes the wheel as the toolkit
    // means it to, and the page stays where it is.
    void aPickedControlTakesTheWheel() {
        Page page;
        page.area.show();
        QVERIFY(QTest::qWaitForWindowActive(&page.area));
        page.popUp->setFocus();
        wheel_turn::turn(page.popUp, -1);
        QCOMPARE(page.popUp->currentIndex(), 3);
        page.spin->setFocus();
        wheel_turn::turn(page.spin, 1);
        QCOMPARE(page.spin->value(), 51);
        QCOMPARE(page.bar()->value(), 0);
    }

    // Controls added to the page later are guarded once the page is guarded again; a control
    // guarded twice still passes each turn on once.
    void installingAgainGuardsNewControls() {
        Page page;
        auto* late = new QComboBox(page.area.widget());
        late->addItems({QStringLiteral("a"), QStringLiteral("b")});
        page.area.widget()->layout()->addWidget(late);
        PageWheelGuard::install(&page.area);
        page.area.show();
        QVERIFY(QTest::qWaitForWindowActive(&page.area));
        page.other->setFocus();
        wheel_turn::turn(late, -1);
        QCOMPARE(late->currentIndex(), 0);
        const int once = page.bar()->value();
        QVERIFY(once > 0);
        page.bar()->setValue(0);
        wheel_turn::turn(page.popUp, -1);
        QCOMPARE(page.bar()->value(), once);
    }
};

QTEST_MAIN(PageWheelGuardTest)
#include "PageWheelGuard_qtest.moc"
