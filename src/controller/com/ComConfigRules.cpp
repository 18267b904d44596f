/*
 * Builds the option lists for the serial logger's configuration selectors, reads the screen's
 * number texts leniently, converts temperatures when the unit changes, and checks a filled form.
 * checkConfig first finds out what the user edited by comparing the form with what was shown.
 * Before that comparison it redoes any unit conversion on the shown form. It then hands each
 * channel to checkTemp or checkHumi, which return the first Problem found. Problem::text localizes
 * a message and puts the field name where "%@" stands. floatValue and intValue never refuse text:
 * a text with no digits reads as 0, and integers are clamped to int's range.
 */
#include "controller/com/ComConfigRules.h"

#include <QByteArray>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "base/StringHelper.h"
#include "controller/common/configuration/LoggerText.h"

namespace ComConfigRules {

namespace {

// Options from first up to last inclusive, in steps of step, each tagged with its own value and
// labelled with its decimal text; step must be positive for the loop to end.
QList<DictEntry> numberOptions(int first, int last, int step) {
    QList<DictEntry> options;
    for (int value = first; value <= last; value += step)
        options.append(DictEntry{value, QString::number(value)});
    return options;
}

// The index of the first non-space character; text.size() for an empty or all-blank text.
int skipBlanks(const QString& text) {
    int i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    return i;
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The temperature unit code for Celsius; checkTemp and changeTempUnit take every other code, 0
// included, as Fahrenheit.
constexpr int kCelsius = 0x31;
constexpr int kWideRangeSensor = 23;
constexpr int kTravelDescWidth = 100;  // bytes the logger keeps

}  // namespace

QList<DictEntry> intervalHourOptions() {
    return numberOptions(0, 23, 1);
}

QList<DictEntry> intervalMinuteOptions() {
    return numberOptions(0, 59, 1);
}

// Seconds are offered only in tens: 0, 10, 20, 30, 40 and 50.
QList<DictEntry> intervalSecondOptions() {
    return numberOptions(0, 50, 10);
}

QList<DictEntry> startDelayOptions() {
    QList<DictEntry> options;
    for (int halfHours = 0; halfHours <= 12; ++halfHours) {
        // Whole hours go in the high nibble and a half hour in bit 0. For example, 5 half hours
        // gives (2 << 4) | 1 = 0x21, labelled "2.5".
        const int code = ((halfHours / 2) << 4) | (halfHours % 2);
        options.append(DictEntry{code, QString::asprintf("%0.1f", halfHours / 2.0)});
    }
    return options;
}

float floatValue(const QString& text) {
    int i = skipBlanks(text);
    const int start = i;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) ++i;
    bool digits = false;
    while (i < text.size() && isDigit(text.at(i))) {
        ++i;
        digits = true;
    }
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && isDigit(text.at(i))) {
            ++i;
            digits = true;
        }
    }
    // A digit is needed before or after the point, so "-", "." and "abc" all read as 0.
    if (!digits) return 0;
    // An exponent counts only when digits follow it ("5e" is 5).
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < text.size() && (text.at(j) == QLatin1Char('-') || text.at(j) == QLatin1Char('+')))
            ++j;
        if (j < text.size() && isDigit(text.at(j))) {
            while (j < text.size() && isDigit(text.at(j))) ++j;
            i = j;
        }
    }
    bool ok = false;
    const double value = text.mid(start, i - start).toLatin1().toDouble(&ok);
    return ok ? float(value) : 0;
}

// Reads an optional sign and the digits after any blanks, ignores what follows, and clamps to
// int's range. For example, "300x" gives 300, "-99999999999" gives INT_MIN, and text with no
// digits gives 0.
int intValue(const QString& text) {
    int i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && isDigit(text.at(i)); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        // Stopping just past INT_MAX + 1 keeps the 64-bit sum from overflowing on a long run of
        // digits. The result clamps either way, and INT_MAX + 1 negated is exactly INT_MIN, so
        // "-2147483648" still reads exactly.
        if (value > int64_t(std::numeric_limits<int>::max()) + 1) break;  // saturated anyway
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return int(value);
}

// Accepts only non-empty text made of digits, '.' and '-' in any order. So "1-2." passes here
// (floatValue then reads it as 1), while "+5", " 5" and "1e3" do not.
bool checkIsNum(const QString& text) {
    if (text.isEmpty()) return false;
    for (const char byte : text.toUtf8()) {
        if (!((byte >= '0' && byte <= '9') || byte == '.' || byte == '-')) return false;
    }
    return true;
}

int intervalSeconds(int hours, int minutes, int seconds) {
    return hours * 3600 + minutes * 60 + seconds;
}

