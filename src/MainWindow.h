#pragma once

#include <QMainWindow>
#include <QString>

class CustomToolbarItem;
class NormalToolBarItem;
class QTabWidget;
class QToolBar;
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

    QToolBar* toolBar() const { return toolBar_; }

    // The governed toolbar items; their enabled state follows the selected tab.
    CustomToolbarItem *readDataItem = nullptr, *exportDataItem = nullptr, *filterDataItem = nullptr,
                      *saveDataItem = nullptr, *cancelFilterItem = nullptr, *closeItem = nullptr,
                      *sendEmailItem = nullptr, *stopLoggingItem = nullptr,
                      *shadowDataItem = nullptr, *signItem = nullptr, *formatItem = nullptr;
    NormalToolBarItem *historyItem = nullptr, *importItem = nullptr, *logItem = nullptr,
                      *sysSettingItem = nullptr, *userItem = nullptr;

  protected:
    // A close while a read runs asks first (ViewController::mayClose).
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildToolbar();
    void applyToolbarState();
    CustomToolbarItem* addGovernedItem(const char* text, const QString& name);

    ViewController* viewController_ = nullptr;
    QToolBar* toolBar_ = nullptr;
};
