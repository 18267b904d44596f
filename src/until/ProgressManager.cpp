/*
 * Shows one progress row per device that is reading data, in a window-modal sheet over the main
 * window. ProgressManager, a single instance for the whole run, keeps the devices with open reads
 * in viewDict_. The first show attaches the view controller to the host window and opens it
 * through a GraceSheet, when a host exists and no other sheet is there; the hide that empties the
 * list closes it. The controller's addProgress, removeProgress and setProgress queue their work
 * through invokeMethod, rows are found by the device's address, and resizeView stacks them 100
 * pixels apart.
 */
#include "until/ProgressManager.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QThread>
#include <cmath>
#include <mutex>

#include "base/StringHelper.h"
#include "devices/Device.h"
#include "until/widgets/GraceSheet.h"
#include "until/widgets/ProgressView.h"
#include "until/widgets/TransientWindowFocus.h"

namespace {
constexpr int kRowHeight = 100;
constexpr int kSheetWidth = 600;

// Another window-modal dialog (a password prompt, an alert) already attached to `host`.
bool hasOtherSheet(QWidget* host, const QWidget* own) {
    if (!host) return false;
    const auto dialogs = host->findChildren<QDialog*>();
    for (QDialog* dialog : dialogs) {
        if (dialog != own && dialog->isVisible() && dialog->windowModality() != Qt::NonModal)
            return true;
    }
    return false;
}
}  // namespace

// ---------------------------------------------------------------- ProgressManagerViewController

ProgressManagerViewController::ProgressManagerViewController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(localizedString("读取数据"));
    resize(kSheetWidth, kRowHeight);
}

void ProgressManagerViewController::runOnMain(std::function<void()> work) {
    // Queued even when called on the main thread, so callers on any thread never touch the widgets
    // themselves and the work runs from the event loop.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// Example: total 3 and current 2 give 66 (truncated, not rounded); a current beyond the total
// gives 100; a zero or negative count gives 0.
int ProgressManagerViewController::progressLevel(int64_t total, int64_t current) {
    if (total <= 0 || current <= 0) return 0;
    const float ratio = static_cast<float>(current) / static_cast<float>(total);
    const float level = std::trunc(ratio * 100.0f);
    if (level >= 100.0f) return 100;
    return static_cast<int>(level);
}

QString ProgressManagerViewController::progressText(int64_t total, int64_t current) {
    QString text = localizedString("正在读取数据：%ld/%ld");
    // The first "%ld" takes `current` and the second takes `total`: after the first replace, the
    // next search finds the remaining one, so 5 of 20 reads as "5/20".
    text.replace(text.indexOf(QLatin1String("%ld")), 3, QString::number(current));
    text.replace(text.indexOf(QLatin1String("%ld")), 3, QString::number(total));
    return text;
}

void ProgressManagerViewController::addProgress(const std::shared_ptr<Device>& device) {
    runOnMain([this, device] {
        auto* row = new ProgressView(this);
        row->setDevice(device);
        row->progress()->setRange(0, 100);
        row->progress()->setValue(1);
        row->progressLabel()->setText(progressText(0, 0));
        row->show();
        resizeView();
    });
}

void ProgressManagerViewController::removeProgress(const std::shared_ptr<Device>& device) {
    // Only the address is captured, so the queued work does not keep the device alive and finds
    // the row by comparing pointers.
    const Device* key = device.get();
    runOnMain([this, key] {
        if (ProgressView* row = rowFor(key)) {
            row->hide();
            // Unparenting takes the row out of children() at once, so resizeView below no longer
            // counts it even though deletion waits for the event loop.
            row->setParent(nullptr);
            row->deleteLater();
            resizeView();
        }
    });
}

void ProgressManagerViewController::setProgress(const std::shared_ptr<Device>& device,
                                                int64_t total, int64_t current) {
    const Device* key = device.get();
    runOnMain([this, key, total, current] {
        ProgressView* row = rowFor(key);
        // A report for a device that has no row is dropped.
        if (!row) return;
        row->progressLabel()->setText(progressText(total, current));
        row->progress()->setRange(0, 100);
        row->progress()->setValue(progressLevel(total, current));
    });
}

std::vector<ProgressView*> ProgressManagerViewController::rows() const {
    std::vector<ProgressView*> result;
    for (QObject* child : children()) {
        if (auto* row = qobject_cast<ProgressView*>(child)) result.push_back(row);
    }
    return result;
}

ProgressView* ProgressManagerViewController::rowFor(const Device* device) const {
    if (!device) return nullptr;
    for (ProgressView* row : rows()) {
        if (row->device() == device) return row;
    }
    return nullptr;
}

// Example: three rows make a sheet 300 pixels high, each row 100 high and as wide as the sheet (at
// least 600); with no rows the last size stays.
void ProgressManagerViewController::resizeView() {
    const std::vector<ProgressView*> all = rows();
    if (all.empty()) return;
    const int sheetWidth = std::max(width(), kSheetWidth);
    const int sheetHeight = static_cast<int>(all.size()) * kRowHeight;
    setFixedSize(sheetWidth, sheetHeight);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i]->setGeometry(0, static_cast<int>(i) * kRowHeight, sheetWidth, kRowHeight);
}

