#pragma once

#include <QString>
#include <vector>

#include "devices/DeviceDataRecord.h"

// Labels the marks of the tagged readings: the tagged value(s) above the tag's date text. The
// chart asks for the labels in mark order; each answer describes the next tag and the count wraps
// to the first tag after the last.
class LabelFormatter {
  public:
    // The label of the next tag ("" when there are no tags), then moves on by one.
    QString stringForObjectValue();
    // The label of one tag: "%0.1f<unit>" (showTemp), " & %0.1f%" or "%0.1f%" (showHumi), a line
    // break and the date text. A missing value reads 0.0.
    QString labelFor(const DeviceDataRecord& tag) const;

    std::vector<DeviceDataRecordPtr> tagRecord;
    int currIndex = 0;
    QString tempUnit;
    bool showTemp = false;
    bool showHumi = false;
};
