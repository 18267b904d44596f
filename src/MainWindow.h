#pragma once

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QSet>
#include <QString>

#include "devices/DeviceAccess.h"

class CustomToolbarItem;
class NormalToolBarItem;
class QAction;
class QLabel;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class ViewController;

// The application's one main window; its content is the ViewController (logger tabs), or, while
// no tab is open, a short text that says how to start.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // A plugged logger at `path` could not be opened for lack of permission: the window says so
    // (the hint while no tab is open, and once per node a warning) with the command that
    // installs the udev rules.
    void showPermissionProblem(const QString& path);
    // The text of that notice, naming the node and the rules file's full path: how to install
    // the rules, or, when they are in force already, how to apply them.
    static QString permissionText(const QString& path, const DeviceAccess::Rules& rules);

    ViewController* viewController() const { return viewController_; }
    QTabWidget* tabView() const;

    // Opens the window maximized by the window manager (its title bar stays on screen).
    void windowDidLoad();

    QToolBar* toolBar() const { return toolBar_; }
    // Every command of the toolbar, in toolbar order (hidden ones included).
    const QList<QAction*>& toolbarItems() const { return items_; }
    // The text shown while no tab is open.
    QLabel* emptyHint() const { return emptyHint_; }

    // The governed toolbar items; their enabled state follows the selected tab.
    CustomToolbarItem *readDataItem = nullptr, *exportDataItem = nullptr, *filterDataItem = nullptr,
                      *saveDataItem = nullptr, *cancelFilterItem = nullptr, *closeItem = nullptr,
                      *sendEmailItem = nullptr, *stopLoggingItem = nullptr,
                      *shadowDataItem = nullptr, *signItem = nullptr, *formatItem = nullptr;
    NormalToolBarItem *historyItem = nullptr, *importItem = nullptr, *logItem = nullptr,
                      *sysSettingItem = nullptr, *userItem = nullptr, *helpItem = nullptr,
                      *exitItem = nullptr;

    // The command texts under the icons when the toolbar has room for them (on two lines, and in
    // a type down to kSmallestLabelPoints if need be), else icons only (the tooltips still name
    // every command and its shortcut).
    void fitToolbar();
    static constexpr qreal kSmallestLabelPoints = 9.0;

  protected:
    // Closing the window is the exit command: it asks first.
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void buildToolbar();
    void applyToolbarState();
    void applyComplianceItems();
    void updateContent();
    // Adds a command with its image, its shortcut and a tooltip that names the shortcut.
    void setUpItem(NormalToolBarItem* item, const QString& name, const QString& image,
                   const QKeySequence& shortcut);
    CustomToolbarItem* addGovernedItem(const char* text, const QString& name, const QString& image,
                                       const QKeySequence& shortcut);
    NormalToolBarItem* addItem(const char* text, const QString& name, const QString& image,
                               const QKeySequence& shortcut);

    ViewController* viewController_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QLabel* emptyHint_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QList<QAction*> items_;
    QSet<QString> permissionTold_;  // nodes whose permission problem has had its warning
    static QString emptyHintText();
    static QString savedReadsHintText();
};
