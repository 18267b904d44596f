#include "MainWindow.h"

#include <QTabWidget>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), tabView_(new QTabWidget(this)) {
    setObjectName("MainWindow");
    setWindowTitle("Quillmere");
    tabView_->setDocumentMode(true);
    tabView_->setTabsClosable(true);
    setCentralWidget(tabView_);
    resize(1200, 800);
}
