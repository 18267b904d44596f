#pragma once

#include <QMainWindow>

class QTabWidget;
class ViewController;

// The application's one main window; its content is the ViewController (logger tabs).
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);

    ViewController* viewController() const { return viewController_; }
    QTabWidget* tabView() const;

    // Sizes the window to the screen it is on.
    void windowDidLoad();

  private:
    ViewController* viewController_ = nullptr;
};
