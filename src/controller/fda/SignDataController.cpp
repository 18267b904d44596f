/*
 * Lists the signatures of the first device's data set and shows whether each still matches that
 * data. An archived device supplies its signatures directly; otherwise they are read from the
 * store by logid. When any of them carries a digest, the read's data is fetched and hashed so
 * SignatureList::fromStore can mark mismatches, which reloadTable paints. The read's signDisabled
 * flag shows a bar whose button lifts the lock through GrantController after an administrator
 * check, and signature notifications for this logid or setting changes reload the page.
 */
#include "controller/fda/SignDataController.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "base/DateHelper.h"
#include "base/StringHelper.h"
#include "controller/fda/GrantController.h"
#include "controller/fda/SessionGuard.h"
#include "devices/Device.h"
#include "model/Database.h"
#include "model/DeviceLog.h"
#include "until/UserDateFormat.h"

SignDataController::SignDataController(QWidget* parent) : DeviceDataBaseViewController(parent) {
    setObjectName(QStringLiteral("SignDataController"));
    const QStringList columns = SignatureList::columns();
    tableView_ = new QTableWidget(0, int(columns.size()), this);
    tableView_->setObjectName(QStringLiteral("tableView"));
    tableView_->setHorizontalHeaderLabels(
        {QString::fromUtf8(translatable("序号")), QString::fromUtf8(translatable("用户名")),
         QString::fromUtf8(translatable("姓名")), QString::fromUtf8(translatable("签名时间")),
         QString::fromUtf8(translatable("签注")), QString::fromUtf8(translatable("校验"))});
    tableView_->verticalHeader()->setVisible(false);
    tableView_->horizontalHeader()->setStretchLastSection(true);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tableView_);

    lockBar_ = new QWidget(this);
    lockBar_->setObjectName(QStringLiteral("lockBar"));
    auto* lockText = new QLabel(QString::fromUtf8(translatable("此数据已禁止签名")), lockBar_);
    liftLockBtn_ = new QPushButton(QString::fromUtf8(translatable("解除签名锁定")), lockBar_);
    liftLockBtn_->setObjectName(QStringLiteral("liftLockBtn"));
    // Not an auto-default button, so pressing Enter elsewhere in a dialog holding this page does
    // not lift the lock.
    liftLockBtn_->setAutoDefault(false);
    auto* bar = new QHBoxLayout(lockBar_);
    bar->setContentsMargins(6, 2, 6, 2);
    bar->addWidget(lockText);
    bar->addStretch();
    bar->addWidget(liftLockBtn_);
    layout->addWidget(lockBar_);
    lockBar_->hide();
    connect(liftLockBtn_, &QPushButton::clicked, this, &SignDataController::liftSigningLock);
}

SignDataController::~SignDataController() = default;

void SignDataController::viewDidLoad() {
    DeviceDataBaseViewController::viewDidLoad();  // translates the column titles
    // The signature may be stored on another thread; the base hands the call to this thread.
    signObserver_ = observeNotification(QString::fromLatin1(NotificationName::SignData),
                                        [this](const Notification& note) { loadData(&note); });
    loadData();
    // Setting changes reload without filtering by device.
    settingObserver_ =
        observeNotification(QString::fromLatin1(NotificationName::SystemSettingChange),
                            [this](const Notification&) { loadData(); });
}

void SignDataController::setDeviceList(DeviceList list) {
    DeviceDataBaseViewController::setDeviceList(std::move(list));
    // A null notification reloads in both branches of the filter, archive or not.
    loadData(nullptr);
}

void SignDataController::loadData(const Notification* notification) {
    const std::shared_ptr<Device> device = firstDevice();
    // An archive's signatures never change.
    if (device && !device->deviceLabel().empty()) {
        // Only a direct call, such as a new device list, reloads an archive; notifications are
        // dropped.
        if (!notification) loadData();
        return;
    }
    // A signature of another data set.
    if (notification && notification->hasObject() &&
        notification->objectAs<QString>() != (device ? device->logid() : QString()))
        return;
    // A notification without an object, or with this data's logid, reloads like a direct call.
    loadData();
}

