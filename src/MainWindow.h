#pragma once

#include <QMainWindow>

class QTabWidget;

// The application's one main window: logger tabs under a toolbar.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    QTabWidget* tabView() const { return tabView_; }

private:
    QTabWidget* tabView_ = nullptr;
};
