#include "controller/common/chart/PlotDataViewController.h"

#include <qcustomplot.h>

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/StringHelper.h"
#include "controller/common/chart/HumiAxisFormatter.h"
#include "controller/common/chart/NumberAxisTicker.h"
#include "controller/common/chart/PlotHostView.h"
#include "controller/common/chart/PlotReadout.h"
#include "controller/common/chart/TimeAxisTicker.h"
#include "controller/common/chart/ValueAxisTicker.h"
#include "devices/Device.h"
#include "until/FileDialogRules.h"
#include "until/MyTool.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

// The look of the two appearances.
struct PlotTheme {
    QColor background;
    QBrush plotBackground;
    QColor axisLine;
    QColor labelText;
    QColor legendFill;
    QColor legendText;
    QPen gridPen;
    QPen subGridPen;
};

PlotTheme themeFor(bool dark) {
    PlotTheme t;
    if (dark) {
        t.background = QColor(28, 31, 43);
        QLinearGradient gradient(0, 0, 0, 1);
        gradient.setCoordinateMode(QGradient::ObjectMode);
        gradient.setColorAt(0.0, QColor(46, 50, 66));
        gradient.setColorAt(1.0, QColor(22, 24, 34));
        t.plotBackground = QBrush(gradient);
        t.axisLine = QColor(190, 190, 190);
        t.labelText = Qt::white;
        t.legendFill = QColor(38, 42, 56);
        t.legendText = Qt::white;
        t.gridPen = QPen(QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.35f), 0.2);
        t.subGridPen = QPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.1f), 0.2);
    } else {
        t.background = Qt::white;
        t.plotBackground = QBrush(Qt::white);
        t.axisLine = Qt::black;
        t.labelText = Qt::black;
        t.legendFill = Qt::white;
        t.legendText = Qt::black;
        t.gridPen = QPen(QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.75f), 0.2);
        t.subGridPen = QPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.1f), 0.2);
    }
    return t;
}

void styleAxis(QCPAxis* axis, const PlotTheme& theme) {
    const QPen line(theme.axisLine, 1);
    axis->setBasePen(line);
    axis->setTickPen(line);
    axis->setSubTickPen(line);
    axis->setTickLabelColor(theme.labelText);
    axis->setLabelColor(theme.labelText);
    axis->grid()->setPen(theme.gridPen);
    axis->grid()->setSubGridPen(theme.subGridPen);
    axis->grid()->setSubGridVisible(true);
    axis->grid()->setZeroLinePen(Qt::NoPen);
}

// The picture's size when the chart was never laid out on screen.
constexpr int kFallbackWidth = 1000;
constexpr int kFallbackHeight = 600;

// Lets a ticker measure its labels against the axis as it is when ticks are made.
void giveLabelRoom(TickLabelRoom& room, QCPAxis* axis) {
    const QPointer<QCPAxis> guarded(axis);
    const bool horizontal = axis->orientation() == Qt::Horizontal;
    room.set(
        [guarded, horizontal]() -> double {
            if (!guarded || !guarded->axisRect()) return 0.0;
            return horizontal ? guarded->axisRect()->width() : guarded->axisRect()->height();
        },
        [guarded, horizontal](const QString& label) -> double {
            if (!guarded) return 0.0;
            const QFontMetricsF metrics(guarded->tickLabelFont());
            const QStringList lines = label.split(QLatin1Char('\n'));
            if (!horizontal) return metrics.lineSpacing() * double(lines.size());
            double widest = 0.0;
            for (const QString& line : lines)
                widest = std::max(widest, metrics.horizontalAdvance(line));
            return widest;
        });
}
}  // namespace

// A picture readied for drawing: its size and canvas, and the lines sampled for it. Filled by
// the work planPicture() answers; read here only once `ready` says that work has finished.
struct PlotDataViewController::PicturePlan {
    QSize size;
    QImage::Format format = QImage::Format_RGB32;
    QColor background;
    std::vector<PlotLineGraph::Sampled> lines;
    std::vector<bool> sampled;  // parallel to lines: whether the sampling gave a line
    QImage canvas;
    std::atomic<bool> ready{false};
};

