#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

#include "controller/common/settings/SystemSettingRules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTextBrowser;

// The system settings window ("SystemSettingWindow"): date and time formats, the report mailbox
// with its recipients and test mail, and the one-way switch of compliance mode with the button to
// its settings window. Formats and mailbox are stored by the save button only; the compliance
// tab acts at once, so the save button is disabled while it is selected. The checks and what is
// stored are SystemSettingRules'.
//
// The main window opens it as a sheet after checking the right to change system settings.
class SystemSettingViewController : public QDialog {
    Q_OBJECT
  public:
    explicit SystemSettingViewController(QWidget* parent = nullptr);

    // Opens the compliance settings window ("FDASetting") once the rights check has passed; set
    // by whoever provides that window. Without an opener the button does nothing.
    using ComplianceSettingsOpener = std::function<void(QWidget* parent)>;
    static void setComplianceSettingsOpener(ComplianceSettingsOpener opener);

    // The values the fields hold now (not the stored ones).
    SystemSettingValues currentValues() const;
    const QStringList& emailStrList() const { return emailStrList_; }

    QTabWidget* tabView() const { return tabView_; }
    QComboBox* dateFormatBtn() const { return dateFormatBtn_; }
    QComboBox* timeFormatBtn() const { return timeFormatBtn_; }
    QLabel* dateFormatLabel() const { return dateFormatLabel_; }
    QLabel* timeFormatLabel() const { return timeFormatLabel_; }
    QLineEdit* txtSMTP() const { return txtSMTP_; }
    QLineEdit* txtMail() const { return txtMail_; }
    QLineEdit* txtPassword() const { return txtPassword_; }
    // The line under the password saying it is kept in the settings file (no keyring running).
    QLabel* passwordNotice() const { return passwordNotice_; }
    QLineEdit* txtTheme() const { return txtTheme_; }
    QLineEdit* txtPort() const { return txtPort_; }
    QCheckBox* checkSSL() const { return checkSSL_; }
    QCheckBox* checkExcel() const { return checkExcel_; }
    QCheckBox* checkPDF() const { return checkPDF_; }
    QListWidget* emailList() const { return emailList_; }
    QTextBrowser* fdaText() const { return fdaText_; }
    QCheckBox* fdaBtn() const { return fdaBtn_; }
    QPushButton* fdaSettingBtn() const { return fdaSettingBtn_; }
    QPushButton* saveBtn() const { return saveBtn_; }
    QPushButton* cancelBtn() const { return cancelBtn_; }
    QPushButton* addBtn() const { return addBtn_; }
    QPushButton* delBtn() const { return delBtn_; }
    QPushButton* testBtn() const { return testBtn_; }

  public slots:
    void save();
    void cancel();
    // Asks for an address and hands it to addRecipient.
    void add();
    // Appends the address when it matches the address pattern (duplicates allowed); otherwise
    // tells the user. True when appended.
    bool addRecipient(const QString& address);
    void del();
    void test();
    void dateFormatChange();
    void timeFormatChange();
    // The compliance switch: `on` is the state the user gave it.
    void enableFDA(bool on);
    void fdaSetting();

  private:
    void buildView();
    void loadSetting();
    void loadFdaText();
    void reloadEmailList();
    void restart();
    void alert(const char* untranslated);

    QStringList emailStrList_;
    QTabWidget* tabView_ = nullptr;
    QComboBox* dateFormatBtn_ = nullptr;
    QComboBox* timeFormatBtn_ = nullptr;
    QLabel* dateFormatLabel_ = nullptr;
    QLabel* timeFormatLabel_ = nullptr;
    QLineEdit* txtSMTP_ = nullptr;
    QLineEdit* txtMail_ = nullptr;
    QLineEdit* txtPassword_ = nullptr;
    QLabel* passwordNotice_ = nullptr;
    QLineEdit* txtTheme_ = nullptr;
    QLineEdit* txtPort_ = nullptr;
    QCheckBox* checkSSL_ = nullptr;
    QCheckBox* checkExcel_ = nullptr;
    QCheckBox* checkPDF_ = nullptr;
    QListWidget* emailList_ = nullptr;
    QTextBrowser* fdaText_ = nullptr;
    QCheckBox* fdaBtn_ = nullptr;
    QPushButton* fdaSettingBtn_ = nullptr;
    QPushButton* saveBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
    QPushButton* addBtn_ = nullptr;
    QPushButton* delBtn_ = nullptr;
    QPushButton* testBtn_ = nullptr;
};
