/*
 * Builds the labels of tagged-reading marks. stringForObjectValue walks tagRecord in a cycle using
 * currIndex, and labelFor builds each label.
 */
#include "controller/common/chart/LabelFormatter.h"

#include "base/DateHelper.h"
#include "controller/common/chart/PlotValue.h"
#include "until/UserDateFormat.h"

QString LabelFormatter::stringForObjectValue() {
    if (tagRecord.empty()) return QString();
    // An index out of range wraps to the start: with 3 tags, currIndex 3 gives tag 0.
    if (currIndex < 0 || currIndex > int(tagRecord.size()) - 1) currIndex = 0;
    const DeviceDataRecordPtr& tag = tagRecord[size_t(currIndex)];
    ++currIndex;
    // A null entry still uses up its turn and yields an empty label.
    return tag ? labelFor(*tag) : QString();
}

QString LabelFormatter::labelFor(const DeviceDataRecord& tag) const {
    QString text;
    if (showTemp) {
        text = PlotValue::oneDecimal(double(tag.Temperature.value_or(0.0f))) + tempUnit;
    }
    if (showHumi) {
        const QString humi =
            PlotValue::oneDecimal(double(tag.Humidity.value_or(0.0f))) + QLatin1Char('%');
        text = text.isEmpty() ? humi : text + QStringLiteral(" & ") + humi;
    }
    // Without a date, the label ends in a bare line break.
    const QString date = tag.date ? UserDateFormat::format(*tag.date) : QString();
    return text + QLatin1Char('\n') + date;
}