// Splits a count of seconds into days, hours, minutes and seconds; for example, 90061 gives "1D 1H
// 1M 1S".
QString formatTime(int64_t seconds) {
    return QString::asprintf("%ldD %ldH %ldM %dS", long(seconds / 86400),
                             long((seconds % 86400) / 3600), long((seconds % 3600) / 60),
                             int(seconds % 60));
}

// A full memory of deviceCapaticy readings spans deviceCapaticy − 1 intervals, computed in 64
// bits. For example, 60 s and 16000 readings give 959940 s, shown as "11D 2H 39M 0S".
QString deviceCycle(int intervalSeconds, int32_t deviceCapaticy) {
    return formatTime(int64_t(intervalSeconds) * (int64_t(deviceCapaticy) - 1));
}

bool intervalShortEnabled(int intervalSeconds) {
    return intervalSeconds >= 60;
}

bool alarmIntervalEnabled(const ComLoggerCapabilities& logger, int alarmTone) {
    // 0x31 is the serial loggers' "off"; 0 (no tone chosen) is off too.
    return logger.isSupportAdditional && alarmTone != 0 && alarmTone != 0x31;
}

bool isSecondTemperature(int sensorType) {
    return sensorType == 21 || sensorType == 23;
}

// Sensor types with a second temperature probe caption the second row as the second temperature;
// all others caption it as humidity. The image is "sensor2" only for type 19.
SensorCaptions sensorCaptions(int sensorType) {
    const char* image = sensorType == 19 ? "sensor2" : "sensor1";
    if (isSecondTemperature(sensorType))
        return {translatable("上限(温度)2"), translatable("下限(温度)2"),
                translatable("校正(温度)2"), image};
    return {translatable("上限(湿度)"), translatable("下限(湿度)"), translatable("校正(湿度)"),
            image};
}

// Only the first "%@" is replaced, and only when a name is given; a format without one is returned
// localized as it is.
QString Problem::text() const {
    QString result = localizedString(format);
    if (name) {
        const int at = result.indexOf(QLatin1String("%@"));
        if (at >= 0) result.replace(at, 2, localizedString(*name));
    }
    return result;
}

// Checks run in a fixed order and the first failure is returned: calibration range, then whether
// changed limits are numbers, then low not above high, then each changed limit against its range.
// A calibration that is no number reads as 0 here.
std::optional<Problem> checkTemp(const QString& upper, const QString& lower,
                                 const QString& calibration, bool isTemp2, int tempUnit,
                                 int sensorType, Changed changed) {
    const QString name = QString::fromUtf8(isTemp2 ? "温度2" : "温度");
    const auto problem = [&](const char* format) {
        return std::optional<Problem>(Problem{QString::fromUtf8(format), name});
    };
    const bool celsius = tempUnit == kCelsius;
    // Of a two-external-probe logger, the first probe is the wide-range one; its texts and its
    // ranges both say so.
    const bool wide = sensorType == kWideRangeSensor && !isTemp2;

    const float cal = floatValue(calibration);
    if (changed.calibration && celsius && (cal < -5 || cal > 5))
        return problem(translatable("%@校正不能超出-5℃~5℃"));
    if (changed.calibration && !celsius && (cal < -10 || cal > 10))
        return problem(translatable("%@校正不能超出-10℉~10℉"));

    // A limit that is no number is reported with both its Celsius and its Fahrenheit range, as the
    // unit does not matter for that fault.
    if (changed.upper && !checkIsNum(upper))
        return problem(wide ? translatable("%@上限不能超出-85℃~150℃或-121℉~302℉")
                            : translatable("%@上限不能超出-40℃~90℃或-40℉~190℉"));
    if (changed.lower && !checkIsNum(lower))
        return problem(wide ? translatable("%@下限不能超出-85℃~150℃或-121℉~302℉")
                            : translatable("%@下限不能超出-40℃~90℃或-40℉~190℉"));

    const float high = floatValue(upper);
    const float low = floatValue(lower);
    if ((changed.upper || changed.lower) && low > high)
        return problem(translatable("下限(%@)报警值不能大于上限(温度)报警值"));

    struct Range {
        float min, max;
        const char* upperText;
        const char* lowerText;
    };
    static const Range ranges[2][2] = {
        // normal: Celsius, Fahrenheit
        {{-40, 90, translatable("%@上限不能超出-40℃~90℃"), translatable("%@下限不能超出-40℃~90℃")},
         {-40, 190, translatable("%@上限不能超出-40℉~190℉"),
          translatable("%@下限不能超出-40℉~190℉")}},
        // wide
        {{-85, 150, translatable("%@上限不能超出-85℃~150℃"),
          translatable("%@下限不能超出-85℃~150℃")},
         {-121, 302, translatable("%@上限不能超出-121℉~302℉"),
          translatable("%@下限不能超出-121℉~302℉")}},
    };
    // The row is the range width and the column the unit; for example, the wide first probe in
    // Fahrenheit must lie within -121 to 302.
    const Range& range = ranges[wide ? 1 : 0][celsius ? 0 : 1];
    if (changed.upper && (high < range.min || high > range.max)) return problem(range.upperText);
    if (changed.lower && (low < range.min || low > range.max)) return problem(range.lowerText);
    return std::nullopt;
}

