/*
 * Builds the system settings dialog and loads the stored values into its fields. The recipient
 * list emailStrList_ is the model, and the list widget is redrawn from it. The constructor order
 * matters: the widgets exist before the format choices are filled, and the choices exist before
 * loadSetting selects the stored codes. Save and test mail both read the fields through
 * currentValues and let SystemSettingRules check them; a save stores, closes, logs and then
 * notifies listeners. Enabling compliance mode is separate from saving: after a confirmation it
 * writes the default signature meanings to the database, switches the mode on and restarts the
 * program.
 */
#include "controller/common/settings/SystemSettingViewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include "base/LocalizedStringManager.h"
#include "base/NotificationCenter.h"
#include "base/StringHelper.h"
#include "controller/fda/ProgramLifecycle.h"
#include "model/Database.h"
#include "model/SignLabel.h"
#include "model/WriteContext.h"
#include "until/SecretSettings.h"
#include "until/audit/ComplianceModeSwitch.h"
#include "until/audit/Constants.h"
#include "until/widgets/PopUpHelper.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
// A text of the view, translated with the whole view tree by ViewControllerHelper::localized.
QString text(const char* untranslated) {
    // Returns the source text unchanged, so every text set this way must already be on its widget
    // when the constructor calls ViewControllerHelper::localized.
    return QString::fromUtf8(untranslated);
}

// A function-local static: one opener shared by every settings window, built on first use and
// empty until setComplianceSettingsOpener is called.
SystemSettingViewController::ComplianceSettingsOpener& complianceSettingsOpener() {
    static SystemSettingViewController::ComplianceSettingsOpener opener;
    return opener;
}
}  // namespace

// fdaSetting reads the opener at click time, so a new opener also takes effect in windows already
// open.
void SystemSettingViewController::setComplianceSettingsOpener(ComplianceSettingsOpener opener) {
    complianceSettingsOpener() = std::move(opener);
}

SystemSettingViewController::SystemSettingViewController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SystemSettingWindow"));
    setWindowTitle(text(translatable("系统设置")));
    buildView();
    // The choices must be in place before loadSetting, which selects the stored codes among them.
    PopUpHelper::setDictOptionsWithArr(dateFormatBtn_, SystemSettingRules::dateFormatChoices());
    PopUpHelper::setDictOptionsWithArr(timeFormatBtn_, SystemSettingRules::timeFormatChoices());
    loadSetting();
    loadFdaText();
    ViewControllerHelper::localized(this);
    // currentIndexChanged fires only when the index actually changes, so the previews are filled
    // explicitly in case loading left the selection where it was.
    dateFormatChange();
    timeFormatChange();
    // Shows the addresses that loadSetting put into emailStrList_.
    reloadEmailList();
}

