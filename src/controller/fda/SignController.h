#pragma once

#include <QList>
#include <QWidget>
#include <optional>

#include "base/NotificationCenter.h"
#include "controller/fda/AccountTable.h"
#include "model/SignLabel.h"
#include "model/SystemUser.h"
#include "model/UserSign.h"

class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class LabelController;

// The signature meanings page of the compliance settings window: the accounts beside the
// meanings, one check box per meaning granting it to the selected account, and the commands
// that add, rename and delete meanings.
class SignController : public QWidget {
    Q_OBJECT
  public:
    explicit SignController(QWidget* parent = nullptr);

    const QList<SystemUser>& userList() const { return tableView_->accounts(); }
    const QList<SignLabel>& labelList() const { return labelList_; }
    const QList<UserSign>& userLabel() const { return userLabel_; }
    std::optional<SystemUser> selectedUser() const;
    std::optional<SignLabel> selectedLabel() const;

    QTableWidget* tableView() const { return tableView_; }    // accounts
    QTableWidget* tableView1() const { return tableView1_; }  // meanings
    QPushButton* addBtn() const { return addBtn_; }
    QPushButton* editBtn() const { return editBtn_; }
    QPushButton* delBtn() const { return delBtn_; }

    static constexpr int kCheckColumn = 0;
    static constexpr int kLabelColumn = 1;

  public slots:
    void loadUser();
    void loadLabel();
    void loadUserLabel();
    void didLabelChange();
    // Open the meaning sheet (returned for callers that follow it; null when nothing to edit).
    LabelController* addLabel();
    LabelController* editLabel();
    void delLabel();

  private:
    void reloadLabels();
    void labelItemChanged(QTableWidgetItem* item);
    void setGrant(const SystemUser& user, const SignLabel& label, bool granted);
    void afterDel();
    LabelController* openSheet(std::optional<SignLabel> label);

    QList<SignLabel> labelList_;
    QList<UserSign> userLabel_;
    AccountTable* tableView_ = nullptr;
    QTableWidget* tableView1_ = nullptr;
    QPushButton* addBtn_ = nullptr;
    QPushButton* editBtn_ = nullptr;
    QPushButton* delBtn_ = nullptr;
    bool filling_ = false;  // redrawing the meanings: check-box changes are not the user's
};
