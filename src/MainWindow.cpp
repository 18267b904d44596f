#include "MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QThread>
#include <QToolBar>
#include <QToolButton>

#include "ViewController.h"
#include "base/StringHelper.h"
#include "devices/DeviceAccess.h"
#include "until/audit/Constants.h"
#include "until/widgets/CustomToolbarItem.h"
#include "until/widgets/ToolbarIcons.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
// A label of two or more words on two lines, broken at the space nearest its middle. A label of
// one word gets an empty second line: the buttons centre icon and label together, so only with
// labels of one height do the icons stand in one row.
QString wrappedLabel(const QString& text) {
    const qsizetype middle = text.size() / 2;
    qsizetype best = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u' ') continue;
        if (best < 0 || qAbs(i - middle) < qAbs(best - middle)) best = i;
    }
    if (best < 0) return text + QStringLiteral("\n\u00a0");
    QString wrapped = text;
    wrapped[best] = u'\n';
    return wrapped;
}

// The tooltip of a command: its name, and its shortcut when it has one.
QString tooltipFor(const QString& text, const QKeySequence& shortcut) {
    if (shortcut.isEmpty()) return text;
    return QStringLiteral("%1 (%2)").arg(text, shortcut.toString(QKeySequence::NativeText));
}

QKeySequence standardOr(QKeySequence::StandardKey key, const char* fallback) {
    const QKeySequence sequence(key);
    return sequence.isEmpty() ? QKeySequence(QString::fromLatin1(fallback)) : sequence;
}
}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), viewController_(new ViewController(this)) {
    setObjectName("MainWindow");
    setWindowTitle("Quillmere");
    content_ = new QStackedWidget(this);
    emptyHint_ = new QLabel(emptyHintText(), content_);
    emptyHint_->setObjectName(QStringLiteral("emptyHint"));
    emptyHint_->setAlignment(Qt::AlignCenter);
    emptyHint_->setWordWrap(true);
    emptyHint_->setMargin(24);
    content_->addWidget(emptyHint_);
    content_->addWidget(viewController_);
    setCentralWidget(content_);
    resize(1200, 800);
    buildToolbar();
    updateContent();

    // A logger that is plugged in but may not be opened is told in the window, not only in the
    // diagnostics: otherwise the window keeps asking to plug in a logger that is there.
    QPointer<MainWindow> self(this);
    DeviceAccess::setPermissionListener([self](const QString& path) {
        // A USB logger is opened on this thread when it arrives: its tab controller learns at
        // once that this hint tells why, before it decides what to tell of the logger.
        if (QThread::currentThread() == qApp->thread() && self)
            self->viewController_->notePermissionRefused(path);
        QMetaObject::invokeMethod(
            qApp,
            [self, path] {
                if (self) self->showPermissionProblem(path);
            },
            Qt::QueuedConnection);
    });
}

MainWindow::~MainWindow() {
    DeviceAccess::setPermissionListener({});
}

QString MainWindow::permissionText(const QString& path, const DeviceAccess::Rules& rules) {
    // clang-format off
    if (rules.inForce) {
        // Installing the rules again would change nothing: they are applied to a node when it
        // appears, and the seat's user gets the node at login.
        const QString text = localizedString("没有权限打开已插入的记录仪（%@），但udev规则（%@）已安装。请在终端中运行以下命令使规则生效，然后重新插入记录仪；如仍无法打开，请注销后重新登录：");
        return StringHelper::format(text, {path, rules.file}) + QLatin1Char('\n') +
               DeviceAccess::applyCommand();
    }
    if (rules.file.isEmpty()) {
        const QString text = localizedString("没有权限打开已插入的记录仪（%@）。找不到udev规则（%@），请重新安装本程序的软件包，然后重新插入记录仪。");
        return StringHelper::format(text,
                                    {path, QString::fromLatin1(DeviceAccess::kRulesFileName)});
    }
    const QString text = localizedString("没有权限打开已插入的记录仪（%@）。请在终端中运行以下命令安装udev规则（%@），然后重新插入记录仪：");
    // clang-format on
    return StringHelper::format(text, {path, rules.file}) + QLatin1Char('\n') +
           DeviceAccess::installCommand(rules.file);
}