void SystemSettingViewController::buildView() {
    tabView_ = new QTabWidget(this);

    // Formats.
    auto* formats = new QWidget;
    auto* formatForm = new QFormLayout(formats);
    dateFormatBtn_ = new QComboBox;
    timeFormatBtn_ = new QComboBox;
    dateFormatLabel_ = new QLabel;
    timeFormatLabel_ = new QLabel;
    formatForm->addRow(new QLabel(text(translatable("日期格式"))), dateFormatBtn_);
    formatForm->addRow(QString(), dateFormatLabel_);
    formatForm->addRow(new QLabel(text(translatable("时间格式"))), timeFormatBtn_);
    formatForm->addRow(QString(), timeFormatLabel_);
    tabView_->addTab(formats, text(translatable("显示格式")));

    // Mail.
    auto* mail = new QWidget;
    auto* mailLayout = new QVBoxLayout(mail);
    auto* mailForm = new QFormLayout;
    txtSMTP_ = new QLineEdit;
    txtPort_ = new QLineEdit;
    txtMail_ = new QLineEdit;
    txtPassword_ = new QLineEdit;
    txtPassword_->setEchoMode(QLineEdit::Password);
    txtTheme_ = new QLineEdit;
    checkSSL_ = new QCheckBox(QStringLiteral("SSL"));
    mailForm->addRow(new QLabel(text(translatable("SMTP服务器"))), txtSMTP_);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(txtPort_);
    portRow->addWidget(checkSSL_);
    mailForm->addRow(new QLabel(text(translatable("端口"))), portRow);
    mailForm->addRow(new QLabel(text(translatable("发件人邮箱"))), txtMail_);
    mailForm->addRow(new QLabel(text(translatable("密码"))), txtPassword_);
    // Said only while no keyring takes the password (loadSetting decides).
    passwordNotice_ =
        new QLabel(text(translatable("未检测到密钥环,邮件密码保存在仅本人可读的设置文件中")));
    passwordNotice_->setWordWrap(true);
    passwordNotice_->hide();
    mailForm->addRow(QString(), passwordNotice_);
    mailForm->addRow(new QLabel(text(translatable("邮件主题"))), txtTheme_);
    checkExcel_ = new QCheckBox(text(translatable("附加Excel报告")));
    checkPDF_ = new QCheckBox(text(translatable("附加PDF报告")));
    auto* attachRow = new QHBoxLayout;
    attachRow->addWidget(checkExcel_);
    attachRow->addWidget(checkPDF_);
    attachRow->addStretch();
    mailForm->addRow(QString(), attachRow);
    mailLayout->addLayout(mailForm);
    mailLayout->addWidget(new QLabel(text(translatable("收件人"))));
    emailList_ = new QListWidget;
    emailList_->setSelectionMode(QAbstractItemView::SingleSelection);
    mailLayout->addWidget(emailList_, 1);
    auto* listButtons = new QHBoxLayout;
    addBtn_ = new QPushButton(text(translatable("添加")));
    delBtn_ = new QPushButton(text(translatable("删除")));
    testBtn_ = new QPushButton(text(translatable("发送测试邮件")));
    listButtons->addWidget(addBtn_);
    listButtons->addWidget(delBtn_);
    listButtons->addStretch();
    listButtons->addWidget(testBtn_);
    mailLayout->addLayout(listButtons);
    tabView_->addTab(mail, text(translatable("邮件设置")));

    // Compliance mode.
    auto* fda = new QWidget;
    auto* fdaLayout = new QVBoxLayout(fda);
    fdaText_ = new QTextBrowser;
    fdaText_->setReadOnly(true);
    fdaLayout->addWidget(fdaText_, 1);
    auto* fdaButtons = new QHBoxLayout;
    fdaBtn_ = new QCheckBox(text(translatable("启用FDA模块")));
    fdaSettingBtn_ = new QPushButton(text(translatable("FDA设置")));
    // Stays disabled until compliance mode is on; only loadSetting and the confirmed switch-on
    // enable it.
    fdaSettingBtn_->setEnabled(false);
    fdaButtons->addWidget(fdaBtn_);
    fdaButtons->addStretch();
    fdaButtons->addWidget(fdaSettingBtn_);
    fdaLayout->addLayout(fdaButtons);
    // Added third, so this tab has index 2, the index the currentChanged handler below disables
    // saving for; a tab inserted before it would have to change that number.
    tabView_->addTab(fda, QStringLiteral("FDA"));

    saveBtn_ = new QPushButton(text(translatable("保存")));
    cancelBtn_ = new QPushButton(text(translatable("取消")));
    // As the default button, Enter in any line edit of the dialog runs save.
    saveBtn_->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(cancelBtn_);
    bottom->addWidget(saveBtn_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabView_, 1);
    layout->addLayout(bottom);
    resize(560, 500);

    connect(saveBtn_, &QPushButton::clicked, this, &SystemSettingViewController::save);
    connect(cancelBtn_, &QPushButton::clicked, this, &SystemSettingViewController::cancel);
    connect(addBtn_, &QPushButton::clicked, this, &SystemSettingViewController::add);
    connect(delBtn_, &QPushButton::clicked, this, &SystemSettingViewController::del);
    connect(testBtn_, &QPushButton::clicked, this, &SystemSettingViewController::test);
    // Also fires while loadSetting selects the stored codes, which refreshes the preview at that
    // point.
    connect(dateFormatBtn_, &QComboBox::currentIndexChanged, this,
            &SystemSettingViewController::dateFormatChange);
    connect(timeFormatBtn_, &QComboBox::currentIndexChanged, this,
            &SystemSettingViewController::timeFormatChange);
    // clicked is emitted only by user action, not by setChecked, so loadSetting and the refusal
    // path in enableFDA can set the box without running the switch again.
    connect(fdaBtn_, &QCheckBox::clicked, this, &SystemSettingViewController::enableFDA);
    connect(fdaSettingBtn_, &QPushButton::clicked, this, &SystemSettingViewController::fdaSetting);
    // The compliance tab acts at once; saving from it would suggest otherwise.
    connect(tabView_, &QTabWidget::currentChanged, this,
            [this](int index) { saveBtn_->setEnabled(index != 2); });
}

