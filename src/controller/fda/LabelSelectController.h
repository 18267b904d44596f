#pragma once

#include <QDialog>
#include <QList>

#include "model/SignLabel.h"
#include "model/SystemUser.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

// The meaning chooser ("LabelSelectController"), the second step of signing: it lists the
// meanings granted to the signer, and the chosen one is stored as a DeviceLabel of the data set
// `logid`. Cancelling is recorded as a failed signing. The window has a title bar only; it ends
// through its two buttons.
//
// The main window opens it from didGrant():
//   auto* dialog = new LabelSelectController(user, logid, this);
//   dialog->setAttribute(Qt::WA_DeleteOnClose);
//   dialog->open();
class LabelSelectController : public QDialog {
    Q_OBJECT
  public:
    LabelSelectController(const SystemUser& user, const QString& logid, QWidget* parent = nullptr);
    ~LabelSelectController() override;

    const SystemUser& user() const { return user_; }
    const QString& logid() const { return logid_; }
    // The signer's meanings, each once, in the order of the grants.
    const QList<SignLabel>& userLabel() const { return userLabel_; }

    QTableWidget* tableView() const { return tableView_; }
    QLineEdit* username() const { return username_; }
    QPushButton* okBtn() const { return okBtn_; }
    QPushButton* cancelBtn() const { return cancelBtn_; }

    // The signer's meanings: one per granted labelid that still exists, first grant first.
    static QList<SignLabel> grantedLabels(const QString& username);

  public slots:
    // The confirm button: stores the signature with the selected meaning.
    void signData();
    // The cancel button: records the failed signing and closes.
    void cancel();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape counts as the cancel button.
    void reject() override;

  private:
    void loadSignLabel();
    void updateOkButton();

    SystemUser user_;
    QString logid_;
    QList<SignLabel> userLabel_;
    QTableWidget* tableView_ = nullptr;
    QLineEdit* username_ = nullptr;
    QPushButton* okBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
    bool saving_ = false;
    bool finished_ = false;
};
