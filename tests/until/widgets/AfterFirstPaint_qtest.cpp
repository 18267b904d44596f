#include <QPainter>
#include <QPointer>
#include <QtTest>

#include "support/TestWait.h"
#include "until/widgets/AfterFirstPaint.h"

namespace {
// A child that notes whether it has been painted: the work must come after the whole window.
class NotingChild : public QWidget {
  public:
    using QWidget::QWidget;
    bool painted = false;

  protected:
    void paintEvent(QPaintEvent*) override {
        painted = true;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};
}  // namespace

class AfterFirstPaintTest : public QObject {
    Q_OBJECT
  private slots:
    // The work waits for the window's first paint (children included) and runs once, however
    // often the window is painted again.
    void runsOnceAfterTheWholeWindowIsPainted() {
        QWidget window;
        window.resize(200, 100);
        auto* child = new NotingChild(&window);
        child->setGeometry(10, 10, 50, 50);
        int runs = 0;
        bool childPaintedFirst = false;
        AfterFirstPaint::run(
            &window,
            [&] {
                ++runs;
                childPaintedFirst = child->painted;
            },
            test_wait::kHang);
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);

        window.show();
        QUILLMERE_TRY_VERIFY(runs > 0);
        QVERIFY(childPaintedFirst);
        child->painted = false;
        window.repaint();
        QUILLMERE_TRY_VERIFY(child->painted);
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }

    // A window never painted holds the work back only until the fallback; a window that goes
    // first takes its work with it.
    void unpaintedAndDestroyedWindows() {
        constexpr std::chrono::milliseconds kShort{1};
        auto gone = std::make_unique<QWidget>();
        bool goneRan = false;
        AfterFirstPaint::run(
            gone.get(), [&] { goneRan = true; }, kShort);
        gone.reset();

        QWidget hidden;
        int hiddenRuns = 0;
        // Started after the one above with the same fallback: by the time it runs, the other's
        // would have run too.
        AfterFirstPaint::run(
            &hidden, [&] { ++hiddenRuns; }, kShort);
        QUILLMERE_TRY_VERIFY(hiddenRuns > 0);
        QVERIFY(!goneRan);

        hidden.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hidden, test_wait::kHangMs));
        hidden.repaint();
        QCoreApplication::processEvents();
        QCOMPARE(hiddenRuns, 1);
    }
};

QTEST_MAIN(AfterFirstPaintTest)
#include "AfterFirstPaint_qtest.moc"