PlotDataViewController::PlotDataViewController(QWidget* parent)
    : DeviceDataBaseViewController(parent) {
    setObjectName(QStringLiteral("PlotDataViewController"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The strip above the chart: axis and mode choices, zoom and picture commands.
    auto* strip = new QWidget(this);
    strip->setFixedHeight(35);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(8, 0, 8, 0);
    timeRadio_ = new QRadioButton(translatable("时间"), strip);
    snRadio_ = new QRadioButton(translatable("序号"), strip);
    tempRadio_ = new QRadioButton(translatable("温度"), strip);
    humiRadio_ = new QRadioButton(translatable("湿度"), strip);
    tempAndHumiRadio_ = new QRadioButton(translatable("温湿度"), strip);
    zoomInButton_ = new QPushButton(translatable("放大"), strip);
    zoomOutButton_ = new QPushButton(translatable("缩小"), strip);
    fitButton_ = new QPushButton(translatable("还原"), strip);
    saveButton_ = new QPushButton(translatable("保存图片"), strip);
    // The groups first: until a radio button is in a group, checking it unchecks every other
    // radio button of the same parent, which would leave the axis choice without a choice.
    auto* axisGroup = new QButtonGroup(this);
    axisGroup->addButton(timeRadio_);
    axisGroup->addButton(snRadio_);
    auto* modeGroup = new QButtonGroup(this);
    modeGroup->addButton(tempRadio_);
    modeGroup->addButton(humiRadio_);
    modeGroup->addButton(tempAndHumiRadio_);
    timeRadio_->setChecked(true);
    tempRadio_->setChecked(true);

    row->addWidget(timeRadio_);
    row->addWidget(snRadio_);
    row->addSpacing(24);
    row->addWidget(tempRadio_);
    row->addWidget(humiRadio_);
    row->addWidget(tempAndHumiRadio_);
    row->addStretch(1);
    row->addWidget(zoomInButton_);
    row->addWidget(zoomOutButton_);
    row->addWidget(fitButton_);
    row->addWidget(saveButton_);
    root->addWidget(strip);

    hostView_ = new PlotHostView(this);
    hostView_->setObjectName(QStringLiteral("hostView"));
    hostView_->setMinimumSize(200, 150);
    hostView_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    hostView_->setNoAntialiasingOnDrag(true);
    root->addWidget(hostView_, 1);

    // The right value axis shares the left one's range; only its labels differ.
    hostView_->yAxis2->setVisible(true);
    hostView_->yAxis2->setTickLabels(true);
    connect(hostView_->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), hostView_->yAxis2,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    hostView_->axisRect()->setMinimumMargins(QMargins(60, 10, 60, 50));

    // The legend sits in one row above the plot area, left-aligned.
    auto* legendRow = new QCPLayoutGrid;
    hostView_->plotLayout()->insertRow(0);
    hostView_->plotLayout()->addElement(0, 0, legendRow);
    hostView_->axisRect()->insetLayout()->take(hostView_->legend);
    legendRow->addElement(0, 0, hostView_->legend);
    legendRow->addElement(0, 1, new QCPLayoutElement(hostView_));
    legendRow->setColumnStretchFactor(0, 0.001);
    legendRow->setColumnStretchFactor(1, 1.0);
    legendRow->setMargins(QMargins(50, 10, 0, 0));
    hostView_->plotLayout()->setRowStretchFactor(0, 0.001);
    hostView_->legend->setFillOrder(QCPLegend::foColumnsFirst);
    hostView_->legend->setVisible(true);

    connect(hostView_, &QCustomPlot::mousePress, this,
            [this](QMouseEvent* event) { onPlotPress(event); });
    connect(axisGroup, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* b) { axisTypeChange(b); });
    connect(modeGroup, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* b) { plotTypeChange(b); });
    connect(zoomInButton_, &QPushButton::clicked, this, [this] { zoomInPlot(); });
    connect(zoomOutButton_, &QPushButton::clicked, this, [this] { zoomOutPlot(); });
    connect(fitButton_, &QPushButton::clicked, this, [this] { fitPlot(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveJpeg(); });

    applyTheme(darkMode());
}

PlotDataViewController::~PlotDataViewController() = default;

bool PlotDataViewController::darkMode() const {
    return MyTool::sharedSingleton().isDarkMode();
}

void PlotDataViewController::viewDidLoad() {
    DeviceDataBaseViewController::viewDidLoad();
    settingChange();
    settingObserver_ =
        observeNotification(QString::fromLatin1(NotificationName::SystemSettingChange),
                            [this](const Notification&) { settingChange(); });
}

void PlotDataViewController::viewWillAppear() {
    DeviceDataBaseViewController::viewWillAppear();
    everShown_ = true;
    rebuildIfReleased();
}

void PlotDataViewController::settingChange() {
    setupView();
}

void PlotDataViewController::appearanceChanged() {
    qInfo("Dark mode changed");
    reloadDarkMODE();
}

void PlotDataViewController::setupView() {
    if (!isViewLoaded()) return;
    const DeviceList& list = deviceList();
    if (list.size() == 1) {
        const auto& device = list.front();
        humiRadio_->setVisible(true);
        tempAndHumiRadio_->setVisible(true);
        if (device->isDoubleTemp() || !device->hasHumidity()) {
            humiRadio_->setVisible(false);
            tempAndHumiRadio_->setVisible(false);
            tempRadio_->setChecked(true);
        }
    } else if (list.size() > 1) {
        bool anyHumidity = false;
        for (const auto& device : list)
            anyHumidity = anyHumidity || (device && device->hasHumidity());
        humiRadio_->setVisible(anyHumidity);
        tempAndHumiRadio_->setVisible(false);
        tempRadio_->setChecked(true);
    }
    // The range computation over the stored range, with the unit of the first logger (the
    // history picker only opens reads of one unit together).
    Step step = stepOf(Step::Kind::Filter);
    step.refilter = true;
    if (const auto first = firstDevice()) step.tempUnits = PlotState::unitText(*first->config());
    request(std::move(step));
}

PlotDataViewController::Step PlotDataViewController::stepOf(Step::Kind kind) const {
    Step step;
    step.kind = kind;
    step.deviceList = deviceList();
    if (isViewLoaded()) {
        step.axis = snRadio_->isChecked() ? PlotAxisType::SerialNumber : PlotAxisType::Time;
        if (humiRadio_->isChecked()) {
            step.mode = PlotMode::Humidity;
        } else if (tempAndHumiRadio_->isChecked()) {
            step.mode = PlotMode::TemperatureAndHumidity;
        } else {
            step.mode = PlotMode::Temperature;
        }
    }
    return step;
}

void PlotDataViewController::filterData(std::optional<QDateTime> start,
                                        std::optional<QDateTime> end) {
    // Before the view loads the range is only kept, for the set-up that runs when it loads.
    Step step = stepOf(isViewLoaded() ? Step::Kind::Filter : Step::Kind::Store);
    step.start = std::move(start);
    step.end = std::move(end);
    request(std::move(step));
}

void PlotDataViewController::cancelFilter(bool flag) {
    // The mode switch shows on the buttons at once, so a change that follows starts from it.
    if (PlotState::cancelSwitchesToBothValues(deviceList(), flag))
        tempAndHumiRadio_->setChecked(true);
    Step step = stepOf(Step::Kind::Cancel);
    step.flag = flag;
    request(std::move(step));
}

void PlotDataViewController::reloadPlotView() {
    if (!isViewLoaded()) return;
    request(stepOf(Step::Kind::Redraw));
}

void PlotDataViewController::request(Step step) {
    pendingSteps_.push_back(std::move(step));
    // Taken on this thread when the worker is done, unless the chart is gone or wants a newer
    // build by then. The series' buffers are shared with the plot until it lets them go, so the
    // worker refills only those no longer shared.
    build_ = worker_.start(
        state_, pendingSteps_, darkMode(), isViewLoaded(), plotArr_,
        [self = QPointer<PlotDataViewController>(this)](const std::shared_ptr<Build>& build) {
            QCoreApplication* app = QCoreApplication::instance();
            if (!app) return;
            QMetaObject::invokeMethod(
                app,
                [self, build] {
                    if (self && self->build_ == build) self->takeBuild(build);
                },
                Qt::QueuedConnection);
        });
}

std::function<void()> PlotDataViewController::seriesWaiter() const {
    return [build = build_] {
        if (build) build->wait();
    };
}

void PlotDataViewController::finishSeries() {
    if (build_) takeBuild(build_);
}

std::vector<PlotSeries> PlotDataViewController::releaseIfNeverShown() {
    if (everShown_ || !isViewLoaded()) return {};
    finishSeries();
    if (released_) return {};
    picturePlan_.reset();
    pictureGraphs_.clear();
    hostView_->clearItems();
    hostView_->clearPlottables();
    hostView_->legend->setVisible(false);
    std::vector<PlotSeries> released = std::move(plotArr_);
    plotArr_.clear();
    released_ = true;
    return released;
}

void PlotDataViewController::prepareSeries() {
    loadViewIfNeeded();
    rebuildIfReleased();
}

void PlotDataViewController::rebuildIfReleased() {
    if (!released_) return;
    released_ = false;
    request(stepOf(Step::Kind::Redraw));
}

void PlotDataViewController::takeBuild(std::shared_ptr<Build> build) {
    build->wait();
    build_.reset();
    pendingSteps_.clear();
    Built& built = build->result();
    state_ = std::move(built.state);
    if (!built.drawn || !isViewLoaded()) return;
    released_ = false;
    plotArr_ = std::move(built.series);
    renderInGraphHostingView(build->dark, built.ranges);
}

void PlotDataViewController::reloadDarkMODE() {
    reloadPlotView();
}

void PlotDataViewController::applyTheme(bool dark) {
    const PlotTheme theme = themeFor(dark);
    hostView_->setBackground(QBrush(theme.background));
    hostView_->axisRect()->setBackground(theme.plotBackground);
    for (QCPAxis* axis :
         {hostView_->xAxis, hostView_->yAxis, hostView_->xAxis2, hostView_->yAxis2}) {
        styleAxis(axis, theme);
    }
    hostView_->legend->setBrush(QBrush(theme.legendFill));
    hostView_->legend->setBorderPen(QPen(theme.axisLine, 1));
    hostView_->legend->setTextColor(theme.legendText);
    hostView_->legend->setIconBorderPen(Qt::NoPen);
}

void PlotDataViewController::setupAxes(bool dark) {
    QCPAxis* x = hostView_->xAxis;
    if (state_.axis == PlotAxisType::Time) {
        auto ticker =
            QSharedPointer<TimeAxisTicker>::create(state_.minDate, TimeAxisTicker::labelPattern());
        giveLabelRoom(ticker->labelRoom(), x);
        x->setTicker(ticker);
    } else {
        auto ticker = QSharedPointer<NumberAxisTicker>::create();
        giveLabelRoom(ticker->labelRoom(), x);
        x->setTicker(ticker);
    }
    const bool humiMode = state_.mode == PlotMode::Humidity;
    const bool tempMode = state_.mode == PlotMode::Temperature;
    const bool bothMode = state_.mode == PlotMode::TemperatureAndHumidity;
    // Ticks carry the unit's sign ("25.0 °C", "70.0 %"), not its full name on every tick.
    const QString percent = PlotState::tickUnit(QStringLiteral("%"));
    const QString degrees = PlotState::tickUnit(state_.tempUnits);
    auto left = QSharedPointer<ValueAxisTicker>::create(
        HumiAxisFormatter(0.0f, humiMode ? percent : degrees));
    auto right = QSharedPointer<ValueAxisTicker>::create(
        HumiAxisFormatter(bothMode ? state_.tempHumiDiff : 0.0f, tempMode ? degrees : percent));
    giveLabelRoom(left->labelRoom(), hostView_->yAxis);
    giveLabelRoom(right->labelRoom(), hostView_->yAxis2);
    hostView_->yAxis->setTicker(left);
    hostView_->yAxis2->setTicker(right);
    hostView_->yAxis->setTickLabelPadding(2);
    hostView_->yAxis2->setTickLabelPadding(2);
    hostView_->yAxis->setLabel(QString());
    hostView_->yAxis2->setLabel(QString());
    // Only the left axis draws grid lines; the right one would draw the same lines again.
    hostView_->yAxis2->grid()->setVisible(false);
    hostView_->xAxis2->setVisible(false);
    const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
    for (QCPAxis* axis : {hostView_->xAxis, hostView_->yAxis, hostView_->yAxis2}) {
        axis->setTickLabelColor(text);
    }
}

void PlotDataViewController::addSeries(const PlotSeries& s) {
    if (s.kind == PlotSeries::Kind::Tags) {
        auto* marks = new QCPFinancial(hostView_->xAxis, hostView_->yAxis);
        marks->setName(s.title);
        marks->setChartStyle(QCPFinancial::csOhlc);
        marks->setPen(QPen(s.color, s.width));
        marks->setBrushPositive(QBrush(Qt::blue));
        marks->setBrushNegative(QBrush(Qt::blue));
        marks->setTwoColored(false);
        marks->setWidthType(QCPFinancial::wtAbsolute);
        marks->setWidth(8);
        QVector<QCPFinancialData> data;
        data.reserve(qsizetype(s.x.size()));
        for (size_t i = 0; i < s.x.size(); ++i) {
            data.append(QCPFinancialData(s.x[i], s.open[i], s.high[i], s.low[i], s.close[i]));
        }
        marks->data()->set(data, s.sorted);
        const QColor labelColor = darkMode() ? QColor(Qt::white) : QColor(Qt::black);
        for (size_t i = 0; i < s.x.size(); ++i) {
            auto* label = new QCPItemText(hostView_);
            label->setClipToAxisRect(true);
            label->position->setType(QCPItemPosition::ptPlotCoords);
            label->position->setCoords(s.x[i], std::max(s.high[i], s.low[i]));
            label->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
            label->setTextAlignment(Qt::AlignHCenter);
            label->setPadding(QMargins(0, 0, 0, 10));  // 10 away from the mark
            label->setColor(labelColor);
            label->setText(s.labels.value(qsizetype(i)));
        }
        if (!s.inLegend()) marks->removeFromLegend();
        return;
    }
    // Owned by the plot, which registers it.
    auto* graph = new PlotLineGraph(hostView_->xAxis, hostView_->yAxis);
    graph->setName(s.title);
    QPen pen(s.color, s.width);
    if (s.dashed) pen.setDashPattern({10.0 / s.width, 6.0 / s.width});
    graph->setPen(pen);
    graph->setLineStyle(QCPGraph::lsLine);
    // A line of a single reading would draw nothing; it shows as a dot. So does a single
    // reading beyond a limit between readings within it: the alarm colour marks it too.
    const auto finite = std::count_if(s.points.begin(), s.points.end(),
                                      [](const QCPGraphData& p) { return std::isfinite(p.value); });
    const bool alarm =
        s.kind == PlotSeries::Kind::AlarmHigh || s.kind == PlotSeries::Kind::AlarmLow;
    if ((s.kind == PlotSeries::Kind::Line && finite == 1) ||
        (alarm && PlotSeriesBuilder::hasIsolatedPoint(s.points))) {
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, s.color, s.color, 6));
    } else {
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    }
    graph->setAdaptiveSampling(true);
    graph->data()->set(s.points, s.sorted);  // shares the points, no copy
    if (!s.inLegend()) graph->removeFromLegend();
}

