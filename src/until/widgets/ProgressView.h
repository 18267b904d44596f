#pragma once

#include <QWidget>
#include <memory>

class Device;
class QLabel;
class QProgressBar;

// One row of the read-progress sheet: the logger's model name, a level indicator from 0 to 100
// and the count text. The row keeps its logger weakly and knows it by identity.
class ProgressView : public QWidget {
    Q_OBJECT
  public:
    explicit ProgressView(QWidget* parent = nullptr);

    // Binds the row to its logger: shows its name, an empty count and an empty indicator.
    void setDevice(const std::shared_ptr<Device>& device);
    // The logger the row belongs to (compared by address; the object may be gone).
    const Device* device() const { return deviceKey_; }

    QLabel* titleLabel() const { return titleLabel_; }
    QProgressBar* progress() const { return progress_; }
    QLabel* progressLabel() const { return progressLabel_; }

  private:
    QLabel* titleLabel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    std::weak_ptr<Device> device_;
    const Device* deviceKey_ = nullptr;
};
