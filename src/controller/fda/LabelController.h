#pragma once

#include <QDialog>
#include <optional>

#include "model/SignLabel.h"

class QLineEdit;
class QPushButton;

// The sheet ("LabelWindow") that adds a signature meaning or renames one. The name is trimmed,
// 1 to 12 UTF-16 code units long and unique among the meanings (compared exactly). Emits
// labelChanged() once an addition or rename is stored.
class LabelController : public QDialog {
    Q_OBJECT
  public:
    // `label` is the meaning to rename; without one the sheet adds a meaning.
    explicit LabelController(std::optional<SignLabel> label, QWidget* parent = nullptr);

    const std::optional<SignLabel>& label() const { return label_; }
    QLineEdit* labelText() const { return labelText_; }
    QPushButton* saveBtn() const { return saveBtn_; }
    QPushButton* closeBtn() const { return closeBtn_; }

    static constexpr int kMaxLength = 12;

  signals:
    void labelChanged();

  public slots:
    void save();

  private:
    void saveRename(const QString& text);
    void saveAddition(const QString& text);
    void alertExisting(const QString& text);

    std::optional<SignLabel> label_;
    QLineEdit* labelText_ = nullptr;
    QPushButton* saveBtn_ = nullptr;
    QPushButton* closeBtn_ = nullptr;
};
