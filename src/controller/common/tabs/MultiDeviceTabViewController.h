#pragma once

#include "controller/common/tabs/DeviceBaseTabViewController.h"

// The tab of reads that are not live: saved reads opened together from the history, or one
// archive file opened by the import command. It never reads a logger and has no clock; it hands
// its loggers to its data views once, when it loads, and drops the views that do not apply
// (signatures of several loggers, the audit list of a saved read).
class MultiDeviceTabViewController : public DeviceBaseTabViewController {
    Q_OBJECT
  public:
    explicit MultiDeviceTabViewController(QWidget* parent = nullptr);
    ~MultiDeviceTabViewController() override;

    // YES for an opened archive file, NO (the start) for saved reads. Set before the list.
    bool isImportData() const { return isImportData_; }
    void setIsImportData(bool value) { isImportData_ = value; }

    // Stores the list, then drops the signature view (several loggers) and the audit view.
    void setDeviceList(DeviceList list) override;

    // Hands the list to every data view and sets each one up, once. Runs when the tab is first
    // shown; the main window calls it right after adding the tab so the views are ready even
    // before the window paints.
    void loadViewIfNeeded();
    bool isViewLoaded() const { return viewLoaded_; }

    bool isSupportSave() const override { return false; }
    bool isSupportFilter() const override { return true; }
    bool isSupportExport() const override { return true; }
    bool isSupportSendMail() const override { return deviceList().size() == 1; }

    void filterData(std::optional<QDateTime> start, std::optional<QDateTime> end) override;
    void cancelFilter(bool flag) override;

    // Removes the signature views, unless the first logger brings signatures of its own (an
    // archive that carries them keeps them visible in any mode).
    void removeSignData();
    // Removes the audit-trail views, unless this is an opened archive whose first logger brings
    // audit entries of its own.
    void removeLogData();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void viewDidLoad();
    // Removes every tab item whose page is of the named class (the compliance views are known
    // here by class name only).
    void removePages(const char* className);

    bool isImportData_ = false;
    bool viewLoaded_ = false;
};