void SystemSettingViewController::loadSetting() {
    const SystemSettingValues values = SystemSettingRules::load();
    PopUpHelper::setSelectOption(dateFormatBtn_, values.dateFormat);
    PopUpHelper::setSelectOption(timeFormatBtn_, values.timeFormat);
    txtSMTP_->setText(values.mail.smtp);
    txtMail_->setText(values.mail.mail);
    txtPassword_->setText(values.password);
    // The notice follows the secret store actually in use, checked each time a settings window is
    // built.
    passwordNotice_->setVisible(SecretSettings::usesFallback());
    txtTheme_->setText(values.mail.theme);
    txtPort_->setText(values.mail.port);
    checkSSL_->setChecked(values.mail.ssl);
    checkExcel_->setChecked(values.mail.excel);
    checkPDF_->setChecked(values.mail.pdf);
    // Appends rather than replaces; this works because loadSetting runs once, from the
    // constructor, while the list is still empty.
    emailStrList_ << values.mail.emailList;
    // The switch is one-way, so once the mode is on the box is locked checked and only the
    // settings button stays usable.
    if (Constants::isComplianceMode()) {
        fdaBtn_->setChecked(true);
        fdaBtn_->setEnabled(false);
        fdaSettingBtn_->setEnabled(true);
    }
}

void SystemSettingViewController::loadFdaText() {
    const LocalizedStringManager& language = LocalizedStringManager::sharedInstance();
    QFile file(SystemSettingRules::complianceDescriptionResource(language.languageZh(),
                                                                 language.tableName()));
    // A missing resource leaves the description empty without any message.
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray data = file.readAll();
    // The texts may be saved in any Unicode encoding; a byte order mark says which.
    const auto encoding = QStringConverter::encodingForData(data).value_or(QStringConverter::Utf8);
    QStringDecoder decode(encoding);
    fdaText_->setPlainText(decode(data));
}

// Built from the widgets, except the recipients, which come from emailStrList_ rather than the
// list widget.
SystemSettingValues SystemSettingViewController::currentValues() const {
    SystemSettingValues values;
    values.dateFormat = PopUpHelper::getSelectOption(dateFormatBtn_);
    values.timeFormat = PopUpHelper::getSelectOption(timeFormatBtn_);
    values.mail.smtp = txtSMTP_->text();
    values.mail.mail = txtMail_->text();
    values.mail.theme = txtTheme_->text();
    values.mail.port = txtPort_->text();
    values.mail.ssl = checkSSL_->isChecked();
    values.mail.excel = checkExcel_->isChecked();
    values.mail.pdf = checkPDF_->isChecked();
    values.mail.emailList = emailStrList_;
    values.password = txtPassword_->text();
    return values;
}

// Both title and message go through localizedString, so callers pass untranslated source texts.
void SystemSettingViewController::alert(const char* untranslated) {
    ViewControllerHelper::showAlert(this, localizedString("提示"), localizedString(untranslated));
}

