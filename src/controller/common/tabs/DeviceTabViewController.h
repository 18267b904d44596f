#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include "controller/common/tabs/DeviceBaseTabViewController.h"
#include "controller/common/tabs/PasswordInputDelegate.h"
#include "controller/common/tabs/PasswordViewcontroller.h"
#include "controller/common/tabs/ReadEnd.h"

class DeviceConfig;

// The tab of one connected logger ("DeviceTabViewController" for a USB logger,
// "DeviceTabViewController1" for a serial one). One second after it receives its logger it
// checks the logger's password (asking the user when needed), shows a progress row, downloads
// the readings on a worker thread and hands the read to its data views; it also advances the
// logger's clock once a second.
//
// Reads. Only one download per tab runs at a time: a read asked for while one is running is
// queued and starts when the running one ends, so two downloads never share one connection.
// A serial logger's reads (the reload's settings and statistics, the download) run as jobs of
// its own queue (LoggerJobs), in order with its other operations, so the window stays live.
// The worker shares ownership of the logger with the tab; closing or destroying the tab while a
// download runs lets it go: the download ends on its own (the transports time out on a logger
// that went away) on its thread, which LoggerJobs owns and joins, its progress row is removed,
// and its result no longer reaches the tab; how it ended is still told (ReadEnd).
//
// Every read ends in one place (endRead, or ReadEnd directly for a read the tab let go of): its
// outcome is decided by ReadEnd and told once. A failure's notice stays until the user answers
// it; a good read, here or in another tab, never takes it back.
class DeviceTabViewController : public DeviceBaseTabViewController, public PasswordInputDelegate {
    Q_OBJECT
  public:
    enum class Kind { Usb, Com };

    explicit DeviceTabViewController(Kind kind, QWidget* parent = nullptr);
    ~DeviceTabViewController() override;

    Kind kind() const { return kind_; }

    // Stores the list (exactly one connected logger) and schedules readData() after readDelay.
    void setDeviceList(DeviceList list) override;

    bool isSupportReadData() const override;
    bool isSupportSave() const override;
    bool isSupportFilter() const override;
    bool isSupportExport() const override;
    bool isSupportSendMail() const override;
    bool isSupportStopLogging() const override;
    bool isSupportShadowData() const override;
    bool isSupportFormat() const override;

    void filterData(std::optional<QDateTime> start, std::optional<QDateTime> end) override;
    void cancelFilter(bool flag) override;
    // Stops the clock, cancels a running download and closes the data views.
    void close() override;

    // Reads the connected logger again: its settings and statistics, then readData(). For a
    // serial logger the reads and the download are one job of its queue, under the progress row.
    void reloadData();
    // The password check, then the progress row and the download (or the prompt).
    void readData();

    void didPasswordInput(const QString& password) override;

    // The password check as a rule: a logger whose configuration says isPasswordEnable 1 needs
    // `stored` to equal its Password exactly; any other logger passes.
    static bool passwordAccepted(const DeviceConfig& config, const std::optional<QString>& stored);

    const std::optional<QString>& storedpassword() const { return storedpassword_; }
    bool isReading() const { return job_ != nullptr; }
    // Stops a running download for good (the program quits): the logger ends it after its
    // current exchange and nothing of it is saved. YES once no download of this tab is running
    // any more, waiting at most `wait` for it.
    bool stopReading(std::chrono::milliseconds wait);
    PasswordViewcontroller* passwordPrompt() const { return prompt_.data(); }
    QTimer* timer() const { return timer_; }

    // Pauses (the program waits 1 s; tests shorten them).
    static void setDefaultReadDelay(std::chrono::milliseconds delay);
    static void setDefaultClockInterval(std::chrono::milliseconds interval);

    // Where a later issue plugs in the configuration screen of a connected logger: it is added
    // as the last data view (the connected tab's data views get each read like the others).
    void addConfigurationView(QWidget* view, const QString& title);

    // A read that did not bring every reading: the logger's name and what was read ("400 of
    // 1,000 readings read; the logger stopped answering"). Empty after a complete read.
    QString readIncompleteText() const;

  signals:
    // Emitted on the main thread after the views got a finished read (tests and tools).
    void readFinished();
    // Emitted when a read was not started or did not end well, with the message shown.
    void readFailed(const QString& message);

  private:
    struct ReadJob;
    // What the tab showed before a re-read, restored when the re-read fails.
    struct EarlierRead;
    // Keeps the complete read `from` holds (the tab's logger when none is given).
    void keepEarlierRead(const std::shared_ptr<Device>& from = nullptr);
    static void restoreEarlierRead(Device& device, const EarlierRead& earlier);
    // The one end of every read the tab still takes: how it ended, told once (ReadEnd).
    void endRead(const Device& device, const ReadEnd::Facts& facts);
    void checkAndRead();
    bool checkPasswor() const;
    void showPassDlg();
    // The prompt was declined: the read ends as the user's choice.
    void passwordDeclined();
    // The progress row and the download; with readSettingsFirst the settings and statistics
    // are read first in the same job, and the download follows only when they allow it.
    void startDownload(bool readSettingsFirst = false);
    // A reload whose settings did not allow the download: the usual checks (message, prompt).
    void checkAfterReload(const std::shared_ptr<ReadJob>& job);
    void finishRead(const std::shared_ptr<ReadJob>& job);
    void firstLoad();
    void cancelRunningRead();

    Kind kind_;
    QTimer* timer_ = nullptr;
    QTimer* readTimer_ = nullptr;
    std::optional<QString> storedpassword_;
    QPointer<PasswordViewcontroller> prompt_;
    std::shared_ptr<ReadJob> job_;
    std::shared_ptr<EarlierRead> earlier_;
    bool readQueued_ = false;
};
