// The chart widget drawn offscreen: the data inside the fitted ranges, the dark look, the
// read-out, the picture for the reports, and odd data that must still draw.
#include <qcustomplot.h>

#include <QApplication>
#include <QImageReader>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <thread>

#include "controller/common/chart/PlotDataViewController.h"
#include "controller/common/chart/PlotHostView.h"
#include "controller/common/chart/PlotLineGraph.h"
#include "controller/common/chart/PlotSampling.h"
#include "support/ChartTestDevice.h"
#include "support/QtTestLanguage.h"

using namespace chart_fixture;

namespace {

constexpr double N = std::numeric_limits<double>::quiet_NaN();

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(30, 30, 30));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(20, 20, 20));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(45, 45, 45));
    p.setColor(QPalette::ButtonText, Qt::white);
    return p;
}

bool isDark(QRgb c) {
    return qRed(c) < 90 && qGreen(c) < 90 && qBlue(c) < 90;
}
bool isLight(QRgb c) {
    return qRed(c) > 170 && qGreen(c) > 170 && qBlue(c) > 170;
}
bool isBlue(QRgb c) {
    return qBlue(c) > 180 && qRed(c) < 80 && qGreen(c) < 80;
}

// Whether some pixel within `radius` of (x, y) satisfies `test`.
template <class Test>
bool near(const QImage& image, double x, double y, int radius, Test test) {
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = int(std::lround(x)) + dx;
            const int py = int(std::lround(y)) + dy;
            if (px < 0 || py < 0 || px >= image.width() || py >= image.height()) continue;
            if (test(image.pixel(px, py))) return true;
        }
    }
    return false;
}

// Equal values, NaN equal to NaN (a break in a line).
bool same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Where two builds of the series differ, or empty when they are the same in every field.
QString difference(const std::vector<PlotSeries>& got, const std::vector<PlotSeries>& want) {
    if (got.size() != want.size())
        return QStringLiteral("%1 series, not %2").arg(got.size()).arg(want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const PlotSeries& a = got[i];
        const PlotSeries& b = want[i];
        const QString at = QStringLiteral("series %1 (%2): ").arg(i).arg(b.identifier);
        if (a.identifier != b.identifier || a.kind != b.kind || a.deviceIndex != b.deviceIndex ||
            a.isHumidity != b.isHumidity || a.title != b.title || a.color != b.color ||
            a.width != b.width || a.dashed != b.dashed || a.sorted != b.sorted ||
            a.labels != b.labels)
            return at + QStringLiteral("identity or look");
        if (a.points.size() != b.points.size()) return at + QStringLiteral("point count");
        for (qsizetype p = 0; p < a.points.size(); ++p) {
            if (!same(a.points[p].key, b.points[p].key) ||
                !same(a.points[p].value, b.points[p].value))
                return at + QStringLiteral("point %1").arg(p);
        }
        if (a.x != b.x || a.open != b.open || a.high != b.high || a.low != b.low ||
            a.close != b.close)
            return at + QStringLiteral("marks");
    }
    return {};
}

// A graph that answers what the drawing library itself draws of its line.
class LibraryGraph : public QCPGraph {
  public:
    using QCPGraph::QCPGraph;
    PlotSampling::Bounds visibleBounds() const {
        QCPGraphDataContainer::const_iterator begin, end;
        getVisibleDataBounds(begin, end, QCPDataRange(0, dataCount()));
        return {int(begin - mDataContainer->constBegin()), int(end - mDataContainer->constBegin())};
    }
    QVector<QCPGraphData> drawnLine() const {
        QCPGraphDataContainer::const_iterator begin, end;
        getVisibleDataBounds(begin, end, QCPDataRange(0, dataCount()));
        QVector<QCPGraphData> line;
        if (begin != end) getOptimizedLineData(&line, begin, end);
        return line;
    }
};

// Equal to the last bit (NaN values equal to each other).
bool identical(const QVector<QCPGraphData>& a, const QCPGraphData* b, qsizetype n) {
    if (a.size() != n) return false;
    for (qsizetype i = 0; i < n; ++i) {
        if (std::memcmp(&a[i].key, &b[i].key, sizeof(double)) != 0) return false;
        if (!(std::memcmp(&a[i].value, &b[i].value, sizeof(double)) == 0 ||
              (std::isnan(a[i].value) && std::isnan(b[i].value))))
            return false;
    }
    return true;
}