void SystemSettingViewController::save() {
    const SystemSettingValues values = currentValues();
    // saveError answers the untranslated message of the first failing check; in that case nothing
    // is stored and the window stays open.
    if (const auto error = SystemSettingRules::saveError(values)) {
        ViewControllerHelper::showAlert(this, localizedString("提示"), localizedString(*error));
        return;
    }
    // Values are stored before the window closes and before SystemSettingChange is posted, so
    // anyone reacting to the notification reads the new settings.
    SystemSettingRules::store(values);
    accept();
    Constants::addLog(15, 0, localizedString("修改了系统设置"));
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(NotificationName::SystemSettingChange));
}

// Edits in the fields and the recipient list are dropped; nothing has been stored since the last
// save.
void SystemSettingViewController::cancel() {
    reject();
}

void SystemSettingViewController::add() {
    // The dialog is window-modal and opened without blocking. WA_DeleteOnClose frees it when it
    // closes, and textValueSelected arrives only when the user confirms.
    auto* input = new QInputDialog(this);
    input->setAttribute(Qt::WA_DeleteOnClose);
    input->setWindowModality(Qt::WindowModal);
    input->setInputMode(QInputDialog::TextInput);
    input->setLabelText(localizedString("请输入邮箱地址"));
    input->setOkButtonText(localizedString("确定"));
    input->setCancelButtonText(localizedString("取消"));
    input->setMinimumWidth(340);
    QPointer<SystemSettingViewController> self(this);
    // The QPointer makes the handler do nothing if the settings window has gone by the time the
    // answer arrives.
    connect(input, &QInputDialog::textValueSelected, this, [self](const QString& text) {
        if (self) self->addRecipient(text);
    });
    input->open();
}

bool SystemSettingViewController::addRecipient(const QString& address) {
    if (!SystemSettingRules::isMailAddress(address)) {
        alert("邮箱格式不正确");
        return false;
    }
    emailStrList_ << address;
    // The widget is rebuilt from the whole list, so its row numbers equal emailStrList_ indexes,
    // which del relies on.
    reloadEmailList();
    return true;
}

void SystemSettingViewController::del() {
    const int row = emailList_->currentRow();
    // currentRow can be valid while nothing is selected, so the selection is checked too; the
    // bounds check keeps at() in range.
    if (row < 0 || row >= emailStrList_.size() || emailList_->selectedItems().isEmpty()) {
        ViewControllerHelper::showAlert(this, localizedString("请先选中要删除的邮箱"));
        return;
    }
    QPointer<SystemSettingViewController> self(this);
    // Row and address are captured so that the later answer removes the entry only if it is still
    // the one asked about. For example, with [a, b] and row 1, a list that has shrunk to [a] loses
    // nothing.
    const QString address = emailStrList_.at(row);
    ViewControllerHelper::showConfirmAlert(
        this, localizedString("提示"), localizedString("是否删除邮箱?"),
        [self, row, address](int response) {
            if (!self || response != ViewControllerHelper::FirstButtonReturn) return;
            // The list may have changed while the question was open.
            if (row < self->emailStrList_.size() && self->emailStrList_.at(row) == address) {
                self->emailStrList_.removeAt(row);
                self->reloadEmailList();
            }
        });
}

void SystemSettingViewController::test() {
    const SystemSettingValues values = currentValues();
    // testMailError is a different check from saveError: it also needs a sender, its address and a
    // password, so a test can be refused for values that would save.
    if (const auto error = SystemSettingRules::testMailError(values)) {
        ViewControllerHelper::showAlert(this, localizedString("提示"), localizedString(*error));
        return;
    }
    const std::shared_ptr<MailSending> sender = MailSending::defaultSender();
    QString result;
    // Delivery runs here, one recipient after another, and a failure does not stop the loop; each
    // recipient adds one line, and all lines are shown together in one alert.
    for (const MailMessage& message : SystemSettingRules::testMails(values)) {
        // Without a mail runner nothing can be sent; say so rather than claim success.
        const MailResult sent = sender ? sender->deliver(message) : MailResult::NotRun;
        result += MailSending::resultLine(message.recipient, sent);
    }
    ViewControllerHelper::showAlert(this, localizedString("提示"), result);
}

