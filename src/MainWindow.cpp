#include "MainWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>

#include "ViewController.h"
#include "until/StringHelper.h"
#include "until/ViewControllerHelper.h"
#include "until/view/CustomToolbarItem.h"

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!viewController_->mayClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), viewController_(new ViewController(this)) {
    setObjectName("MainWindow");
    setWindowTitle("Quillmere");
    setCentralWidget(viewController_);
    resize(1200, 800);
    buildToolbar();
}

CustomToolbarItem* MainWindow::addGovernedItem(const char* text, const QString& name) {
    auto* item = new CustomToolbarItem(localizedString(text), this);
    item->setObjectName(name);
    toolBar_->addAction(item);
    return item;
}

void MainWindow::buildToolbar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("toolbar"));
    toolBar_->setMovable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addToolBar(toolBar_);
    ViewController* vc = viewController_;

    readDataItem = addGovernedItem("读取数据", QStringLiteral("readDataItem"));
    connect(readDataItem, &QAction::triggered, vc, [vc] { vc->readData(); });
    shadowDataItem = addGovernedItem("影子数据", QStringLiteral("shadowDataItem"));
    connect(shadowDataItem, &QAction::triggered, vc, [vc] { vc->shadowData(); });
    saveDataItem = addGovernedItem("保存数据", QStringLiteral("saveDataItem"));
    connect(saveDataItem, &QAction::triggered, vc, [vc] { vc->saveData(true); });
    exportDataItem = addGovernedItem("导出数据", QStringLiteral("exportDataItem"));
    connect(exportDataItem, &QAction::triggered, vc, [vc] { vc->exportData(); });
    filterDataItem = addGovernedItem("数据过滤", QStringLiteral("filterDataItem"));
    connect(filterDataItem, &QAction::triggered, vc, [vc] { vc->filterData(); });
    cancelFilterItem = addGovernedItem("取消过滤", QStringLiteral("cancelFilterItem"));
    connect(cancelFilterItem, &QAction::triggered, vc, [vc] { vc->cancelFilter(); });
    stopLoggingItem = addGovernedItem("停止记录", QStringLiteral("stopLoggingItem"));
    connect(stopLoggingItem, &QAction::triggered, vc, [vc] { vc->stopLogging(); });
    formatItem = addGovernedItem("快速格式化", QStringLiteral("formatItem"));
    connect(formatItem, &QAction::triggered, vc, [vc] { vc->formatData(); });
    sendEmailItem = addGovernedItem("发送邮件", QStringLiteral("sendEmailItem"));
    connect(sendEmailItem, &QAction::triggered, vc, [vc] { vc->sendMail(); });
    signItem = addGovernedItem("签名", QStringLiteral("signItem"));
    connect(signItem, &QAction::triggered, vc, [vc] { vc->signData(); });
    closeItem = addGovernedItem("关闭|command", QStringLiteral("closeItem"));
    connect(closeItem, &QAction::triggered, vc, [vc] { vc->closeTab(); });
    toolBar_->addSeparator();
    historyItem = new NormalToolBarItem(localizedString("历史数据"), this);
    historyItem->setObjectName(QStringLiteral("historyItem"));
    connect(historyItem, &QAction::triggered, vc, [vc] { vc->loadHisData(); });
    toolBar_->addAction(historyItem);
    importItem = new NormalToolBarItem(localizedString("导入数据"), this);
    importItem->setObjectName(QStringLiteral("importItem"));
    connect(importItem, &QAction::triggered, vc, [vc] { vc->importData(); });
    toolBar_->addAction(importItem);
    logItem = new NormalToolBarItem(localizedString("审计追踪"), this);
    sysSettingItem = new NormalToolBarItem(localizedString("系统设置"), this);
    userItem = new NormalToolBarItem(localizedString("用户信息"), this);
    for (NormalToolBarItem* item : {logItem, sysSettingItem, userItem}) toolBar_->addAction(item);
    logItem->setObjectName(QStringLiteral("logItem"));
    connect(logItem, &QAction::triggered, vc, [vc] { vc->showLog(); });
    sysSettingItem->setObjectName(QStringLiteral("sysSettingItem"));
    connect(sysSettingItem, &QAction::triggered, vc, [vc] { vc->systemSetting(); });
    userItem->setObjectName(QStringLiteral("userItem"));
    connect(userItem, &QAction::triggered, vc, [vc] { vc->userInfo(); });
    auto* helpItem = new NormalToolBarItem(localizedString("帮助"), this);
    helpItem->setObjectName(QStringLiteral("helpItem"));
    connect(helpItem, &QAction::triggered, vc, [this, vc] {
        if (!vc->help())
            ViewControllerHelper::showAlert(this, localizedString("提示"),
                                            localizedString("无法打开帮助文档"));
    });
    toolBar_->addAction(helpItem);

    connect(vc, &ViewController::toolbarStateChanged, this, [this] { applyToolbarState(); });
    applyToolbarState();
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
}

QTabWidget* MainWindow::tabView() const {
    return viewController_;
}

void MainWindow::windowDidLoad() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
}