void PlotDataViewController::renderInGraphHostingView(bool dark,
                                                      const PlotSeriesBuilder::Ranges& ranges) {
    hostView_->clearItems();
    hostView_->clearPlottables();
    applyTheme(dark);
    setupAxes(dark);

    for (const PlotSeries& s : plotArr_) addSeries(s);
    hostView_->legend->setVisible(hostView_->legend->itemCount() > 0);

    // The marker line of the read-out: vertical, blue, hidden until a press.
    markerLine_ = new QCPItemStraightLine(hostView_);
    markerLine_->setPen(QPen(dark ? QColor(90, 150, 255) : QColor(0, 0, 255), 1));
    markerLine_->point1->setCoords(0, 0);
    markerLine_->point2->setCoords(0, 1);
    markerLine_->setVisible(false);

    // The read-out box.
    markerAnnotation_ = new QCPItemText(hostView_);
    markerAnnotation_->position->setType(QCPItemPosition::ptPlotCoords);
    markerAnnotation_->position->setCoords(0, 0);
    markerAnnotation_->setText(QStringLiteral("Annotation"));
    markerAnnotation_->setColor(Qt::red);
    QFont bold = markerAnnotation_->font();
    bold.setBold(true);
    markerAnnotation_->setFont(bold);
    markerAnnotation_->setPen(QPen(QColor(0, 0, 255), 1));
    markerAnnotation_->setBrush(QBrush(Qt::white));
    markerAnnotation_->setPadding(QMargins(2, 2, 2, 2));
    markerAnnotation_->setTextAlignment(Qt::AlignLeft);
    markerAnnotation_->setVisible(false);

    // The ranges that fit every series, computed with them; right at once, also before the
    // chart was laid out on screen (a picture taken right after a set-up shows the fitted chart).
    hostView_->xAxis->setRange(ranges.xLower, ranges.xUpper);
    hostView_->yAxis->setRange(ranges.yLower, ranges.yUpper);
    hostView_->replotWhenSeen();  // a plot off screen is drawn when it appears
}