// Points of a logger-like line: a random walk at `step` seconds (with a random jitter when
// `irregular`, and now and then a long pause), a NaN point every `gapEvery` points.
QVector<QCPGraphData> walk(int n, unsigned seed, int gapEvery, bool irregular) {
    std::mt19937 random(seed);
    std::normal_distribution<double> stepValue(0.0, 0.3);
    std::uniform_real_distribution<double> jitter(0.2, 1.8);
    QVector<QCPGraphData> out;
    double key = 0.0;
    double value = 20.0;
    for (int i = 0; i < n; ++i) {
        key += irregular ? 60.0 * jitter(random) * (i % 5000 == 4999 ? 500 : 1) : 60.0;
        value += stepValue(random);
        const bool gap = gapEvery > 0 && i % gapEvery == gapEvery / 2;
        out.append(QCPGraphData(key, gap ? N : value));
    }
    return out;
}

int sampledDraws(const PlotDataViewController& chart) {
    int draws = 0;
    for (int i = 0; i < chart.hostView()->graphCount(); ++i) {
        if (auto* graph = dynamic_cast<PlotLineGraph*>(chart.hostView()->graph(i)))
            draws += graph->sampledDraws();
    }
    return draws;
}

std::vector<double> ramp(int n, double from, double to) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(from + (to - from) * i / std::max(1, n - 1));
    return v;
}

}  // namespace

class PlotDataViewControllerTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
  private:
    // A shown chart of the given loggers, laid out at a fixed size.
    std::unique_ptr<PlotDataViewController> shownChart(std::vector<std::shared_ptr<Device>> list) {
        auto chart = std::make_unique<PlotDataViewController>();
        chart->setDeviceList(std::move(list));
        chart->setupView();  // before the view loads: it builds itself when shown
        chart->resize(1000, 640);
        chart->show();
        if (!QTest::qWaitForWindowExposed(chart.get())) return nullptr;
        chart->finishSeries();  // built on the worker; taken as the window would take it
        chart->hostView()->replot();
        return chart;
    }

  private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { QApplication::setPalette(QPalette()); }

    void drawsTheDataInsideTheFittedRanges() {
        auto device = logger("Wexa477", false, readings(ramp(50, 10, 30)));
        auto chart = shownChart({device});
        QVERIFY(chart);
        const auto fitted = PlotSeriesBuilder::fitRanges(chart->plotArr(), chart->state().axis);
        QCOMPARE(chart->currentRanges(), fitted);
        QVERIFY(fitted.yLower < 10 && fitted.yUpper > 30);

        const QImage picture = chart->renderPicture();
        QCOMPARE(picture.size(), chart->hostView()->size());
        QCPAxis* x = chart->hostView()->xAxis;
        QCPAxis* y = chart->hostView()->yAxis;
        // The black line passes through the readings, on a white plot area.
        for (const int i : {0, 10, 25, 40, 49}) {
            const double px = x->coordToPixel(60.0 * i);
            const double py = y->coordToPixel(10 + 20.0 * i / 49);
            QVERIFY2(near(picture, px, py, 2, isDark), qPrintable(QString::number(i)));
        }
        QVERIFY(isLight(picture.pixel(int(x->coordToPixel(60.0 * 25)), int(y->coordToPixel(12)))));
        // Legend: the temperature line only.
        QCOMPARE(chart->hostView()->legend->itemCount(), 1);
    }

    // A report's picture shows the whole read, whatever the user zoomed to on screen; the
    // screen keeps its zoom. The user's own picture is the chart as shown.
    void reportPictureShowsTheWholeReadNotTheZoom() {
        auto chart = shownChart({logger("Wexa477", false, readings(ramp(600, 10, 30)))});
        QVERIFY(chart);
        const QImage whole = chart->renderPicture();
        for (int i = 0; i < 12; ++i) chart->zoomInPlot();
        const auto zoomed = chart->currentRanges();
        const auto fitted = PlotSeriesBuilder::fitRanges(chart->plotArr(), chart->state().axis);
        QVERIFY(zoomed.xUpper - zoomed.xLower < (fitted.xUpper - fitted.xLower) / 2);

        QCOMPARE(chart->reportPicture(), whole);
        QCOMPARE(chart->currentRanges(), zoomed);
        QVERIFY(chart->renderPicture(false) != whole);
        QCOMPARE(chart->currentRanges(), zoomed);
    }

    // A single reading beyond a limit, between readings inside it, is marked too: a line
    // through one point draws nothing.
    void singleReadingBeyondALimitIsMarked() {
        std::vector<double> temps(40, 20.0);
        temps[20] = 45.0;
        auto device = logger("Wexa477", false, readings(temps));
        device->config()->TempAlarmHigh1 = 30.0f;
        auto chart = shownChart({device});
        QVERIFY(chart);
        const QImage picture = chart->renderPicture();
        QCPAxis* x = chart->hostView()->xAxis;
        QCPAxis* y = chart->hostView()->yAxis;
        const auto red = [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; };
        QVERIFY(near(picture, x->coordToPixel(60.0 * 20), y->coordToPixel(45), 3, red));
    }

    void aSingleExcursionAmong100000ReadingsStaysVisible() {
        std::vector<double> temps(100000, 20.0);
        temps[54321] = 45.0;
        temps[70000] = -5.0;
        auto chart = shownChart({logger("Wexa477", false, readings(temps))});
        QVERIFY(chart);
        const QImage picture = chart->renderPicture();
        QCPAxis* x = chart->hostView()->xAxis;
        QCPAxis* y = chart->hostView()->yAxis;
        QVERIFY(near(picture, x->coordToPixel(60.0 * 54321), y->coordToPixel(45), 3, isDark));
        QVERIFY(near(picture, x->coordToPixel(60.0 * 70000), y->coordToPixel(-5), 3, isDark));
        QVERIFY(!near(picture, x->coordToPixel(60.0 * 30000), y->coordToPixel(30), 3, isDark));
    }

    void darkLookFromTheFirstMomentAndOnChange() {
        auto device = logger("Wexa477", false, readings(ramp(20, 0, 5)));
        QApplication::setPalette(darkPalette());
        auto chart = shownChart({device});
        QVERIFY(chart);
        QVERIFY(chart->darkMode());
        QImage picture = chart->renderPicture();
        const QRgb corner = picture.pixel(2, 2);
        QVERIFY2(qRed(corner) < 60 && qBlue(corner) < 80, "dark background");
        QCPAxis* x = chart->hostView()->xAxis;
        QCPAxis* y = chart->hostView()->yAxis;
        // The first line colour is readable on the dark background.
        QVERIFY(
            near(picture, x->coordToPixel(60.0 * 10), y->coordToPixel(5.0 * 10 / 19), 2, isLight));
        // Back to light: the appearance change redraws in the light look.
        QApplication::setPalette(QPalette(QColor(240, 240, 240)));
        QCoreApplication::processEvents();
        QVERIFY(!chart->darkMode());
        picture = chart->renderPicture();
        QVERIFY(isLight(picture.pixel(2, 2)));
    }

    void readoutAfterAPressAndNeverInThePicture() {
        auto records = readings({20, 21, 22});
        records.push_back(reading(baseTime().addSecs(3600), 25.0f, std::nullopt));  // after a gap
        auto device = logger("Wexa477", false, records);
        auto chart = shownChart({device});
        QVERIFY(chart);
        QCPAxis* x = chart->hostView()->xAxis;
        QCPAxis* y = chart->hostView()->yAxis;
        const QPoint press(int(x->coordToPixel(3590)), int(y->coordToPixel(22)));
        QTest::mousePress(chart->hostView(), Qt::LeftButton, {}, press);
        QTest::mouseRelease(chart->hostView(), Qt::LeftButton, {}, press);
        QVERIFY(chart->isReadoutVisible());
        QVERIFY(chart->readoutText().startsWith(QStringLiteral("ID 3\n 25.0")));
        QCOMPARE(chart->markerX().value_or(-1), 3600.0);

        // A press left of the data hides it again.
        chart->pointerDownAt(-50);
        QVERIFY(!chart->isReadoutVisible());
        QVERIFY(!chart->markerX());

        chart->pointerDownAt(60);
        QVERIFY(chart->isReadoutVisible());
        const double markerPixel = x->coordToPixel(60);
        const QImage picture = chart->renderPicture();
        QVERIFY(!chart->isReadoutVisible());  // hidden on screen too
        for (int py = int(y->coordToPixel(25)); py < int(y->coordToPixel(20)); ++py) {
            QVERIFY2(!isBlue(picture.pixel(int(markerPixel), py)), "marker line in the picture");
        }
    }

    void severalLoggersShowNoReadoutAndNoBothValuesMode() {
        auto a = logger("Wexa477", true, readings({20, 21}, {50, 51}));
        auto b = logger("Nerin84", false, readings({22, 23}));
        auto chart = shownChart({a, b});
        QVERIFY(chart);
        chart->pointerDownAt(0);
        QVERIFY(!chart->isReadoutVisible());
        QVERIFY(chart->humiRadio()->isVisibleTo(chart.get()));
        QVERIFY(!chart->tempAndHumiRadio()->isVisibleTo(chart.get()));
        QCOMPARE(chart->hostView()->legend->itemCount(), 2);
        chart->humiRadio()->click();
        QCOMPARE(chart->state().mode, PlotMode::Humidity);
        QCOMPARE(chart->plotArr().size(), size_t(1));
    }

    // Long logger names are shown whole: the legend takes more rows rather than cutting them,
    // on screen, after a resize and in the picture.
    void severalLoggersLegendShowsWholeNames() {
        std::vector<std::shared_ptr<Device>> list;
        for (int i = 0; i < 4; ++i) {
            list.push_back(logger(QStringLiteral("Cold room %1 north wall, upper shelf").arg(i),
                                  false, readings({20.0 + i, 21.0 + i})));
        }
        auto chart = shownChart(list);
        QVERIFY(chart);
        QCPLegend* legend = chart->hostView()->legend;
        QVERIFY(legend->itemCount() >= 4);
        const auto everyNameWhole = [&](int plotWidth) {
            for (int i = 0; i < legend->itemCount(); ++i) {
                if (!legend->item(i)) continue;  // the cells a wrapped last row leaves empty
                auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(i));
                if (!item) return false;
                const QFontMetrics metrics(item->font());
                const int text = metrics.horizontalAdvance(item->plottable()->name());
                // The item's room holds its icon, the padding and the whole text, and lies
                // within the plot.
                if (item->rect().width() <
                    legend->iconSize().width() + legend->iconTextPadding() + text)
                    return false;
                if (item->outerRect().right() >= plotWidth) return false;
            }
            return true;
        };
        QVERIFY(everyNameWhole(chart->hostView()->viewport().width()));
        QVERIFY(legend->rowCount() > 1);  // four such names do not share one row at 1000 px

        chart->resize(600, 640);
        QTRY_VERIFY(chart->hostView()->viewport().width() <= 600);
        chart->hostView()->replot();
        QVERIFY(everyNameWhole(chart->hostView()->viewport().width()));

        auto* host = dynamic_cast<PlotHostView*>(chart->hostView());
        QVERIFY(host);
        host->layOutFor(QSize(1000, 600));  // as the report's picture is laid out
        QVERIFY(everyNameWhole(1000));
    }

    void modeAndAxisButtonsRedraw() {
        auto device = logger("Wexa477", true, readings({20, 21, 22}, {40, 50, 60}));
        auto chart = shownChart({device});
        QVERIFY(chart);
        chart->tempAndHumiRadio()->click();
        QCOMPARE(chart->state().mode, PlotMode::TemperatureAndHumidity);
        QCOMPARE(chart->plotArr().size(), size_t(2));
        // The offset is that of the last range computation (taken in temperature mode).
        QCOMPARE(chart->state().tempHumiDiff, 0.0f);
        chart->filterData(std::nullopt, std::nullopt);
        QCOMPARE(chart->state().tempHumiDiff, 50.0f - 21.0f + 5.0f);
        chart->snRadio()->click();
        QCOMPARE(chart->state().axis, PlotAxisType::SerialNumber);
        QCOMPARE(chart->plotArr().front().xs(), (std::vector<double>{0, 1, 2}));
        QVERIFY(!chart->timeRadio()->isChecked());
    }

    void pictureFileIsTheFittedChartAlsoWhenNeverShown() {
        QTemporaryDir dir;
        PlotDataViewController chart;
        chart.setDeviceList({logger("Wexa477", false, readings(ramp(10, -5, 5)))});
        chart.setupView();
        const QString path = dir.filePath(QStringLiteral("temp.jpg"));
        QVERIFY(chart.saveToFile(path));
        QCOMPARE(chart.currentRanges(),
                 PlotSeriesBuilder::fitRanges(chart.plotArr(), PlotAxisType::Time));
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage image = reader.read();
        QCOMPARE(image.size(), QSize(1000, 600));
        // A failed write is reported, and leaves no file behind.
        QVERIFY(!chart.saveToFile(dir.filePath(QStringLiteral("missing/folder/temp.jpg"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing/folder/temp.jpg"))));
    }

    void chartPicturePathIsInThePrivateCache() {
        const QString path = PlotDataViewController::chartPicturePath();
        QVERIFY(path.endsWith(QStringLiteral("/temp.jpg")));
        QVERIFY(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
        QVERIFY(QFileInfo(path).dir().exists());
    }

    void oddDataStillDrawsASensibleChart_data() {
        QTest::addColumn<std::vector<double>>("temps");
        QTest::addColumn<bool>("future");
        QTest::newRow("no readings") << std::vector<double>{} << false;
        QTest::newRow("one reading") << std::vector<double>{21.5} << false;
        QTest::newRow("all equal") << std::vector<double>{7, 7, 7, 7} << false;
        QTest::newRow("all missing") << std::vector<double>{N, N, N} << false;
        QTest::newRow("disconnected probe") << std::vector<double>{20, -100, -100, 21} << false;
        QTest::newRow("far in the future") << std::vector<double>{1, 2, 3} << true;
    }
    void oddDataStillDrawsASensibleChart() {
        QFETCH(std::vector<double>, temps);
        QFETCH(bool, future);
        auto records = readings(temps);
        if (future) {
            for (size_t i = 0; i < records.size(); ++i) {
                records[i]->date =
                    QDateTime(QDate(2099, 12, 31), QTime(23, 0), Qt::UTC).addSecs(qint64(i) * 60);
            }
        }
        records.push_back(reading(std::nullopt, 99.0f));  // no date: left out
        auto device = logger("Wexa477", true, records);
        device->setTagRecordList({reading(baseTime(), std::nullopt, std::nullopt)});
        device->config()->Interval = 0;
        for (const bool numberAxis : {false, true}) {
            auto chart = shownChart({device});
            QVERIFY(chart);
            if (numberAxis) chart->snRadio()->click();
            const auto r = chart->currentRanges();
            QVERIFY(std::isfinite(r.xLower) && std::isfinite(r.yUpper));
            QVERIFY(r.xUpper > r.xLower && r.yUpper > r.yLower);
            for (const PlotSeries& s : chart->plotArr()) {
                for (const double y : s.ys())
                    QVERIFY(y != 99.0);  // the undated reading is left out
            }
            if (temps.size() == 4 && temps[1] == -100) QVERIFY(r.yLower > 0);  // no plunge to -100
            for (const double x : {-10.0, 0.0, 30.0, 1e6}) chart->pointerDownAt(x);
            QVERIFY(!chart->renderPicture().isNull());
            chart->zoomInPlot();
            chart->zoomOutPlot();
            chart->fitPlot();
        }
    }

    // The series and ranges built on the worker are those the same changes give when the state
    // is driven and built directly: after the set-up, a range, the both-values mode, the
    // number axis and dropping the range with the flag, for one logger with gaps and tags and
    // for three loggers.
    void theWorkerBuildsWhatADirectBuildGives() {
        std::vector<double> temps = ramp(400, -5, 35);
        std::vector<double> humis = ramp(400, 30, 80);
        for (const int gap : {0, 1, 2, 150, 151, 399}) temps[size_t(gap)] = N;
        humis[200] = N;
        auto first = logger("Wexa477", true, readings(temps, humis));
        first->setTagRecordList({reading(baseTime().addSecs(60 * 10), 3.0f, 40.0f),
                                 reading(baseTime().addSecs(60 * 300), 30.0f, 70.0f)});
        const std::vector<std::vector<std::shared_ptr<Device>>> lists = {
            {first},
            {first, logger("Wexa477", true, readings(ramp(300, 10, 12), ramp(300, 50, 52), 90)),
             logger("Wexa477", false, readings(ramp(50, 40, -40), {}, 30))}};
        for (const auto& list : lists) {
            auto chart = shownChart(list);
            QVERIFY(chart);
            PlotState direct;
            direct.deviceList = list;
            direct.tempUnits = PlotState::unitText(*list.front()->config());
            direct.filterData(std::nullopt, std::nullopt);
            const auto check = [&](const char* after) {
                const auto want = PlotSeriesBuilder::getPlotLine(direct, false);
                const QString diff = difference(chart->plotArr(), want);
                QVERIFY2(diff.isEmpty(), qPrintable(QString::fromLatin1(after) + ": " + diff));
                QCOMPARE(chart->state().mode, direct.mode);
                QCOMPARE(chart->state().tempHumiDiff, direct.tempHumiDiff);
                QCOMPARE(chart->currentRanges(), PlotSeriesBuilder::fitRanges(want, direct.axis));
            };
            check("set-up");
            const QDateTime start = baseTime().addSecs(60 * 100);
            const QDateTime end = baseTime().addSecs(60 * 320);
            chart->filterData(start, end);
            direct.filterData(start, end);
            check("range");
            if (list.size() == 1) {
                chart->tempAndHumiRadio()->click();
                direct.mode = PlotMode::TemperatureAndHumidity;
                check("both values");
                chart->filterData(start, end);
                direct.filterData(start, end);
                check("range in both-values mode");
            } else {
                chart->humiRadio()->click();
                direct.mode = PlotMode::Humidity;
                check("humidity");
            }
            chart->snRadio()->click();
            direct.axis = PlotAxisType::SerialNumber;
            check("number axis");
            chart->cancelFilter(true);
            direct.cancelFilter(true);
            check("range dropped");
        }
    }

    // Changes that follow each other faster than the worker builds are all applied, in order,
    // and only the newest build is shown: a read replaced while its series are built never
    // shows; a chart closed, with its logger gone, while the worker runs is simply dropped.
    void changesDuringABuildNeverShowStaleData() {
        std::vector<double> many(100000, 20.0);
        auto chart = shownChart({logger("Wexa477", false, readings(many))});
        QVERIFY(chart);
        const QDateTime start = baseTime().addSecs(60);
        chart->filterData(start, std::nullopt);
        chart->snRadio()->click();
        auto replacement = logger("Wexa477", false, readings({1, 2, 3}));
        chart->setDeviceList({replacement});
        chart->setupView();  // a new read: the range stays, the rest is rebuilt
        QVERIFY(chart->isBuildingSeries());
        QCOMPARE(chart->plotArr().front().ys(), (std::vector<double>{2, 3}));
        QCOMPARE(chart->plotArr().front().xs(), (std::vector<double>{0, 1}));
        QVERIFY(!chart->isBuildingSeries());
        // The dropped builds' events arrive later and change nothing.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(chart->plotArr().front().ys(), (std::vector<double>{2, 3}));
        QCOMPARE(chart->state().kept(0).size(), size_t(2));

        // Waiting on a worker for a build that gets replaced returns too.
        chart->setupView();
        const auto wait = chart->seriesWaiter();
        chart->setDeviceList({logger("Wexa477", false, readings(many))});
        chart->setupView();
        wait();
        QCOMPARE(chart->plotArr().front().size(), size_t(100000 - 1));

        for (bool loaded : {false, true}) {
            auto closing = std::make_unique<PlotDataViewController>();
            auto gone = logger("Wexa477", false, readings(many));
            closing->setDeviceList({gone});
            if (loaded) closing->loadViewIfNeeded();
            closing->setupView();
            closing->filterData(start, std::nullopt);
            QVERIFY(closing->isBuildingSeries());
            closing.reset();
            gone.reset();
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    }

    // The line worked out away from the widget is the line the library draws, to the last bit,
    // for dense and sparse lines, breaks, irregular keys, a narrow range and many axis layouts.
    void sampledLinesAreTheLibrarysOwn_data() {
        QTest::addColumn<QVector<QCPGraphData>>("points");
        QTest::addColumn<double>("from");  // the x range as parts of the data's key span
        QTest::addColumn<double>("to");
        QTest::newRow("dense") << walk(100000, 1, 0, false) << -0.01 << 1.01;
        QTest::newRow("dense with breaks") << walk(100000, 2, 700, false) << 0.0 << 1.0;
        QTest::newRow("every other point a break") << walk(20000, 3, 2, false) << 0.0 << 1.0;
        QTest::newRow("irregular with pauses") << walk(60000, 4, 0, true) << -0.02 << 1.02;
        QTest::newRow("narrow range") << walk(100000, 5, 900, false) << 0.401 << 0.457;
        QTest::newRow("sparse") << walk(700, 6, 50, false) << 0.0 << 1.0;
        QTest::newRow("zoomed far in") << walk(100000, 7, 0, false) << 0.5 << 0.5002;
        QTest::newRow("outside the data") << walk(1000, 8, 0, false) << 1.5 << 2.0;
    }
    void sampledLinesAreTheLibrarysOwn() {
        QFETCH(QVector<QCPGraphData>, points);
        QFETCH(double, from);
        QFETCH(double, to);
        QCustomPlot plot;
        auto* graph = new LibraryGraph(plot.xAxis, plot.yAxis);
        graph->data()->set(points, true);
        const double first = points.front().key;
        const double span = points.back().key - first;
        std::mt19937 random(11);
        std::uniform_int_distribution<int> size(300, 1900);
        for (int layout = 0; layout < 12; ++layout) {
            plot.xAxis->setRange(first + from * span, first + to * span);
            plot.yAxis->setRange(0, 40);
            (void)plot.toPixmap(size(random), size(random) / 2);  // lays the axes out
            const auto axis = PlotLineGraph::keyAxisOf(plot.xAxis);
            QVERIFY(axis);
            const PlotSampling::Bounds bounds =
                PlotSampling::visible(points.constData(), int(points.size()), *axis);
            QCOMPARE(bounds, graph->visibleBounds());
            const QCPGraphData* begin = points.constData() + bounds.begin;
            const qsizetype count = bounds.end - bounds.begin;
            const auto sampled = PlotSampling::line(begin, begin + count, *axis);
            const QVector<QCPGraphData> library = graph->drawnLine();
            if (sampled) {
                QVERIFY2(identical(*sampled, library.constData(), library.size()),
                         qPrintable(QStringLiteral("layout %1").arg(layout)));
            } else {
                QVERIFY2(identical(library, begin, count), "drawn one to one");
            }
        }
    }

    // The picture drawn from lines sampled on a worker into an image made there is the picture
    // the library draws from every point, pixel for pixel.
    void pictureFromSampledLinesIsTheSame_data() {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("dense, alarms and bridges") << QStringLiteral("alarms");
        QTest::newRow("temperature and humidity") << QStringLiteral("both");
        QTest::newRow("ten loggers") << QStringLiteral("ten");
        QTest::newRow("range narrower than the data") << QStringLiteral("range");
        QTest::newRow("sparse, dark look") << QStringLiteral("sparse");
        QTest::newRow("zoomed in") << QStringLiteral("zoom");
    }
    void pictureFromSampledLinesIsTheSame() {
        QFETCH(QString, fixture);
        std::vector<double> temps = ramp(30000, 0, 40);
        std::vector<double> humis = ramp(30000, 90, 20);
        for (size_t i = 0; i < temps.size(); ++i) {
            temps[i] += 6 * std::sin(double(i) / 37.0);
            humis[i] += 4 * std::cos(double(i) / 91.0);
            if (i % 4000 > 3900) temps[i] = N;  // runs of missing readings: bridges
        }
        std::vector<std::shared_ptr<Device>> list;
        if (fixture == QLatin1String("ten")) {
            for (int d = 0; d < 10; ++d) {
                std::vector<double> shifted = temps;
                for (double& t : shifted) t += d;
                list.push_back(logger("Wexa477", false, readings(shifted)));
            }
        } else if (fixture == QLatin1String("sparse")) {
            QApplication::setPalette(darkPalette());
            list.push_back(logger("Wexa477", true, readings(ramp(300, 5, 25), ramp(300, 40, 60))));
        } else {
            auto device = logger("Wexa477", true, readings(temps, humis));
            device->config()->TempAlarmHigh1 = 35.0f;
            device->config()->TempAlarmLow1 = 4.0f;
            device->config()->HumiAlarmHigh = 80.0f;
            device->config()->HumiAlarmLow = 30.0f;
            list.push_back(device);
        }
        auto chart = shownChart(list);
        QVERIFY(chart);
        if (fixture == QLatin1String("both")) chart->tempAndHumiRadio()->click();
        if (fixture == QLatin1String("range"))
            chart->filterData(baseTime().addSecs(60 * 7000), baseTime().addSecs(60 * 9500));
        if (fixture == QLatin1String("zoom")) {
            for (int i = 0; i < 12; ++i) chart->zoomInPlot();
        }
        chart->finishSeries();

        const QImage library = chart->renderPicture();
        const std::function<void()> work = chart->planPicture();
        std::thread worker(work);
        worker.join();
        const int before = sampledDraws(*chart);
        const QImage sampled = chart->renderPicture();
        QCOMPARE(sampled.size(), library.size());
        QCOMPARE(sampled.format(), library.format());
        QVERIFY(sampled == library);
        if (fixture != QLatin1String("sparse")) QVERIFY(sampledDraws(*chart) > before);
        // The handed lines served that picture only: the next is sampled by the library again.
        const int after = sampledDraws(*chart);
        QVERIFY(chart->renderPicture() == library);
        QCOMPARE(sampledDraws(*chart), after);
    }

    // A picture readied before the chart changed (another range) or was closed: the changed
    // chart is drawn as the library draws it, and the work, run afterwards, touches nothing gone.
    void pictureReadiedBeforeAChangeDrawsTheChangedChart() {
        auto chart = shownChart({logger("Wexa477", false, readings(ramp(20000, 0, 30)))});
        QVERIFY(chart);
        const std::function<void()> work = chart->planPicture();
        std::thread(work).join();
        chart->filterData(baseTime().addSecs(60 * 100), baseTime().addSecs(60 * 8000));
        chart->finishSeries();
        const QImage readied = chart->renderPicture();
        QVERIFY(readied == chart->renderPicture());
        QCOMPARE(sampledDraws(*chart), 0);

        const std::function<void()> orphan = chart->planPicture();
        chart.reset();
        std::thread(orphan).join();
    }

    // A chart set up only for a report's picture lets go of its series once the picture is
    // drawn, and builds them again, with the range kept, for the next picture or when shown. A
    // chart that has been shown keeps everything.
    void chartSetUpOnlyForAPictureLetsGoOfItsSeries() {
        std::vector<std::shared_ptr<Device>> list;
        for (int i = 0; i < 3; ++i)
            list.push_back(logger("Wexa477", false, readings(ramp(3000, i, 30 + i))));
        PlotDataViewController chart;
        chart.setDeviceList(list);
        chart.setupView();
        chart.filterData(baseTime().addSecs(60 * 100), baseTime().addSecs(60 * 2500));
        chart.loadViewIfNeeded();
        const QImage picture = chart.reportPicture();
        const size_t seriesCount = chart.plotArr().size();
        const int graphs = chart.hostView()->graphCount();
        QVERIFY(seriesCount > 0 && graphs > 0);

        std::vector<PlotSeries> released = chart.releaseIfNeverShown();
        QCOMPARE(released.size(), seriesCount);
        QVERIFY(chart.plotArr().empty());
        QCOMPARE(chart.hostView()->graphCount(), 0);
        QVERIFY(chart.releaseIfNeverShown().empty());
        // Dropped on another thread, as the export drops them.
        std::thread([dropped = std::move(released)]() mutable { dropped = {}; }).join();

        // The next picture, readied on a worker as an export readies it, is the same.
        chart.prepareSeries();
        std::thread(chart.seriesWaiter()).join();
        std::thread(chart.planPicture()).join();
        QVERIFY(chart.renderPicture() == picture);
        QCOMPARE(chart.state().kept(0).size(), size_t(2401));

        // Let go again, then shown: the user sees every series.
        QCOMPARE(chart.releaseIfNeverShown().size(), seriesCount);
        chart.resize(1000, 640);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QCOMPARE(chart.plotArr().size(), seriesCount);
        QCOMPARE(chart.hostView()->graphCount(), graphs);
        QVERIFY(chart.releaseIfNeverShown().empty());
        QCOMPARE(chart.hostView()->graphCount(), graphs);
    }

    // Random sequences of what a user and the commands do to a tab's chart: pictures drawn as an
    // export or mail draws them (each followed by the release), filters, cancels, the chart page
    // shown and left, zooms. Every picture equals that of a chart made afresh with the same
    // loggers, range and showing, which never lets go of anything; a chart never shown holds no
    // series once a picture is drawn; a shown chart holds every series the fresh one has.
    void picturesAndSeriesAgreeWithAFreshChartWhateverTheOrder() {
        std::vector<std::shared_ptr<Device>> list;
        for (int i = 0; i < 2; ++i)
            list.push_back(logger("Wexa477", false, readings(ramp(400, i * 3, 25 + i))));
        const auto at = [](int minute) { return baseTime().addSecs(60 * minute); };
        for (const uint64_t seed : {1u, 2u, 3u, 4u}) {
            std::mt19937_64 random(seed);
            const auto draw = [&random](int n) { return int(random() % uint64_t(n)); };
            PlotDataViewController chart;
            chart.resize(1000, 640);
            chart.setDeviceList(list);
            chart.setupView();
            std::optional<std::pair<int, int>> range;
            bool everShown = false;
            const auto fresh = [&] {
                auto model = std::make_unique<PlotDataViewController>();
                model->resize(1000, 640);
                model->setDeviceList(list);
                model->setupView();
                if (range) model->filterData(at(range->first), at(range->second));
                model->loadViewIfNeeded();
                if (everShown) {
                    model->show();
                    if (!QTest::qWaitForWindowExposed(model.get())) return decltype(model)();
                    if (!chart.isVisible()) model->hide();
                }
                model->finishSeries();
                return model;
            };
            for (int step = 0; step < 30; ++step) {
                const QString where = QStringLiteral("seed %1 step %2").arg(seed).arg(step);
                switch (draw(6)) {
                    case 0:
                    case 1: {  // a picture, as the export and mail commands draw it
                        chart.prepareSeries();
                        std::thread(chart.seriesWaiter()).join();
                        std::thread(chart.planPicture()).join();
                        const QImage picture = chart.renderPicture();
                        const std::vector<PlotSeries> released = chart.releaseIfNeverShown();
                        const auto model = fresh();
                        QVERIFY2(model, qPrintable(where));
                        QVERIFY2(picture == model->reportPicture(), qPrintable(where));
                        QVERIFY2(chart.plotArr().empty() == !everShown, qPrintable(where));
                        if (!everShown)
                            QVERIFY2(released.size() == model->plotArr().size(), qPrintable(where));
                        break;
                    }
                    case 2: {
                        const int from = draw(300);
                        range = std::pair(from, from + 1 + draw(150));
                        chart.filterData(at(range->first), at(range->second));
                        break;
                    }
                    case 3:
                        range.reset();
                        chart.cancelFilter(false);
                        break;
                    case 4:
                        if (chart.isVisible()) {
                            chart.hide();
                        } else {
                            chart.show();
                            QVERIFY2(QTest::qWaitForWindowExposed(&chart), qPrintable(where));
                            everShown = true;
                            chart.finishSeries();
                            const auto model = fresh();
                            QVERIFY2(model, qPrintable(where));
                            QVERIFY2(chart.plotArr().size() == model->plotArr().size(),
                                     qPrintable(where));
                            QVERIFY2(
                                chart.hostView()->graphCount() == model->hostView()->graphCount(),
                                qPrintable(where));
                        }
                        break;
                    case 5:
                        if (chart.isVisible()) chart.zoomInPlot();
                        break;
                }
            }
        }
    }

    void rangeGivenBeforeTheViewLoadsIsApplied() {
        PlotDataViewController chart;
        chart.setDeviceList({logger("Wexa477", false, readings({1, 2, 3, 4}))});
        chart.setupView();
        chart.filterData(baseTime().addSecs(60), baseTime().addSecs(120));
        chart.loadViewIfNeeded();
        QCOMPARE(chart.state().kept(0).size(), size_t(2));
        chart.cancelFilter(false);
        QCOMPARE(chart.state().kept(0).size(), size_t(4));
        // An empty chart loads and then draws its loggers when they arrive.
        PlotDataViewController empty;
        empty.loadViewIfNeeded();
        QVERIFY(empty.plotArr().empty());
        empty.setDeviceList({logger("Wexa477", false, readings({1, 2}))});
        empty.setupView();
        QCOMPARE(empty.plotArr().size(), size_t(1));
    }
};

QTEST_MAIN(PlotDataViewControllerTest)
#include "PlotDataViewController_qtest.moc"
