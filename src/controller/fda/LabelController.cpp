/*
 * Dialog for adding or renaming one signature meaning (SignLabel). Built with a label it renames
 * that label; built without one it creates a new one. save() trims and checks the text, then asks
 * SessionGuard::checkAdminister. After that, saveRename or saveAddition refuses a name another
 * label already has, writes to the store and waits for the result. On success it logs the change,
 * emits labelChanged and closes once the success alert is dismissed.
 */
#include "controller/fda/LabelController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

#include "base/StringHelper.h"
#include "controller/fda/SessionGuard.h"
#include "model/Database.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
constexpr int kOptAddLabel = 9;    // "新增签注"
constexpr int kOptEditLabel = 10;  // "编辑签注"
constexpr int kLogTypeUser = 0;

// Wraps the alert so callers pass the untranslated message; it is translated here.
void alert(QWidget* controller, const char* message,
           ViewControllerHelper::CompletionHandler handler = {}) {
    ViewControllerHelper::showAlert(controller, localizedString("提示"), localizedString(message),
                                    std::move(handler));
}
}  // namespace

LabelController::LabelController(std::optional<SignLabel> label, QWidget* parent)
    : QDialog(parent), label_(std::move(label)) {
    setObjectName(QStringLiteral("LabelWindow"));
    setWindowTitle(localizedString(label_ ? "编辑签注" : "新增签注"));
    setWindowModality(Qt::WindowModal);
    labelText_ = new QLineEdit(this);
    saveBtn_ = new QPushButton(localizedString("确定"), this);
    closeBtn_ = new QPushButton(localizedString("取消"), this);
    saveBtn_->setDefault(true);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(localizedString("签注名称"), this));
    row->addWidget(labelText_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closeBtn_);
    buttons->addWidget(saveBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    connect(saveBtn_, &QPushButton::clicked, this, &LabelController::save);
    connect(closeBtn_, &QPushButton::clicked, this, &QDialog::reject);

    if (label_) labelText_->setText(label_->label.value_or(QString()));
    ViewControllerHelper::localized(this);
}

void LabelController::alertExisting(const QString& text) {
    ViewControllerHelper::showAlert(
        this, localizedString("提示"),
        StringHelper::format(QStringLiteral("%@ %@"), {text, localizedString("已经存在")}));
}

void LabelController::save() {
    const QString text = labelText_->text().trimmed();
    if (text.isEmpty()) {
        alert(this, translatable("请输入签注名称"));
        return;
    }
    // The length is measured after trimming, in QString units (UTF-16 code units).
    if (text.size() > kMaxLength) {
        alert(this, translatable("签注名称长度不能大于12位"));
        return;
    }
    // The administrator check comes after the text checks, so input that would be refused anyway
    // is rejected before anyone is asked.
    if (!SessionGuard::checkAdminister(this)) return;
    if (label_)
        saveRename(text);
    else
        saveAddition(text);
}

void LabelController::saveRename(const QString& text) {
    const QString labelid = label_->labelid.value_or(QString());
    // Only a label with the same text and a different id counts as a duplicate, so saving a label
    // under its current name goes through.
    for (const SignLabel& other :
         Database::sharedInstance().fetchWhere<SignLabel>(QStringLiteral("label"), text)) {
        if (other.labelid != labelid) {
            alertExisting(text);
            return;
        }
    }
    // The log entry starts from the dialog's copy of the old name, replaced inside the write by
    // the name actually stored.
    QString oldLabel = label_->label.value_or(QString());
    const bool saved = Database::sharedInstance().saveAndWait([&](WriteContext& context) {
        std::optional<SignLabel> stored =
            context.findFirst<SignLabel>(QStringLiteral("labelid"), labelid);
        // A label that has been deleted meanwhile makes the write fail, and the user sees "保存失败".
        if (!stored) return false;
        oldLabel = stored->label.value_or(oldLabel);
        stored->label = text;
        return context.update(*stored);
    });
    if (!saved) {
        alert(this, translatable("保存失败"));
        return;
    }
    // The dialog's copy is updated so a later save compares against the new name.
    label_->label = text;
    Constants::addLog(
        kOptEditLabel, kLogTypeUser,
        StringHelper::format(localizedString("将签注%@修改为%@成功"), {oldLabel, text}));
    emit labelChanged();
    // The success alert's handler may run after the dialog is gone, so it holds a QPointer.
    QPointer<LabelController> self(this);
    alert(this, translatable("签注修改成功"), [self](int) {
        if (self) self->accept();
    });
}

void LabelController::saveAddition(const QString& text) {
    // An addition is refused when any stored label has exactly the trimmed text.
    if (Database::sharedInstance().findFirst<SignLabel>(QStringLiteral("label"), text)) {
        alertExisting(text);
        return;
    }
    SignLabel created;
    created.label = text;
    // A new id is a fresh UUID in upper case without braces.
    created.labelid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!Database::sharedInstance().insertAndWait(created)) {
        alert(this, translatable("保存失败"));
        return;
    }
    Constants::addLog(kOptAddLabel, kLogTypeUser,
                      StringHelper::format(localizedString("新增签注%@成功"), {text}));
    labelText_->clear();
    emit labelChanged();
    QPointer<LabelController> self(this);
    alert(this, translatable("签注添加成功"), [self](int) {
        if (self) self->accept();
    });
}
