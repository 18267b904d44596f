#include "controller/common/chart/HumiAxisFormatter.h"

#include "controller/common/chart/PlotValue.h"

QString HumiAxisFormatter::stringForObjectValue(double value) const {
    QString number = PlotValue::oneDecimal(double(float(value) + diffHumi));
    // A tick at zero plus a tiny offset would otherwise read "-0.0".
    if (number == QLatin1String("-0.0")) number = QStringLiteral("0.0");
    return number + unit;
}
