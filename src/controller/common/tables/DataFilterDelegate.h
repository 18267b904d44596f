#pragma once

#include <QDateTime>

class DataFilterViewController;

// The receiver of the time filter sheet's answer. The sheet never closes itself: the receiver
// ends it on either answer.
class DataFilterDelegate {
  public:
    virtual ~DataFilterDelegate() = default;
    // The user accepted the range from start to end (start not after end).
    virtual void didFilter(DataFilterViewController* sheet, const QDateTime& startDate,
                           const QDateTime& endDate) = 0;
    // The user cancelled.
    virtual void didCancelFilter(DataFilterViewController* sheet) = 0;
};