void MainWindow::showPermissionProblem(const QString& path) {
    const QString text = permissionText(path, DeviceAccess::rules());
    // The notice carries a command to copy. (Only then is the hint selectable: a selectable
    // label lays its text out as a document, which the first sight of the window need not wait
    // for.)
    emptyHint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The logger is plugged in already: the notice takes the place of "plug in a logger".
    emptyHint_->setText(text + QStringLiteral("\n\n") + savedReadsHintText());
    if (permissionTold_.contains(path)) return;
    permissionTold_.insert(path);
    ViewControllerHelper::showWarning(this, localizedString("无法打开记录仪"), text);
}

QString MainWindow::emptyHintText() {
    return localizedString("请插入记录仪，程序会自动读取数据。") + QLatin1Char('\n') +
           savedReadsHintText();
}

QString MainWindow::savedReadsHintText() {
    return localizedString("已保存的数据可从“历史数据”打开，数据文件可从“导入数据”打开。");
}

void MainWindow::setUpItem(NormalToolBarItem* item, const QString& name, const QString& image,
                           const QKeySequence& shortcut) {
    item->setObjectName(name);
    item->setIcon(ToolbarIcons::icon(image));
    item->setProperty("image", image);
    item->setShortcut(shortcut);
    // The shortcut belongs to the window, not to the toolbar button: it works wherever the
    // focus is in the window (or when no widget has it), and also when the button is hidden in
    // the toolbar's overflow.
    item->setShortcutContext(Qt::WindowShortcut);
    item->setToolTip(tooltipFor(item->text(), shortcut));
    addAction(item);
    toolBar_->addAction(item);
    items_.append(item);
}

CustomToolbarItem* MainWindow::addGovernedItem(const char* text, const QString& name,
                                               const QString& image, const QKeySequence& shortcut) {
    auto* item = new CustomToolbarItem(localizedString(text), this);
    setUpItem(item, name, image, shortcut);
    return item;
}

NormalToolBarItem* MainWindow::addItem(const char* text, const QString& name, const QString& image,
                                       const QKeySequence& shortcut) {
    auto* item = new NormalToolBarItem(localizedString(text), this);
    setUpItem(item, name, image, shortcut);
    return item;
}