const PlotState& PlotDataViewController::state() {
    finishSeries();
    return state_;
}

const std::vector<PlotSeries>& PlotDataViewController::plotArr() {
    finishSeries();
    return plotArr_;
}

PlotSeriesBuilder::Ranges PlotDataViewController::currentRanges() {
    finishSeries();
    return {hostView_->xAxis->range().lower, hostView_->xAxis->range().upper,
            hostView_->yAxis->range().lower, hostView_->yAxis->range().upper};
}

void PlotDataViewController::fitPlot() {
    finishSeries();
    // The fit is computed from the data, so it is right at once, also before the chart was
    // laid out on screen (a picture taken right after a set-up shows the fitted chart).
    const auto ranges = PlotSeriesBuilder::fitRanges(plotArr_, state_.axis);
    hostView_->xAxis->setRange(ranges.xLower, ranges.xUpper);
    hostView_->yAxis->setRange(ranges.yLower, ranges.yUpper);
    hostView_->replot(QCustomPlot::rpQueuedReplot);
}

void PlotDataViewController::zoomInPlot() {
    finishSeries();
    for (QCPAxis* axis : {hostView_->xAxis, hostView_->yAxis}) {
        axis->scaleRange(1.0 / 1.1, axis->range().center());
    }
    hostView_->replot(QCustomPlot::rpQueuedReplot);
}

