// The focus across a rebuild of a tab container's pages.
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include "controller/common/tabs/FocusKeeper.h"

// Each test builds its own window, takes the focus inside the tab container, deletes and remakes
// the focused field while a FocusKeeper on the tab widget is alive, and checks where the focus
// lands once the keeper goes out of scope.
class FocusKeeperTest : public QObject {
    Q_OBJECT

    struct Window {
        QMainWindow window;
        QTabWidget* tabs = new QTabWidget;
        QWidget* summary = new QWidget;  // nothing on it takes the focus
        QWidget* table = new QWidget;
        QLineEdit* field = nullptr;
        // The window is shown and the table page selected before the field takes the focus, so
        // each test starts with the keyboard inside the tab container's current page.
        Window() {
            new QLabel(QStringLiteral("summary"), summary);
            field = new QLineEdit(table);
            (new QVBoxLayout(table))->addWidget(field);
            tabs->addTab(summary, QStringLiteral("summary"));
            tabs->addTab(table, QStringLiteral("table"));
            window.setCentralWidget(tabs);
            window.show();
            tabs->setCurrentIndex(1);
            field->setFocus();
        }
        // Deleting the focused field takes the focus away from it. The new line edit goes into the
        // same layout, and show() is needed because a child added to an already visible widget
        // stays hidden until shown.
        void remakeField() {
            delete field;
            field = new QLineEdit(table);
            table->layout()->addWidget(field);
            field->show();
        }
    };

  private slots:
    void lostFocusGoesToTheTabBarWhenItsPageIsNoLongerShown() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QCOMPARE(w.window.focusWidget(), static_cast<QWidget*>(w.field));
        {
            // The keeper is made before the field is deleted, while the focus is still inside the
            // tabs; its destruction at the closing brace is the point where the focus is placed
            // again.
            const FocusKeeper keeper(w.tabs);
            w.remakeField();
            w.tabs->setCurrentIndex(0);
        }
        // The summary page has nothing that takes the focus, so the tab bar is where the focus
        // ends up.
        QCOMPARE(w.window.focusWidget(), static_cast<QWidget*>(w.tabs->tabBar()));
    }

    void lostFocusReturnsToItsPageWhenItIsStillShown() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        {
            const FocusKeeper keeper(w.tabs);
            w.remakeField();
        }
        // The comparison uses the new field, since remakeField() replaced w.field.
        QCOMPARE(w.window.focusWidget(), static_cast<QWidget*>(w.field));
    }

    void focusOutsideTheViewIsLeftAlone() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // As the menu widget, this field is inside the main window but outside the tab container
        // the keeper watches.
        auto* outside = new QLineEdit;
        w.window.setMenuWidget(outside);
        outside->show();
        outside->setFocus();
        QCOMPARE(w.window.focusWidget(), static_cast<QWidget*>(outside));
        {
            const FocusKeeper keeper(w.tabs);
            w.remakeField();
            w.tabs->setCurrentIndex(0);
        }
        QCOMPARE(w.window.focusWidget(), static_cast<QWidget*>(outside));
    }
};

QTEST_MAIN(FocusKeeperTest)
#include "FocusKeeper_qtest.moc"
