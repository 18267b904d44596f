/*
 * Builds and runs the meaning chooser for one signature. The constructor lays out a read-only
 * signer field, a one-column table and two buttons, then fills the table from grantedLabels(),
 * which turns the signer's UserSign grants into SignLabel rows. Each selection change re-runs
 * updateOkButton(). signData() checks the signer's right, builds a DeviceLabel with a digest of
 * the stored read and hands it to Database::insert, whose callback posts the notification, writes
 * the audit entries and then updates the dialog. The saving_ and finished_ flags are shared by
 * updateOkButton(), signData(), cancel() and closeEvent(): they decide which button works and
 * whether the window may close.
 */
#include "controller/fda/LabelSelectController.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/NotificationCenter.h"
#include "base/StringHelper.h"
#include "controller/fda/GrantRules.h"
#include "controller/fda/LoginRules.h"
#include "controller/fda/SessionGuard.h"
#include "controller/fda/SignatureList.h"
#include "model/Database.h"
#include "model/DeviceLabel.h"
#include "model/DeviceLog.h"
#include "model/UserSign.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

LabelSelectController::LabelSelectController(const SystemUser& user, const QString& logid,
                                             QWidget* parent)
    : QDialog(parent), user_(user), logid_(logid) {
    setObjectName(QStringLiteral("LabelSelectController"));
    setWindowTitle(QString::fromUtf8(translatable("签名")));
    // A title bar only: no close, minimise or resize control.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    username_ = new QLineEdit(this);
    username_->setObjectName(QStringLiteral("username"));
    // The signer is fixed by the caller; the field only shows whose signature will be stored.
    username_->setReadOnly(true);

    // Starts with no rows; loadSignLabel() sets the row count and fills the cells.
    tableView_ = new QTableWidget(0, 1, this);
    tableView_->setObjectName(QStringLiteral("tableView"));
    tableView_->setHorizontalHeaderLabels({QString::fromUtf8(translatable("签注"))});
    tableView_->horizontalHeader()->setStretchLastSection(true);
    tableView_->verticalHeader()->setVisible(false);
    // Whole rows, one at a time, not editable: selectedRows() in signData() yields at most one
    // row, and its index is an index into userLabel_.
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView_->setMinimumSize(260, 180);

    okBtn_ = new QPushButton(QString::fromUtf8(translatable("确定")), this);
    okBtn_->setObjectName(QStringLiteral("okBtn"));
    cancelBtn_ = new QPushButton(QString::fromUtf8(translatable("取消")), this);
    cancelBtn_->setObjectName(QStringLiteral("cancelBtn"));
    // With autoDefault off and no default button, Enter presses neither button, so a signature is
    // stored only by a click.
    for (QPushButton* button : {okBtn_, cancelBtn_}) button->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(new QLabel(QString::fromUtf8(translatable("用户名")), this), username_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelBtn_);
    buttons->addWidget(okBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(tableView_);
    layout->addLayout(buttons);

    connect(okBtn_, &QPushButton::clicked, this, &LabelSelectController::signData);
    connect(cancelBtn_, &QPushButton::clicked, this, &LabelSelectController::cancel);
    // The selection model is taken once here; loadSignLabel() only clears and resizes the table,
    // so this connection stays valid.
    connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LabelSelectController::updateOkButton);

    ViewControllerHelper::localized(this);
    loadSignLabel();
    username_->setText(user_.username.value_or(QString()));
    // Nothing is selected yet, so the confirm button starts disabled.
    updateOkButton();
}

LabelSelectController::~LabelSelectController() = default;

// Walks the signer's grants in fetch order. Grants without a labelid are skipped, and so are
// grants whose meaning is no longer stored. For grants of labelid 3, 5 and 3 the result is meaning
// 3, then meaning 5.
QList<SignLabel> LabelSelectController::grantedLabels(const QString& username) {
    const Database& db = Database::sharedInstance();
    QList<SignLabel> labels;
    for (const UserSign& grant : db.fetchWhere<UserSign>(QStringLiteral("username"), username)) {
        if (!grant.labelid) continue;
        // A grant whose meaning was deleted is skipped; two grants of one meaning show it once.
        const std::optional<SignLabel> label =
            db.findFirst<SignLabel>(QStringLiteral("labelid"), *grant.labelid);
        if (!label) continue;
        // Duplicates are found by labelid, not by text: two meanings with the same text but
        // different ids both appear.
        const bool known = std::any_of(labels.cbegin(), labels.cend(), [&](const SignLabel& l) {
            return l.labelid == label->labelid;
        });
        if (!known) labels.append(*label);
    }
    return labels;
}

// clearContents() keeps the old rows, so setRowCount() follows; row n of the table always shows
// userLabel_[n].
void LabelSelectController::loadSignLabel() {
    userLabel_ = grantedLabels(user_.username.value_or(QString()));
    tableView_->clearContents();
    tableView_->setRowCount(int(userLabel_.size()));
    for (int row = 0; row < userLabel_.size(); ++row)
        tableView_->setItem(row, 0,
                            new QTableWidgetItem(userLabel_.at(row).label.value_or(QString())));
    updateOkButton();
}