void PlotDataViewController::zoomOutPlot() {
    finishSeries();
    for (QCPAxis* axis : {hostView_->xAxis, hostView_->yAxis}) {
        axis->scaleRange(1.0 / 0.9, axis->range().center());
    }
    hostView_->replot(QCustomPlot::rpQueuedReplot);
}

void PlotDataViewController::axisTypeChange(QAbstractButton* sender) {
    if (sender == snRadio_) {
        snRadio_->setChecked(true);
    } else {
        timeRadio_->setChecked(true);
    }
    reloadPlotView();
}

void PlotDataViewController::plotTypeChange(QAbstractButton* sender) {
    if (auto* radio = qobject_cast<QRadioButton*>(sender)) radio->setChecked(true);
    // The offset of the both-values mode stays that of the last range computation.
    reloadPlotView();
}

void PlotDataViewController::hideReadout() {
    if (markerAnnotation_) markerAnnotation_->setVisible(false);
    if (markerLine_) markerLine_->setVisible(false);
}

void PlotDataViewController::onPlotPress(QMouseEvent* event) {
    finishSeries();  // the press is read against the chart the user will see
    if (!hostView_->axisRect()->rect().contains(event->position().toPoint())) return;
    pointerDownAt(hostView_->xAxis->pixelToCoord(event->position().x()));
}

