#pragma once

#include <QDateTime>
#include <QDialog>
#include <memory>
#include <utility>
#include <vector>

class DataFilterDelegate;
class Device;
class QDateTimeEdit;

// The time filter sheet ("FilterWindow"): asks for a range from a start date and time to an end
// date and time and hands it to its delegate. It checks only that the start does not lie after
// the end; a start equal to the end is accepted. It never closes itself: the delegate ends the
// sheet on either answer. Each opening makes a new sheet.
//
// The opener shows it window-modal on its window (open()), sets the two pickers (initialRange()
// gives the usual starting values) and makes itself the delegate.
class DataFilterViewController : public QDialog {
    Q_OBJECT
  public:
    explicit DataFilterViewController(QWidget* parent = nullptr);
    ~DataFilterViewController() override;

    // The two date pickers (local date and time, to the second).
    QDateTimeEdit* startTime() const { return startTime_; }
    QDateTimeEdit* endTime() const { return endTime_; }
    // Sets a picker from an instant.
    void setStartDate(const QDateTime& date);
    void setEndDate(const QDateTime& date);
    // The pickers' values as instants (UTC).
    QDateTime startDate() const;
    QDateTime endDate() const;

    // The receiver of the answer; not owned: its owner clears it before going away.
    DataFilterDelegate* delegate() const { return delegate_; }
    void setDelegate(DataFilterDelegate* delegate) { delegate_ = delegate; }

    // The accept button: alerts "起始时间要小于结束时间" and keeps the sheet open when the start
    // lies after the end, else hands the range to the delegate.
    void doFilter();
    // The cancel button: tells the delegate.
    void doCancel();

    // Whether a range may be accepted: the start, in whole seconds since 1970, is not after the
    // end.
    static bool isValidRange(const QDateTime& start, const QDateTime& end);
    // The pickers' starting values for the loggers of a tab: the earliest first reading (`now`
    // when no logger has an earlier one) and the latest last reading (1970-01-01 00:00:00 UTC
    // when no logger has a later one).
    static std::pair<QDateTime, QDateTime> initialRange(
        const std::vector<std::shared_ptr<Device>>& loggers, const QDateTime& now);

  protected:
    void reject() override;  // Escape and the window's close button answer as cancel

  private:
    QDateTimeEdit* startTime_ = nullptr;
    QDateTimeEdit* endTime_ = nullptr;
    DataFilterDelegate* delegate_ = nullptr;
};
