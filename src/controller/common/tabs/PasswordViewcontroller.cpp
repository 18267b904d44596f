/*
 * Builds a password dialog that deletes itself when closed, so each instance serves one request.
 * beginSheet defers opening through SheetQueue until the parent's window is free, with waiting_
 * covering the wait. OK passes the typed text to the delegate and then accepts; Cancel only
 * rejects.
 */
#include "controller/common/tabs/PasswordViewcontroller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/StringHelper.h"
#include "until/widgets/SheetQueue.h"
#include "until/widgets/ViewControllerHelper.h"

PasswordViewcontroller::PasswordViewcontroller(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PasswordWindow"));
    setWindowTitle(QString::fromUtf8(translatable("提示")));
    setAttribute(Qt::WA_DeleteOnClose);
    label_ = new QLabel(this);
    passInput_ = new QLineEdit(this);
    passInput_->setEchoMode(QLineEdit::Password);
    okButton_ = new QPushButton(QString::fromUtf8(translatable("确定")), this);
    cancelButton_ = new QPushButton(QString::fromUtf8(translatable("取消")), this);
    // As the default button, OK is pressed by Enter in the field, which reaches doOK.
    okButton_->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    buttons->addWidget(okButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(passInput_);
    layout->addLayout(buttons);

    connect(okButton_, &QPushButton::clicked, this, &PasswordViewcontroller::doOK);
    connect(cancelButton_, &QPushButton::clicked, this, &PasswordViewcontroller::doCancel);

    // Called only after label_ exists, since it writes the label's text.
    setFirstTime(true);
    ViewControllerHelper::localized(this);
}

void PasswordViewcontroller::setFirstTime(bool firstTime) {
    firstTime_ = firstTime;
    label_->setText(firstTime ? localizedString("请输入密码")
                              : localizedString("您输入的密码有误,请重新输入"));
}

void PasswordViewcontroller::beginSheet() {
    SheetQueue::markAsking(this);
    QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    // Set before the wait starts and cleared in the callback before open(), so isAsking() stays
    // true across the gap.
    waiting_ = true;
    SheetQueue::whenFree(over, this, [this] {
        waiting_ = false;
        setWindowModality(Qt::WindowModal);
        open();
        passInput_->setFocus();
        SheetQueue::takeKeyboardOnceShown(this);
    });
}

void PasswordViewcontroller::doOK() {
    // The text goes over exactly as typed: a password may begin or end with spaces.
    const QString text = passInput_->text();
    // An empty field is refused with an alert; the prompt stays open and the delegate is not
    // called.
    if (text.isEmpty()) {
        ViewControllerHelper::showAlert(this, localizedString("提示"),
                                        localizedString("请输入密码"));
        return;
    }
    // The delegate runs before the sheet ends, so a new prompt after a wrong password (or the
    // progress sheet of the read) is set up while this one is still attached.
    if (delegate_) delegate_->didPasswordInput(text);
    accept();
}

void PasswordViewcontroller::doCancel() {
    // Rejecting calls no delegate method, so the delegate hears nothing of a cancel from here.
    reject();
}