void SignDataController::loadData() {
    const std::shared_ptr<Device> device = firstDevice();
    // Hidden first, so a bar from the previous data set does not stay over an archive, an unsaved
    // read or a read that is not locked.
    lockBar_->hide();
    if (!device) return;
    const std::vector<DeviceLabelModelPtr> archived = device->deviceLabel();
    if (!archived.empty()) {
        labels_ = SignatureList::fromArchive(archived);
    } else if (device->logid().isEmpty()) {
        // Never saved, or an archive without signatures: there is nothing to list.
        return;
    } else {
        const Database& database = Database::sharedInstance();
        const QList<DeviceLabel> signatures =
            database.fetchWhere<DeviceLabel>(QStringLiteral("logid"), device->logid());
        // The read's archive (megabytes for a long read) is fetched and hashed only when a
        // signature has a digest to be checked against.
        const bool checked = std::any_of(signatures.begin(), signatures.end(),
                                         [](const DeviceLabel& label) { return label.digest; });
        std::optional<QString> current;
        // Only the first matching read is used, both for the lock flag and for the data.
        const QList<DeviceLog> reads =
            database.fetch<DeviceLog>(FetchRequest()
                                          .where(QStringLiteral("logid"), device->logid())
                                          .limited(1)
                                          .withoutBulky());
        // With no read row, the bar stays hidden and current stays empty, so fromStore has no
        // digest of the data to compare.
        if (!reads.isEmpty()) {
            lockBar_->setVisible(reads.first().signDisabled);
            if (checked) {
                if (const auto data =
                        database.fetchBlob<DeviceLog>(reads.first().rowId, QStringLiteral("data")))
                    current = SignatureList::digest(*data);
            }
        }
        labels_ = SignatureList::fromStore(signatures, current);
    }
    reloadTable();
}

void SignDataController::reloadTable() {
    const QStringList columns = SignatureList::columns();
    // clearContents deletes the old items, keeping the headers, before setRowCount sizes the table
    // to the new list.
    tableView_->clearContents();
    tableView_->setRowCount(int(labels_.size()));
    for (int row = 0; row < labels_.size(); ++row) {
        for (int column = 0; column < columns.size(); ++column) {
            // Each cell's text comes from SignatureList::cellText, given the row's signature, its
            // row index and the column's key, with dates formatted through UserDateFormat.
            auto* item = new QTableWidgetItem(SignatureList::cellText(
                labels_.at(row), row, columns.at(column), &UserDateFormat::format));
            // A signature that no longer fits its readings must not pass for a valid one.
            if (labels_.at(row).check == SignatureRow::Check::Mismatch) {
                // Every cell of a mismatching row gets white text on a fixed dark background.
                item->setForeground(Qt::white);
                item->setBackground(QColor(0xc0, 0x39, 0x2b));
            }
            tableView_->setItem(row, column, item);
        }
    }
}

void SignDataController::liftSigningLock() {
    const std::shared_ptr<Device> device = firstDevice();
    // There is nothing to lift without a device or for a read that was never saved.
    if (!device || device->logid().isEmpty()) return;
    // Judged by the account logged in now, not the one that opened the tab.
    if (!SessionGuard::checkAdminister(window())) return;
    // Disabled until the lift answers, so a second click cannot send another request meanwhile.
    liftLockBtn_->setEnabled(false);
    QPointer<SignDataController> self(this);
    // The success flag is ignored: the page reloads either way, and the reload reads signDisabled
    // again, so the bar shows the stored state.
    GrantController::liftSigningLock(device->logid(), [self](bool) {
        // The page may have been destroyed before the answer arrived.
        if (!self) return;
        self->liftLockBtn_->setEnabled(true);
        self->loadData();
    });
}