void PlotDataViewController::pointerDownAt(double x) {
    finishSeries();
    if (deviceList().size() > 1 || !markerAnnotation_ || !markerLine_) return;
    const QCPRange range = hostView_->xAxis->range();
    const auto hit = PlotReadout::locate(state_, x, range.lower, range.upper);
    if (!hit) {
        hideReadout();
        hostView_->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    const ReadingRow& record = state_.kept(0)[size_t(hit->index)];
    const auto& device = deviceList().front();
    markerAnnotation_->setText(PlotReadout::text(
        record, hit->index, state_.mode, device && device->isDoubleTemp(), state_.tempUnits));
    markerAnnotation_->position->setCoords(hit->markerX, hostView_->yAxis->range().center());
    // The box stands beside the marker line, on the side with more room, so the line stays seen.
    const bool rightHalf = hit->markerX > range.center();
    markerAnnotation_->setPositionAlignment((rightHalf ? Qt::AlignRight : Qt::AlignLeft) |
                                            Qt::AlignVCenter);
    markerAnnotation_->setVisible(true);
    markerLine_->point1->setCoords(hit->markerX, 0);
    markerLine_->point2->setCoords(hit->markerX, 1);
    markerLine_->setVisible(true);
    hostView_->replot(QCustomPlot::rpQueuedReplot);
}

bool PlotDataViewController::isReadoutVisible() {
    finishSeries();
    return markerAnnotation_ && markerAnnotation_->visible();
}

QString PlotDataViewController::readoutText() {
    finishSeries();
    return markerAnnotation_ ? markerAnnotation_->text() : QString();
}

std::optional<double> PlotDataViewController::markerX() {
    finishSeries();
    if (!markerLine_ || !markerLine_->visible()) return std::nullopt;
    return markerLine_->point1->coords().x();
}

QSize PlotDataViewController::pictureSize() const {
    // A chart that was never laid out on screen (or is squeezed very small) still gives a
    // picture a report can use.
    if (hostView_->width() < 400 || hostView_->height() < 300)
        return {kFallbackWidth, kFallbackHeight};
    return hostView_->size();
}

namespace {

// A report's chart shows the whole read, or the filtered range, never the viewport the user
// zoomed to: the axes take the fitted ranges while the picture is laid out and drawn, and the
// screen's ranges come back afterwards.
class FittedAxes {
  public:
    FittedAxes(QCustomPlot& plot, const std::optional<PlotSeriesBuilder::Ranges>& ranges)
        : plot_(plot), x_(plot.xAxis->range()), y_(plot.yAxis->range()), active_(ranges) {
        if (!ranges) return;
        plot_.xAxis->setRange(ranges->xLower, ranges->xUpper);
        plot_.yAxis->setRange(ranges->yLower, ranges->yUpper);
    }
    ~FittedAxes() {
        if (!active_) return;
        plot_.xAxis->setRange(x_);
        plot_.yAxis->setRange(y_);
    }
    FittedAxes(const FittedAxes&) = delete;
    FittedAxes& operator=(const FittedAxes&) = delete;

  private:
    QCustomPlot& plot_;
    QCPRange x_;
    QCPRange y_;
    bool active_;
};

}  // namespace

std::function<void()> PlotDataViewController::planPicture() {
    prepareSeries();
    finishSeries();
    const FittedAxes fitted(*hostView_, PlotSeriesBuilder::fitRanges(plotArr_, state_.axis));
    pictureGraphs_.clear();
    picturePlan_.reset();
    const QBrush background = hostView_->backgroundBrush();
    // The canvas stands in for the fresh pixmap the library would fill with an opaque colour.
    if (background.style() != Qt::SolidPattern || background.color().alpha() != 255) return [] {};
    auto plan = std::make_shared<PicturePlan>();
    plan->size = pictureSize();
    plan->format = QPixmap(1, 1).toImage().format();  // the format the library's pixmap has
    plan->background = background.color();
    hostView_->layOutFor(plan->size);
    const auto axis = PlotLineGraph::keyAxisOf(hostView_->xAxis);
    for (int i = 0; axis && i < hostView_->graphCount(); ++i) {
        auto* graph = dynamic_cast<PlotLineGraph*>(hostView_->graph(i));
        if (!graph || !graph->visible() || !graph->adaptiveSampling() ||
            graph->lineStyle() != QCPGraph::lsLine)
            continue;
        PlotLineGraph::Sampled line;
        line.source = *graph->data();  // shares the points
        line.axis = *axis;
        pictureGraphs_.emplace_back(graph);
        plan->lines.push_back(std::move(line));
    }
    plan->sampled.assign(plan->lines.size(), false);
    picturePlan_ = plan;
    return [plan] {
        for (size_t i = 0; i < plan->lines.size(); ++i) {
            PlotLineGraph::Sampled& line = plan->lines[i];
            const QCPGraphData* points =
                line.source.isEmpty() ? nullptr : &*line.source.constBegin();
            line.bounds = PlotSampling::visible(points, line.source.size(), line.axis);
            auto sampled =
                PlotSampling::line(points + line.bounds.begin, points + line.bounds.end, line.axis);
            if (!sampled) continue;
            line.line = std::move(*sampled);
            plan->sampled[i] = true;
        }
        // Filled here, so that its memory is taken and touched off the window's thread.
        QImage canvas(plan->size, plan->format);
        canvas.fill(plan->background);
        plan->canvas = std::move(canvas);
        plan->ready.store(true, std::memory_order_release);
    };
}

QImage PlotDataViewController::renderPicture(bool fitted) {
    prepareSeries();
    finishSeries();
    hideReadout();
    const FittedAxes axes(
        *hostView_,
        fitted ? std::optional(PlotSeriesBuilder::fitRanges(plotArr_, state_.axis)) : std::nullopt);
    if (fitted) hostView_->replotWhenSeen();  // the screen is drawn again with its own ranges
    const QSize size = pictureSize();
    // A plan serves one picture.
    const std::shared_ptr<PicturePlan> plan = std::move(picturePlan_);
    const std::vector<QPointer<PlotLineGraph>> graphs = std::move(pictureGraphs_);
    picturePlan_.reset();
    pictureGraphs_.clear();
    hostView_->layOutFor(size);  // settled already after a plan: one pass
    if (!plan || !plan->ready.load(std::memory_order_acquire) || plan->size != size) {
        return hostView_->toPixmap(size.width(), size.height(), 1.0).toImage();
    }
    // The graphs draw their sampled lines where nothing changed since the plan; any other graph
    // samples its points itself.
    for (size_t i = 0; i < graphs.size(); ++i) {
        if (graphs[i] && plan->sampled[i]) graphs[i]->setSampled(std::move(plan->lines[i]));
    }
    QImage canvas = std::move(plan->canvas);
    {
        QCPPainter painter(&canvas);
        hostView_->toPainter(&painter, size.width(), size.height());
    }
    for (const QPointer<PlotLineGraph>& graph : graphs) {
        if (graph) graph->setSampled(std::nullopt);
    }
    return canvas;
}

QImage PlotDataViewController::reportPicture() {
    loadViewIfNeeded();
    const bool readout = isReadoutVisible();
    const QImage image = renderPicture(true);
    if (readout) hostView_->replotWhenSeen();  // the screen loses the box and line too
    return image;
}

bool PlotDataViewController::writePicture(const QString& path, bool fitted) {
    if (fitted) return savePicture(reportPicture(), path);
    loadViewIfNeeded();
    const bool readout = isReadoutVisible();
    const QImage image = renderPicture(false);
    if (readout) hostView_->replotWhenSeen();
    return savePicture(image, path);
}

bool PlotDataViewController::savePicture(const QImage& image, const QString& path) {
    if (image.isNull()) {
        qWarning("Chart picture: could not render the chart");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("Chart picture: cannot write %s: %s", qPrintable(path),
                 qPrintable(file.errorString()));
        return false;
    }
    if (!image.convertToFormat(QImage::Format_RGB32).save(&file, "JPG", 100)) {
        qWarning("Chart picture: JPEG encoding of %s failed", qPrintable(path));
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qWarning("Chart picture: cannot write %s: %s", qPrintable(path),
                 qPrintable(file.errorString()));
        return false;
    }
    return true;
}

bool PlotDataViewController::saveToFile(const QString& path) {
    return writePicture(path, true);
}

bool PlotDataViewController::saveCurrentToFile(const QString& path) {
    // The user's own picture of the chart as it is shown.
    return writePicture(path, false);
}

void PlotDataViewController::saveJpeg() {
    auto* dialog = new QFileDialog(window(), localizedString("保存图片"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("JPEG (*.jpg)"));
    dialog->setDefaultSuffix(QStringLiteral("jpg"));
    dialog->setDirectory(FileDialogRules::lastFolder(QStringLiteral("picture")));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<PlotDataViewController> self(this);
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& chosen) {
        if (!self || chosen.isEmpty()) return;
        const QString path = FileDialogRules::withType(chosen, QStringLiteral("jpg"));
        FileDialogRules::rememberFolder(QStringLiteral("picture"), path);
        if (!self->saveCurrentToFile(path)) {
            ViewControllerHelper::showAlert(self, localizedString("图片保存失败"));
        }
    });
    dialog->open();
}

QString PlotDataViewController::chartPicturePath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("temp.jpg"));
}