void MainWindow::buildToolbar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("toolbar"));
    toolBar_->setMovable(false);
    toolBar_->setIconSize(QSize(24, 24));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(toolBar_);
    ViewController* vc = viewController_;

    readDataItem = addGovernedItem("读取数据", QStringLiteral("readDataItem"),
                                   QStringLiteral("download"), QKeySequence::Refresh);
    connect(readDataItem, &QAction::triggered, vc, [vc] { vc->readData(); });
    shadowDataItem =
        addGovernedItem("影子数据", QStringLiteral("shadowDataItem"), QStringLiteral("shadow"),
                        QKeySequence(Qt::SHIFT | Qt::Key_F5));
    connect(shadowDataItem, &QAction::triggered, vc, [vc] { vc->shadowData(); });
    saveDataItem = addGovernedItem("保存数据", QStringLiteral("saveDataItem"),
                                   QStringLiteral("save"), QKeySequence::Save);
    connect(saveDataItem, &QAction::triggered, vc, [vc] { vc->saveData(true); });
    exportDataItem = addGovernedItem("导出数据", QStringLiteral("exportDataItem"),
                                     QStringLiteral("export"), QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(exportDataItem, &QAction::triggered, vc, [vc] { vc->exportData(); });
    filterDataItem = addGovernedItem("数据过滤", QStringLiteral("filterDataItem"),
                                     QStringLiteral("filter"), QKeySequence::Find);
    connect(filterDataItem, &QAction::triggered, vc, [vc] { vc->filterData(); });
    cancelFilterItem =
        addGovernedItem("取消过滤", QStringLiteral("cancelFilterItem"), QStringLiteral("cancel"),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    connect(cancelFilterItem, &QAction::triggered, vc, [vc] { vc->cancelFilter(); });
    stopLoggingItem =
        addGovernedItem("停止记录", QStringLiteral("stopLoggingItem"), QStringLiteral("stop"),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    connect(stopLoggingItem, &QAction::triggered, vc, [vc] { vc->stopLogging(); });
    formatItem =
        addGovernedItem("快速格式化", QStringLiteral("formatItem"), QStringLiteral("format"),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    connect(formatItem, &QAction::triggered, vc, [vc] { vc->formatData(); });
    sendEmailItem =
        addGovernedItem("发送邮件", QStringLiteral("sendEmailItem"), QStringLiteral("send_email"),
                        QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(sendEmailItem, &QAction::triggered, vc, [vc] { vc->sendMail(); });
    signItem = addGovernedItem("签名", QStringLiteral("signItem"), QStringLiteral("sign"),
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
    connect(signItem, &QAction::triggered, vc, [vc] { vc->signData(); });
    closeItem = addGovernedItem("关闭|command", QStringLiteral("closeItem"),
                                QStringLiteral("close"), QKeySequence::Close);
    connect(closeItem, &QAction::triggered, vc, [vc] { vc->closeTab(); });
    toolBar_->addSeparator();
    historyItem = addItem("历史数据", QStringLiteral("historyItem"), QStringLiteral("history"),
                          QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(historyItem, &QAction::triggered, vc, [vc] { vc->loadHisData(); });
    importItem = addItem("导入数据", QStringLiteral("importItem"), QStringLiteral("import"),
                         QKeySequence::Open);
    connect(importItem, &QAction::triggered, vc, [vc] { vc->importData(); });
    logItem = addItem("审计追踪", QStringLiteral("logItem"), QStringLiteral("log"),
                      QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(logItem, &QAction::triggered, vc, [vc] { vc->showLog(); });
    sysSettingItem =
        addItem("系统设置", QStringLiteral("sysSettingItem"), QStringLiteral("settings"),
                standardOr(QKeySequence::Preferences, "Ctrl+,"));
    connect(sysSettingItem, &QAction::triggered, vc, [vc] { vc->systemSetting(); });
    userItem = addItem("用户信息", QStringLiteral("userItem"), QStringLiteral("user"),
                       QKeySequence(Qt::CTRL | Qt::Key_U));
    connect(userItem, &QAction::triggered, vc, [vc] { vc->userInfo(); });
    helpItem = addItem("帮助", QStringLiteral("helpItem"), QStringLiteral("help"),
                       QKeySequence::HelpContents);
    connect(helpItem, &QAction::triggered, vc, [this, vc] {
        if (!vc->help())
            ViewControllerHelper::showWarning(this, localizedString("帮助"),
                                              localizedString("无法打开帮助文档"));
    });
    exitItem = addItem("退出", QStringLiteral("exitItem"), QStringLiteral("exit"),
                       standardOr(QKeySequence::Quit, "Ctrl+Q"));
    connect(exitItem, &QAction::triggered, vc, [vc] { vc->exitApplication(); });

    applyComplianceItems();
    connect(vc, &ViewController::toolbarStateChanged, this, [this] {
        applyToolbarState();
        updateContent();
    });
    applyToolbarState();
    fitToolbar();
}

void MainWindow::applyComplianceItems() {
    // Signatures, the audit trail and user accounts exist only in compliance mode; switching it
    // on restarts the program, so the toolbar is decided once.
    const bool compliance = Constants::isComplianceMode();
    for (QAction* item : {static_cast<QAction*>(logItem), static_cast<QAction*>(signItem),
                          static_cast<QAction*>(userItem)}) {
        item->setVisible(compliance);
    }
}

void MainWindow::applyToolbarState() {
    const ViewController::ToolbarState& state = viewController_->toolbarState();
    readDataItem->setCustomEnabled(state.readData);
    exportDataItem->setCustomEnabled(state.exportData);
    filterDataItem->setCustomEnabled(state.filter);
    saveDataItem->setCustomEnabled(state.save);
    cancelFilterItem->setCustomEnabled(state.filter);
    closeItem->setCustomEnabled(state.close);
    sendEmailItem->setCustomEnabled(state.sendMail);
    stopLoggingItem->setCustomEnabled(state.stopLogging);
    shadowDataItem->setCustomEnabled(state.shadowData);
    signItem->setCustomEnabled(state.sign);
    formatItem->setCustomEnabled(state.format);
    // A command that is off for a reason the user can act on says so in its tooltip.
    const auto explain = [](QAction* item, const QString& reason) {
        QString base = item->property("baseToolTip").toString();
        if (base.isEmpty()) {
            base = item->toolTip();
            item->setProperty("baseToolTip", base);
        }
        item->setToolTip(reason.isEmpty() ? base
                                          : base + QLatin1Char('\n') + localizedString(reason));
    };
    explain(stopLoggingItem, state.stopLogging ? QString() : state.stopLoggingReason);
    explain(formatItem, state.format ? QString() : state.formatReason);
}

void MainWindow::updateContent() {
    content_->setCurrentWidget(viewController_->count() > 0 ? static_cast<QWidget*>(viewController_)
                                                            : emptyHint_);
}

void MainWindow::fitToolbar() {
    if (!toolBar_) return;
    const int available = width();
    const auto apply = [this](Qt::ToolButtonStyle style, bool wrap, qreal pointSize) {
        for (QAction* item : std::as_const(items_))
            item->setIconText(wrap ? wrappedLabel(item->text()) : item->text());
        toolBar_->setToolButtonStyle(style);
        // The window's own font, or the labels' smaller one.
        QFont font;
        if (pointSize > 0) {
            font = this->font();
            font.setPointSizeF(pointSize);
        }
        toolBar_->setFont(font);
        // The hint is cached; it must be measured again for the labels just set.
        for (QAction* item : std::as_const(items_)) {
            if (QWidget* button = toolBar_->widgetForAction(item)) button->updateGeometry();
        }
        toolBar_->layout()->invalidate();
    };
    // Full labels, then labels on two lines, then those in a smaller type (a large font in a
    // window of ordinary width), and only then icons alone: no command may end up behind the
    // toolbar's overflow arrow.
    apply(Qt::ToolButtonTextUnderIcon, false, 0);
    if (toolBar_->sizeHint().width() <= available) return;
    apply(Qt::ToolButtonTextUnderIcon, true, 0);
    if (toolBar_->sizeHint().width() <= available) return;
    const qreal base = font().pointSizeF();
    for (qreal size = base - 0.5; base > 0 && size >= kSmallestLabelPoints; size -= 0.5) {
        apply(Qt::ToolButtonTextUnderIcon, true, size);
        if (toolBar_->sizeHint().width() <= available) return;
    }
    apply(Qt::ToolButtonIconOnly, false, 0);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    fitToolbar();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitToolbar();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window stays until the exit command has been confirmed; the confirmed exit ends the
    // program, which closes it.
    event->ignore();
    viewController_->exitApplication();
}

QTabWidget* MainWindow::tabView() const {
    return viewController_;
}

void MainWindow::windowDidLoad() {
    // A window as large as the screen would put its title bar off screen under some window
    // managers; the window manager's own maximize keeps it in place.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize available = screen->availableGeometry().size();
        resize(available.width() * 4 / 5, available.height() * 4 / 5);
    }
    setWindowState(windowState() | Qt::WindowMaximized);
}