std::optional<Problem> checkHumi(const QString& upper, const QString& lower,
                                 const QString& calibration, Changed changed) {
    const auto problem = [](const char* format) {
        return std::optional<Problem>(Problem{QString::fromUtf8(format), std::nullopt});
    };
    // Each limit is checked for being a number, then for 0 to 100, upper first. The order check
    // follows once either limit changed, and compares both texts even when only one of them was
    // edited.
    if (changed.upper && !checkIsNum(upper))
        return problem(translatable("请正确设置上限(湿度)报警值"));
    const float high = floatValue(upper);
    if (changed.upper && (high < 0 || high > 100))
        return problem(translatable("湿度报警上限不能超出0%~100%"));
    if (changed.lower && !checkIsNum(lower))
        return problem(translatable("请正确设置下限(湿度)报警值"));
    const float low = floatValue(lower);
    if (changed.lower && (low < 0 || low > 100))
        return problem(translatable("湿度报警下限不能超出0%~100%"));
    if ((changed.upper || changed.lower) && high < low)
        return problem(translatable("下限(湿度)报警值不能大于上限(湿度)报警值"));
    const float cal = floatValue(calibration);
    // Humidity calibration may be off by at most 20 either way, whatever the temperature unit.
    if (changed.calibration && (cal < -20 || cal > 20))
        return problem(translatable("湿度校正不能超出-20%~20%"));
    return std::nullopt;
}

std::optional<Problem> checkConfig(const ComConfigForm& form, bool hasHumidity,
                                   const std::optional<ComConfigForm>& shown) {
    const auto problem = [](const char* format) {
        return std::optional<Problem>(Problem{QString::fromUtf8(format), std::nullopt});
    };
    const auto notNumber = [](const char* field) {
        return std::optional<Problem>(
            Problem{QString::fromUtf8(translatable("%@必须是数字")), QString::fromUtf8(field)});
    };
    // What the user changed; without a base everything counts as changed. Limits the unit
    // switch converted are compared with the conversion of the loaded ones: a conversion alone
    // is no edit, and one that leaves the range is shown, not refused.
    std::optional<ComConfigForm> base = shown;
    // The shown form is converted to the form's unit from its own loaded texts, the same way the
    // unit switch converted them, so a limit that was only converted compares equal and counts as
    // unedited.
    if (base && base->tempUnit != form.tempUnit) {
        const ComConfigForm loaded = *base;
        base->tempUnit = form.tempUnit;
        changeTempUnit(*base, loaded.tempUnit, &loaded);
    }
    // With no shown form, every field counts as edited.
    const auto edited = [&](auto member) { return !base || form.*member != (*base).*member; };
    using F = ComConfigForm;

    // An all-zero interval is refused only when some part of it changed.
    if ((edited(&F::intervalH) || edited(&F::intervalM) || edited(&F::intervalS)) &&
        form.intervalH == 0 && form.intervalM == 0 && form.intervalS == 0)
        return problem(translatable("记录间隔不能为0"));
    if (edited(&F::stationNO)) {
        if (form.stationNO.isEmpty()) return problem(translatable("请输入站号"));
        // A whole number only: "1.5" is no station, and must not be sent as 1.
        bool digits = true;
        // Only ASCII digits are taken, so "+1", " 1" and "1.5" are refused; three digits and at
        // most 255 follow from the next check.
        for (const QChar c : form.stationNO) digits = digits && isDigit(c);
        const int station = intValue(form.stationNO);
        if (!digits || form.stationNO.size() > 3 || station < 0 || station > 255)
            return problem(translatable("站号不正确,请输入0~255的整数"));
    }
    if (edited(&F::travelDesc)) {
        // The description goes to the logger as 100 bytes of printable ASCII; anything else would
        // be written, then read back cut or empty.
        if (!LoggerText::isStorable(form.travelDesc))
            return Problem{
                QString::fromUtf8(translatable("%@只能输入英文字母、数字、空格和半角符号")),
                QString::fromUtf8(translatable("行程描述"))};
        if (form.travelDesc.size() > kTravelDescWidth)
            return problem(translatable("行程描述长度不能大于100"));
    }

    // The sensor type changes what the second fields mean and which range the first has: then
    // the channel is checked whole.
    const bool sensorEdited = edited(&F::sensorType);
    // A changed sensor type marks all three fields of a channel as changed.
    const auto changedOf = [&](QString F::*upper, QString F::*lower, QString F::*calibration) {
        return Changed{sensorEdited || edited(upper), sensorEdited || edited(lower),
                       sensorEdited || edited(calibration)};
    };
    const Changed first = changedOf(&F::tempUpLimit, &F::tempLowLimit, &F::tempCalibration);
    if (first.calibration && !checkIsNum(form.tempCalibration))
        return notNumber(translatable("温度校准"));
    if (auto bad = checkTemp(form.tempUpLimit, form.tempLowLimit, form.tempCalibration, false,
                             form.tempUnit, form.sensorType, first))
        return bad;
    const Changed second = changedOf(&F::humiUpLimit, &F::humiLowLimit, &F::humiCalibration);
    // For sensor types 21 and 23 the second row holds temperatures, checked with the second
    // probe's name; otherwise it is checked as humidity only on a logger that has humidity.
    if (isSecondTemperature(form.sensorType)) {
        if (second.calibration && !checkIsNum(form.humiCalibration))
            return notNumber(translatable("温度2校准"));
        return checkTemp(form.humiUpLimit, form.humiLowLimit, form.humiCalibration, true,
                         form.tempUnit, form.sensorType, second);
    }
    if (!hasHumidity) return std::nullopt;
    if (second.calibration && !checkIsNum(form.humiCalibration))
        return notNumber(translatable("湿度校准"));
    return checkHumi(form.humiUpLimit, form.humiLowLimit, form.humiCalibration, second);
}