// ---------------------------------------------------------------- ProgressManager

ProgressManager& ProgressManager::sharedInstance() {
    // Never deleted, so ~ProgressManager does not run at program exit.
    static ProgressManager* instance = new ProgressManager;  // lives for the whole run
    return *instance;
}

ProgressManager::ProgressManager() : managerVC_(new ProgressManagerViewController) {}

ProgressManager::~ProgressManager() {
    delete managerVC_.data();
}

QWidget* ProgressManager::hostWindow() const {
    // An explicit host wins; otherwise the first visible main window among the top-level widgets
    // is used.
    if (host_) return host_.data();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible()) return widget;
    }
    return nullptr;
}

bool ProgressManager::isSheetShown() const {
    return managerVC_ && managerVC_->isVisible();
}

bool ProgressManager::isSheetOnScreen() const {
    return sheet_ && sheet_->isOnScreen();
}

void ProgressManager::show(const std::shared_ptr<Device>& device) {
    if (!device) return;
    if (!managerVC_) {
        // The sheet went with the window it was attached to; a new main window gets a new one.
        managerVC_ = new ProgressManagerViewController;
        // The list is cleared along with the controller, because its rows went with the old one.
        viewDict_.clear();
    }
    managerVC_->addProgress(device);
    // Only the first device of a batch opens the sheet; later ones just add rows to it.
    if (viewDict_.empty()) {
        QWidget* host = hostWindow();
        // A sheet that is already attached (an alert, a prompt) keeps its place; the row is
        // still kept and shows once a later read opens the sheet.
        if (host && !hasOtherSheet(host, managerVC_.data())) {
            // Qt::Dialog keeps it a window of its own while it belongs to the host.
            if (managerVC_->parentWidget() != host) managerVC_->setParent(host, Qt::Dialog);
            managerVC_->setWindowModality(Qt::WindowModal);
            TransientWindowFocus::watch(managerVC_.data());
            if (!sheet_) sheet_ = new GraceSheet(managerVC_.data());
            sheet_->open();
        }
    }
    // Added after the test, so an empty list means no read is running; the same device shown twice
    // is listed twice.
    viewDict_.push_back(device);
}

void ProgressManager::hide(const std::shared_ptr<Device>& device) {
    if (!device) return;
    if (managerVC_) managerVC_->removeProgress(device);
    // Only the first match is removed, so each show needs its own hide.
    for (auto it = viewDict_.begin(); it != viewDict_.end(); ++it) {
        if (it->get() == device.get()) {
            viewDict_.erase(it);
            break;
        }
    }
    // The keyboard goes back to the window the sheet was on, whether or not the sheet ever had
    // it (TransientWindowFocus, watching the sheet).
    if (viewDict_.empty() && managerVC_) {
        // Without a GraceSheet (no sheet was ever opened) the controller is hidden directly.
        if (sheet_)
            sheet_->close();
        else
            managerVC_->hide();
    }
}

// Reports that arrive after the controller is gone are dropped.
void ProgressManager::progress(const std::shared_ptr<Device>& device, int64_t total,
                               int64_t current) {
    // Any thread: the view controller queues the work on the main thread.
    if (managerVC_) managerVC_->setProgress(device, total, current);
}