// Example: a row is selected and no save is running, but logid_ is empty, so the button stays
// disabled.
void LabelSelectController::updateOkButton() {
    const bool selected = tableView_->selectionModel()->hasSelection();
    // A signature needs a saved data set to belong to: without a logid nothing is offered.
    okBtn_->setEnabled(selected && !saving_ && !finished_ && !logid_.isEmpty());
}

void LabelSelectController::signData() {
    const QModelIndexList rows = tableView_->selectionModel()->selectedRows();
    // The same checks as updateOkButton(), repeated because this public slot can be called without
    // the button.
    if (rows.isEmpty() || saving_ || finished_ || logid_.isEmpty()) return;
    const int row = rows.first().row();
    // Guards against a selection that no longer matches userLabel_.
    if (row < 0 || row >= userLabel_.size()) return;
    const SignLabel meaning = userLabel_.at(row);
    // The signer's account may have been locked or lost the right since he proved himself.
    if (!SessionGuard::maySign(user_.username.value_or(QString()))) {
        ViewControllerHelper::showAlert(this, localizedString("提示"),
                                        LoginRules::fill(localizedString("用户%@没有签名权限"),
                                                         user_.username.value_or(QString())));
        return;
    }

    DeviceLabel signature;
    signature.username = user_.username;
    signature.name = user_.name;
    signature.createTime = QDateTime::currentDateTime();
    signature.logid = logid_;
    signature.label = meaning.label;
    // The signature binds the read as it is stored now.
    if (const auto read =
            Database::sharedInstance().findFirst<DeviceLog>(QStringLiteral("logid"), logid_))
        signature.digest = SignatureList::digest(read->data);

    // Nothing is confirmed or recorded until the signature is stored; one press, one signature.
    saving_ = true;
    updateOkButton();
    // Cancelling is blocked while the insert runs; cancel() also returns early on saving_, which
    // covers Escape.
    cancelBtn_->setEnabled(false);
    // The callback gets copies of the values it needs and a guarded pointer that becomes null if
    // the dialog is deleted before the callback runs.
    QPointer<LabelSelectController> self(this);
    const QString logid = logid_;
    const QString username = user_.username.value_or(QString());
    const QString meaningText = meaning.label.value_or(QString());
    Database::sharedInstance().insert(signature, [self, logid, username, meaningText](bool saved) {
        // The notification and both audit entries are written even when the dialog is already
        // gone.
        if (saved) {
            NotificationCenter::defaultCenter().post(
                QString::fromLatin1(NotificationName::SignData), logid);
            // Entries of a signing carry the signer's name, the read and the meaning: the signer
            // need not be the logged-in user.
            Constants::addLog(username, GrantRules::kOperationSignData, GrantRules::kLogTypeData,
                              localizedString("签名成功"));
            Constants::addLog(username, GrantRules::kOperationSignData, GrantRules::kLogTypeData,
                              StringHelper::format(localizedString("用户%@签名了数据%@,签注:%@"),
                                                   {username, logid, meaningText}));
        }
        if (!self) return;
        self->saving_ = false;
        self->cancelBtn_->setEnabled(true);
        // On failure the flags are reset, so the same row can be confirmed again or the dialog
        // cancelled.
        if (!saved) {
            self->updateOkButton();
            ViewControllerHelper::showAlert(self, localizedString("提示"),
                                            localizedString("签名失败"));
            return;
        }
        // finished_ keeps the confirm button disabled and lets cancel() and closeEvent() end the
        // dialog without a failure entry.
        self->finished_ = true;
        self->updateOkButton();
        QPointer<LabelSelectController> dialog = self;
        // The dialog closes only after the alert is dismissed; the second guarded pointer covers
        // deletion while the alert is open.
        ViewControllerHelper::showAlert(self, localizedString("提示"), localizedString("签名成功"),
                                        [dialog](int) {
                                            if (dialog) dialog->QDialog::accept();
                                        });
    });
}

// The first unfinished call writes the failure entry and sets finished_, so a later call writes no
// second entry.
void LabelSelectController::cancel() {
    if (saving_) return;
    if (!finished_) {
        Constants::addLog(user_.username.value_or(QString()), GrantRules::kOperationSignData,
                          GrantRules::kLogTypeData,
                          LoginRules::fill(localizedString("用户%@签名数据失败"),
                                           user_.username.value_or(QString())));
        finished_ = true;
    }
    // QDialog::reject() is called explicitly, because this class's reject() calls cancel() and
    // would recurse.
    QDialog::reject();
}

void LabelSelectController::reject() {
    cancel();
}

void LabelSelectController::closeEvent(QCloseEvent* event) {
    // Only the two buttons end the dialog.
    if (isVisible() && !finished_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
