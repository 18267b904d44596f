#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Device;
class GraceSheet;
class ProgressView;

// The content of the read-progress sheet ("ProgressWindow"): one ProgressView row per logger,
// 100 points high each, stacked in the order the rows were added.
//
// addProgress, removeProgress and setProgress may be called from any thread: each queues its
// work on the main thread and returns at once, and the queued blocks run in the order they were
// queued, so progress queued after a row's addProgress finds the row.
class ProgressManagerViewController : public QDialog {
    Q_OBJECT
  public:
    explicit ProgressManagerViewController(QWidget* parent = nullptr);

    void addProgress(const std::shared_ptr<Device>& device);
    void removeProgress(const std::shared_ptr<Device>& device);
    void setProgress(const std::shared_ptr<Device>& device, int64_t total, int64_t current);
    // Lays the rows out at 100 points each and sizes the sheet to them.
    void resizeView();

    // The rows now shown, top to bottom (main thread).
    std::vector<ProgressView*> rows() const;
    ProgressView* rowFor(const Device* device) const;

    // The level shown for `current` of `total` readings: current / total in single precision,
    // times 100, truncated, kept within 0..100. A total of 0 or less (nothing expected, or not
    // known yet) shows 0 rather than dividing by zero.
    static int progressLevel(int64_t total, int64_t current);
    // The translated "正在读取数据：%ld/%ld" filled with current, then total.
    static QString progressText(int64_t total, int64_t current);

  private:
    void runOnMain(std::function<void()> work);
};

// The shared entry point of the read-progress sheet. A logger tab shows a row before a download,
// reports progress during it from the download thread, and hides the row at its end. The sheet
// opens as a window-modal sheet on the main window with the first row and closes with the last;
// when another sheet is already attached to the main window, rows are added without opening it.
// The sheet blocks the main window from its opening, but goes on screen only once the reads
// have lasted a moment (GraceSheet): a quick read never flashes a window up.
//
// show() and hide() run on the main thread; progress() may be called from any thread.
class ProgressManager {
  public:
    static ProgressManager& sharedInstance();

    ProgressManager();
    ~ProgressManager();
    ProgressManager(const ProgressManager&) = delete;
    ProgressManager& operator=(const ProgressManager&) = delete;

    void show(const std::shared_ptr<Device>& device);
    void hide(const std::shared_ptr<Device>& device);
    void progress(const std::shared_ptr<Device>& device, int64_t total, int64_t current);

    // The loggers that currently have a row, in order.
    const std::vector<std::shared_ptr<Device>>& viewDict() const { return viewDict_; }
    ProgressManagerViewController* managerVC() const { return managerVC_.data(); }
    // The window the sheet attaches to; by default the first main window of the application.
    void setHostWindow(QWidget* window) { host_ = window; }
    QWidget* hostWindow() const;
    // Whether the sheet is open over the host (blocking it), on screen or not yet.
    bool isSheetShown() const;
    // Whether the sheet is on screen.
    bool isSheetOnScreen() const;

  private:
    QPointer<QWidget> host_;
    QPointer<ProgressManagerViewController> managerVC_;
    QPointer<GraceSheet> sheet_;  // owned by managerVC_
    std::vector<std::shared_ptr<Device>> viewDict_;
};
