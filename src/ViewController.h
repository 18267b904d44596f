#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTabWidget>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/NotificationCenter.h"
#include "controller/common/export/ReadExport.h"
#include "controller/common/history/DatabaseSelectDelegate.h"
#include "controller/common/tables/DataFilterDelegate.h"
#include "controller/common/tabs/ToolbarRules.h"
#include "controller/fda/GrantDelegate.h"
#include "devices/DeviceList.h"
#include "devices/DeviceMonitorDelegate.h"

class Device;
class DeviceBaseTabViewController;
class DeviceMonitor;
class DeviceTabViewController;
class LocalizedStringManager;
class DatabaseSelectorViewController;
class MultiDeviceTabViewController;
struct PlotSeries;

// The content of the main window: a tab view of logger tabs, and the single place where the
// application reacts to loggers being plugged in and out (the hot-plug monitor's delegate).
//
// A plugged-in logger: after a 1 s pause (a timer; devices reported meanwhile wait their turn
// in order) its ids are looked up in the supported list, the logger object is made
// (Device::createDevice; a serial scan runs on the scan queue while the window stays live, and
// later connections wait for it), a "connected" audit entry is written, and the logger's tab is
// reused (same serial number and model name) or opened. An unplugged logger: "DeviceDisconnect" is
// posted, its tab is marked ("gray") and keeps its data.
//
// A serial port whose logger answered but could not be identified is named in a notice after
// the scan that gave up on it, once (not again at later scans), and the read command asks such
// ports again (ComPortScan), also while no tab can be read. A USB logger of listed ids that gives
// no logger object is told in a notice too, each time it fails, with what failed.
class ViewController : public QTabWidget,
                       public DeviceMonitorDelegate,
                       public DataFilterDelegate,
                       public DatabaseSelectDelegate,
                       public GrantDelegate {
    Q_OBJECT
  public:
    explicit ViewController(QWidget* parent = nullptr);
    ~ViewController() override;

    // Loads the supported list and makes this the delegate of `monitor` (the shared one when
    // none is given), then starts it.
    void startMonitor();
    void startMonitor(DeviceMonitor& monitor, const QList<DeviceListEntry>& list);

    void didDeviceConnected(int pid, int vid, uint32_t locationID, const char* path) override;
    void didDeviceDisconnected(uint32_t locationID) override;

    // The enabled flags of the toolbar commands, recomputed from the selected tab's answers.
    using ToolbarState = ToolbarRules::State;
    void setToolbarEnabled();
    const ToolbarState& toolbarState() const { return toolbarState_; }

    // The read command: reads the selected tab's logger again; shadowData() also fetches the
    // records logged after the stop. Serial ports the scans gave up on or could not identify are
    // asked again: a scan runs the way an arrival's does (one scan at a time), whatever tab is
    // selected.
    void readData();
    void shadowData();
    // Stop logging and quick reset, each after a confirmation. A logger that refuses is reported
    // to the user and gets no success entry.
    void stopLogging();
    void formatData();
    // Opens the time-filter sheet preset to the selected tab's readings; an accepted range is
    // applied to the tab and kept window-wide (fStartTime/fEndTime) until cancelled.
    void filterData();
    void didFilter(DataFilterViewController* sheet, const QDateTime& startDate,
                   const QDateTime& endDate) override;
    void didCancelFilter(DataFilterViewController* sheet) override;
    // Drops the time filter of the selected tab and the window's time window.
    void cancelFilter();
    std::optional<QDateTime> fStartTime, fEndTime;
    // Opens the help document of the interface language (helpResource) with the desktop's
    // viewer; false when the document cannot be handed over. When the desktop then finds no
    // viewer for it, "无法打开帮助文档" is shown.
    bool help();
    // Hands a file to a viewer and calls `failed`, perhaps later, when none took it (tests
    // replace it; an empty function restores the desktop's viewer).
    using DocumentOpener = std::function<void(const QString& file, std::function<void()> failed)>;
    static void setDocumentOpener(DocumentOpener opener);
    // The help document for `language`: ":/help/帮助.pdf" when the interface shows the Chinese
    // texts (simplified Chinese, and Chinese variants without a table of their own),
    // ":/help/help.pdf" otherwise - also for languages that fall back to the English table, whose
    // users see an English interface.
    static QString helpResource(const LocalizedStringManager& language);
    // Whether any logger tab is downloading.
    bool isReading() const;
    // Before the window closes: with a download running, asks "A read is in progress. Stop it
    // and quit?"; YES stops every download (nothing half-read is saved) and allows the close.
    // With another serial operation under way (a scan, a configuration write, a stop) it asks
    // whether to quit once it has finished; YES lets the running one end (nothing is
    // half-written), drops those still waiting, and allows the close.
    bool mayClose();
    // The question's answer (tests replace it; an empty function restores the dialog).
    using QuitQuestion = std::function<bool(QWidget* parent, const QString& text)>;
    static void setQuitQuestion(QuitQuestion question);
    // Closes the selected tab; a live logger with readings is first offered to be saved.
    void closeTab();
    // The exit command, also the way the main window closes: asks "退出系统", and on "确定"
    // writes the exit audit entry and ends the program (ProgramLifecycle::quit). Asked once at a
    // time: a second request while the question shows does nothing. While a download or a serial
    // operation runs the question of mayClose is asked instead.
    void exitApplication();

    // The save command: stores the selected tab's first logger as a new saved read; `alert` shows
    // the success sheet (the toolbar item), the close question saves without it.
    void saveData(bool alert);

    // The history command: opens the picker of saved reads as a modal window (this is its
    // delegate); a picker already open is brought to the front instead.
    void loadHisData();
    DatabaseSelectorViewController* databaseViewcontroller() const;
    // The picker's choice: closes it and opens the rows in one several-logger tab.
    void didDatabaseSelected(const QList<DeviceLog>& rows) override;
    // Opens saved rows (list fetches; each archive is loaded here) in one new several-logger tab,
    // in the order given, with a progress window while they load. A row that does not decode is
    // skipped with a message naming it; null when none opened.
    MultiDeviceTabViewController* openSavedReads(const QList<DeviceLog>& rows);
    // Tab titles that tell saved and imported reads apart from a connected logger's tab (which
    // bears the model name): one saved read is "name (save time)", several are "历史数据 (n)";
    // an imported read is "name (file name)".
    static QString savedReadsTabTitle(const QList<DeviceLog>& rows, qsizetype opened);
    static QString importTabTitle(const QString& deviceName, const QString& path);

    // The export command: the save panel with the formats of the selected tab (EXCEL; PDF and
    // QVND for one logger), then the chosen writer over the window's time window, the result
    // message and the audit entry. Answers whether a file was written.
    struct ExportChoice {
        QString path;
        int tag = 0;  // ReadExport format tag
    };
    using ExportPanel = std::function<std::optional<ExportChoice>(
        QWidget* parent, const QString& proposedName, const QList<ReadExport::Format>& formats,
        int preselectedTag)>;
    using ImportPanel = std::function<std::optional<QString>(QWidget* parent)>;
    // The file and format written for a name typed into the export panel with format `chosenTag`
    // chosen: an extension of another offered format switches to that format, a name without
    // the chosen format's extension gets it.
    static std::optional<ExportChoice> resolveExportPath(const QString& typed, int chosenTag,
                                                         const QList<ReadExport::Format>& formats);
    // The file panels; tests replace them (empty functions restore the real ones).
    static void setFilePanels(ExportPanel exportPanel, ImportPanel importPanel);
    bool exportData();
    // The import command: a ".qvnd" file opened in a several-logger tab of its own.
    MultiDeviceTabViewController* importData();

    // The audit-trail command: after the right to view the trail (mask 16), the audit viewer as a
    // modal window. Writes no audit entry.
    void showLog();
    // The system settings command: after the right to change settings (mask 4), the settings
    // window as a modal window.
    void systemSetting();
    // The sign command: the signer proves who they are (GrantController), then chooses the
    // meaning of the signature for the selected tab's saved read.
    void signData();
    // The user information command: the account's information and password change.
    void userInfo();
    // The mail command: the reports the mail settings ask for are written and mailed to every
    // recipient through the mail script; the result is shown.
    void sendMail();
    void didGrant(const SystemUser& user) override;
    // Too many failed signings: the read can no longer be signed and an ordinary account is
    // locked; the toolbar follows.
    void didGrantFail(const SystemUser& user) override;

    // Saving a read: called on the posting thread for "notification_read_data_finish" (the
    // download's worker thread) and for "notification_save_data" (main thread), with the logger
    // to save. By default the read is stored in the shared database without a sheet.
    using SaveHandler = std::function<void(const std::shared_ptr<Device>& device)>;
    void setSaveHandler(SaveHandler handler);

    // The tab of a logger; "green" while its logger is connected, "gray" after it was unplugged,
    // empty for tabs without a connected logger.
    QString tabImage(int index) const;
    DeviceBaseTabViewController* loggerTab(int index) const;

    // The opening of the logger at `path` was refused for lack of permission. Called by the main
    // window, on this thread, while the opening runs: the permission hint tells that failure,
    // so the window's own notice about a logger that could not be opened leaves it out.
    void notePermissionRefused(const QString& path);

    // The pause before a plugged-in device is looked at (1 s; tests shorten it).
    static void setDefaultConnectDelay(std::chrono::milliseconds delay);

  signals:
    // A plugged-in device was handled: a tab was opened or reused (index), or -1 when ignored.
    void deviceHandled(int tabIndex);
    void toolbarStateChanged();

  private:
    // The chart picture of `tab` for an export or a mail, readied with the window live; none
    // when the tab was closed meanwhile. The series of charts set up only for the picture go to
    // `released`, for the command to drop on its worker.
    std::optional<QImage> readyPlotPicture(DeviceBaseTabViewController* tab,
                                           std::vector<PlotSeries>* released);
    // Shows why a command may not write to `device` and answers true, or answers false.
    static bool refuseWrite(QWidget* window, const Device& device);
    // The end of stop logging, on the main thread: the message, the audit entry, the reload.
    static void didStopLogging(QWidget* window, const std::shared_ptr<Device>& device,
                               DeviceTabViewController* tab, bool stopped);
    // `asked`: the scan the user asked for (readData), not an arrival's.
    void handleConnected(int pid, int vid, uint32_t locationID, const QByteArray& path,
                         bool asked = false);
    // Reads the selected tab's logger again (a configuration screen asks for it after a write).
    void reloadSelectedTab();
    // The serial scan the user asked for, the way an arrival of a plugged bridge goes.
    void scanAgain();
    // Names each port the scans could not identify that the window has not named yet.
    void tellUnidentifiedPorts();
    // A logger of known ids at `path` gave no logger object: a notice says what was found, what
    // failed and what to do. A path refused for lack of permission is left to the permission
    // hint the first time, which warns once per path; later refusals get the hint's text here.
    void tellUnopenedLogger(int vid, int pid, const QByteArray& path);
    // A logger object made for a plugged-in device (null: none): the audit entry and its tab.
    void didCreateDevice(const std::shared_ptr<Device>& device);
    // Marks the tabs of the logger at `locationID` as unplugged.
    void markDisconnected(uint32_t locationID);
    void setTabImage(int index, const QString& image);
    // Marks the tabs whose read is incomplete (title and tool tip).
    void markIncompleteReads();
    void saveData(const Notification& notification);

    QList<DeviceListEntry> deviceList_;
    ToolbarState toolbarState_;
    std::vector<NotificationObserver> observers_;
    std::shared_ptr<SaveHandler> saveHandler_;
    QPointer<DatabaseSelectorViewController> databaseViewcontroller_;
    bool exitAsking_ = false;
    // A serial scan runs; connections that come meanwhile wait in order.
    bool scanning_ = false;
    uint32_t scanningLocation_ = 0;
    bool scanningLeft_ = false;  // the scanned bridge was unplugged during the scan
    std::deque<std::function<void()>> pendingConnections_;
    // The serial bridges plugged in, in the order they came, and the last one that came: the
    // scan the user asks for goes as an arrival of one of them does.
    struct SerialBridge {
        int pid = 0;
        int vid = 0;
        uint32_t location = 0;
    };
    std::vector<SerialBridge> serialBridges_;
    std::optional<SerialBridge> lastSerialBridge_;
    bool scanAsked_ = false;  // the user's scan waits or runs
    // The unidentified ports named so far; one is named again once the scans forgot it (it
    // arrived again, or the user asked to read).
    QSet<QString> toldPorts_;
    // The paths whose latest opening was refused for lack of permission (notePermissionRefused),
    // and those whose refusal was left to the main window's permission hint, which warns once.
    QSet<QString> permissionRefused_;
    QSet<QString> permissionHinted_;
};