void changeTempUnit(ComConfigForm& form, int previousUnit, const ComConfigForm* origin) {
    // Nothing changes when the unit is the same, or when both codes count as Fahrenheit.
    if (previousUnit == form.tempUnit) return;
    const bool toFahrenheit = form.tempUnit != kCelsius;
    const bool fromFahrenheit = previousUnit != kCelsius;
    if (toFahrenheit == fromFahrenheit) return;
    // A limit is shown with one decimal; the calibration, an offset, scales without the 32
    // degrees and is shown as a plain number, as loaded.
    const auto convert = [](const QString& text, bool fahrenheit, bool offset) {
        // Text that checkIsNum rejects is kept as it is.
        if (!checkIsNum(text)) return text;
        const double v = floatValue(text);
        // A limit takes the 32-degree shift and a calibration offset does not. For example, a
        // limit of 25 °C becomes "77.0", and a calibration of 2 becomes 3.6.
        const double shift = offset ? 0 : 32;
        // (+ 0.0 turns a rounded -0 into 0)
        const double converted =
            std::round((fahrenheit ? v * 1.8 + shift : (v - shift) / 1.8) * 10) / 10 + 0.0;
        return offset ? QString::number(converted, 'g', 7) : QString::asprintf("%0.1f", converted);
    };
    // The calibration is in the logger's unit, as the logger keeps it. The second temperature
    // probe of sensor types 21 and 23 follows the unit as the first does (its calibration is
    // kept in Celsius).
    std::vector<std::pair<QString ComConfigForm::*, bool>> fields{
        {&ComConfigForm::tempUpLimit, false},
        {&ComConfigForm::tempLowLimit, false},
        {&ComConfigForm::tempCalibration, true}};
    // The second row is converted only when it holds the second temperature probe.
    if (isSecondTemperature(form.sensorType)) {
        fields.push_back({&ComConfigForm::humiUpLimit, false});
        fields.push_back({&ComConfigForm::humiLowLimit, false});
    }
    for (const auto& [field, offset] : fields) {
        QString& text = form.*field;
        // A value still as loaded is converted from the loaded text, and switching back to the
        // loaded unit gives that text again.
        if (origin) {
            const bool originFahrenheit = origin->tempUnit != kCelsius;
            const QString& loaded = origin->*field;
            // The text the loaded value would show in the unit being left. When the field still
            // shows it, the new text is made from the loaded text rather than by chaining
            // conversions. So a calibration loaded as "1.23" shows "2.2" in Fahrenheit and "1.23"
            // again on switching back, where chaining would give "1.2".
            const QString shownSoFar = fromFahrenheit == originFahrenheit
                                           ? loaded
                                           : convert(loaded, fromFahrenheit, offset);
            if (text == shownSoFar) {
                text = toFahrenheit == originFahrenheit ? loaded
                                                        : convert(loaded, toFahrenheit, offset);
                continue;
            }
        }
        text = convert(text, toFahrenheit, offset);
    }
}

}  // namespace ComConfigRules
