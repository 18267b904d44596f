#include "MainWindow.h"

#include <QGuiApplication>
#include <QScreen>

#include "ViewController.h"

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), viewController_(new ViewController(this)) {
    setObjectName("MainWindow");
    setWindowTitle("Quillmere");
    setCentralWidget(viewController_);
    resize(1200, 800);
}

QTabWidget* MainWindow::tabView() const {
    return viewController_;
}

void MainWindow::windowDidLoad() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
}
