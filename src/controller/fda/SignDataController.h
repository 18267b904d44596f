#pragma once

#include <QList>

#include "controller/common/history/DeviceDataBaseViewController.h"
#include "controller/fda/SignatureList.h"

class QLabel;
class QPushButton;
class QTableWidget;

// The signature list of a logger tab. It always shows the first logger's data set: the
// signatures an opened archive carried (newest first, fixed), or else the stored signatures of
// the saved data set `logid` (oldest first), refreshed when a signature of that data set is
// stored ("notification_sign_data", object: the logid) and when the system settings change (the
// date pattern). A logger without logid and without archived signatures shows nothing.
//
// When the saved data set's signing was disabled (too many wrong signer passwords) a bar under
// the list says so, and an administrator can lift the lock there.
//
// The tabs recognise this view by its class name ("SignDataController").
class SignDataController : public DeviceDataBaseViewController {
    Q_OBJECT
  public:
    explicit SignDataController(QWidget* parent = nullptr);
    ~SignDataController() override;

    // Stores the loggers and reloads the list.
    void setDeviceList(DeviceList list) override;

    const QList<SignatureRow>& labels() const { return labels_; }
    QTableWidget* tableView() const { return tableView_; }
    QWidget* lockBar() const { return lockBar_; }
    QPushButton* liftLockBtn() const { return liftLockBtn_; }

  public slots:
    // The lift button: an administrator (as stored now) clears the signing lock of the data set.
    void liftSigningLock();

  protected:
    void viewDidLoad() override;

  private:
    // A reload is due for this notification (none: always), unless the list is an archive's.
    void loadData(const Notification* notification);
    void loadData();
    void reloadTable();

    QList<SignatureRow> labels_;
    QTableWidget* tableView_ = nullptr;
    QWidget* lockBar_ = nullptr;
    QPushButton* liftLockBtn_ = nullptr;
    NotificationObserver signObserver_;
    NotificationObserver settingObserver_;
};
