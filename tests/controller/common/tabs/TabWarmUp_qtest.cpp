// The tab built once after a window's first paint: it runs, is never seen and leaves nothing.
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "controller/common/tabs/MultiDeviceTabViewController.h"
#include "controller/common/tabs/TabWarmUp.h"
#include "support/TestWait.h"

namespace {

// Notes every tab of saved reads that is shown, whether the window system was given a window
// for it, and whether it is gone again.
class TabWatch : public QObject {
  public:
    TabWatch() { qApp->installEventFilter(this); }
    ~TabWatch() override { qApp->removeEventFilter(this); }

    int shown = 0;
    bool onScreen = false;
    std::vector<QPointer<QWidget>> tabs;
    std::function<void()> onShow;

    bool allGone() const {
        for (const QPointer<QWidget>& tab : tabs) {
            if (tab) return false;
        }
        return true;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* tab = qobject_cast<MultiDeviceTabViewController*>(watched)) {
                ++shown;
                tabs.emplace_back(tab);
                if (tab->windowHandle() && tab->windowHandle()->isVisible()) onScreen = true;
                if (onShow) onShow();
            }
        }
        return false;
    }
};

struct Window {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit* field = new QLineEdit;
    Window() {
        (new QVBoxLayout(window.get()))->addWidget(field);
        window->resize(800, 500);
    }
};

}  // namespace

class TabWarmUpTest : public QObject {
    Q_OBJECT
  private slots:
    // Once the window has been painted, one tab is built off screen and dropped again; the
    // window keeps the keyboard and the field its focus, and a later paint builds nothing more.
    void oneTabOffScreenAfterTheFirstPaint() {
        TabWatch watch;
        Window w;
        TabWarmUp::afterFirstPaint(w.window.get());
        QCoreApplication::processEvents();
        QCOMPARE(watch.shown, 0);

        w.window->show();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get(), test_wait::kHangMs));
        w.field->setFocus();
        QUILLMERE_TRY_VERIFY(watch.shown == 1 && watch.allGone());
        QVERIFY(!watch.onScreen);
        QCOMPARE(QApplication::activeWindow(), w.window.get());
        QCOMPARE(QApplication::focusWidget(), w.field);

        w.window->repaint();
        QCoreApplication::processEvents();
        QCOMPARE(watch.shown, 1);
    }

    // A window that goes between the two steps takes the tab with it.
    void aWindowGoneBetweenTheStepsTakesTheTab() {
        TabWatch watch;
        Window w;
        QPointer<QWidget> window(w.window.get());
        watch.onShow = [&w] { w.window.release()->deleteLater(); };
        TabWarmUp::afterFirstPaint(w.window.get());
        w.window->show();
        QUILLMERE_TRY_VERIFY(!window);
        QCOMPARE(watch.shown, 1);
        QUILLMERE_TRY_VERIFY(watch.allGone());
    }
};

QTEST_MAIN(TabWarmUpTest)
#include "TabWarmUp_qtest.moc"