void SystemSettingViewController::dateFormatChange() {
    // The preview uses the pattern text shown in the combo box and the time at the moment of the
    // change; it is not refreshed while the window stays open.
    dateFormatLabel_->setText(SystemSettingRules::datePreview(QDateTime::currentDateTime(),
                                                              dateFormatBtn_->currentText()));
}

void SystemSettingViewController::timeFormatChange() {
    timeFormatLabel_->setText(SystemSettingRules::timePreview(QDateTime::currentDateTime(),
                                                              timeFormatBtn_->currentText()));
}

void SystemSettingViewController::enableFDA(bool on) {
    // Unchecking does nothing, and once the mode is on there is nothing to switch; both cases
    // return before any question is asked.
    if (!on || Constants::isComplianceMode()) return;
    QPointer<SystemSettingViewController> self(this);
    // It cannot be undone: Enter must not switch it on (the question defaults to "取消").
    ViewControllerHelper::showDestructiveConfirmAlert(
        this, localizedString("提示"),
        localizedString("FDA 模块启用后无法撤销,您现在就启用模块吗?"), [self](int response) {
            if (!self) return;
            if (response != ViewControllerHelper::FirstButtonReturn) {
                // On refusal the box is reset by setChecked, which does not emit clicked, so this
                // handler does not run again.
                self->fdaBtn_->setChecked(false);
                return;
            }
            QStringList labels;
            // The meanings are translated before the write, so they are stored in the interface
            // language.
            for (const QString& label : SystemSettingRules::defaultSignLabels())
                labels << localizedString(label);
            // saveAndWait runs the closure and waits for it; a failed insert returns false from it
            // and skips the remaining meanings.
            Database::sharedInstance().saveAndWait([labels](WriteContext& context) {
                for (const QString& text : labels) {
                    // Meanings are unique by name: a second switch-on (after the setting was
                    // lost) must not add them again.
                    if (context.findFirst<SignLabel>(QStringLiteral("label"), text)) continue;
                    SignLabel label;
                    label.label = text;
                    // Eight, four, four, four and twelve upper-case hex digits joined by dashes,
                    // without braces.
                    label.labelid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                    if (!context.insert(label)) return false;
                }
                return true;
            });
            // The buttons end up as loadSetting sets them for a mode already on, so the window
            // looks the same until the restart.
            self->fdaSettingBtn_->setEnabled(true);
            self->fdaBtn_->setEnabled(false);
            ComplianceModeSwitch::switchOn();
            // The restart notice comes 100 ms later, after this answer handler has returned; the
            // timer's context is self, so it is dropped if the window goes first.
            QTimer::singleShot(100, self, [self] {
                if (self) self->restart();
            });
        });
}

// Any button of the notice restarts the program; there is no way to carry on without restarting.
void SystemSettingViewController::restart() {
    ViewControllerHelper::showAlert(this, localizedString("提示"),
                                    localizedString("启用FDA成功,必须重新启动使FDA模块生效"),
                                    [](int) { ProgramLifecycle::restart(); });
}

void SystemSettingViewController::fdaSetting() {
    // The rights are checked on each click, against the user logged in at that moment.
    switch (SystemSettingRules::complianceSettingsAccess(Constants::getInstance().currentUser())) {
        case SystemSettingRules::ComplianceSettingsAccess::RefusedSilently:
            return;
        case SystemSettingRules::ComplianceSettingsAccess::Refused:
            alert("您没有配置FDA的权限,请与本系统的管理员联系");
            return;
        case SystemSettingRules::ComplianceSettingsAccess::Allowed:
            break;
    }
    // Without an opener set, an allowed click does nothing.
    if (const auto& opener = complianceSettingsOpener()) opener(this);
}

void SystemSettingViewController::reloadEmailList() {
    // Clearing drops the current row and selection, so a removal needs a fresh selection.
    emailList_->clear();
    emailList_->addItems(emailStrList_);
}
