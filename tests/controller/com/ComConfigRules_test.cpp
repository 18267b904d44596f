// The serial configuration screen's rules: number readings, derived texts and the checks run
// before a save.
#include "controller/com/ComConfigRules.h"

#include <gtest/gtest.h>

#include <functional>

#include "devices/LoggerModels.h"

using namespace ComConfigRules;

namespace {

// The codes the unit control carries: 0x31 selects the Celsius bounds and 0x13 the Fahrenheit
// ones. A case below shows that code 0 also gets the Fahrenheit bounds.
constexpr int kCelsius = 0x31;
constexpr int kFahrenheit = 0x13;

// A form every check passes: 1 min interval, Celsius, temperature and humidity sensor.
ComConfigForm validForm() {
    ComConfigForm f;
    f.intervalM = 1;
    f.stationNO = "1";
    f.tempUnit = kCelsius;
    f.sensorType = 49;
    f.tempUpLimit = "30.0";
    f.tempLowLimit = "-10.0";
    f.tempCalibration = "0";
    f.humiUpLimit = "80";
    f.humiLowLimit = "20";
    f.humiCalibration = "0";
    return f;
}

// One row of the check table: a change made to validForm, the expected problem format or nullptr,
// the name that fills its %@, and whether the logger has humidity.
struct CheckCase {
    const char* what;
    std::function<void(ComConfigForm&)> change;
    const char* format;          // nullptr: the form passes
    const char* name = nullptr;  // the name put into the format
    // The default is true, so only the rows that test a logger without humidity set it.
    bool hasHumidity = true;
};

}  // namespace

// Each case starts from validForm, makes one change and expects checkConfig to report only the
// first refused rule. The rules run in a fixed order: interval, station, temperature calibration,
// temperature limits, second probe, then humidity.
TEST(ComConfigRules, ChecksStopAtTheFirstRefusedValueInOrder) {
    // The names a Problem carries for %@, one for the first probe and one for the second. The
    // format keeps %@ so that Problem::text can fill it.
    const char* kTempName = "温度";
    const char* kTemp2Name = "温度2";
    const std::vector<CheckCase> cases = {
        {"valid form", [](ComConfigForm&) {}, nullptr},
        {"zero interval before an empty station",
         [](ComConfigForm& f) {
             // Both the interval and the station are wrong, and the interval is the one reported
             // because it is checked first.
             f.intervalM = 0;
             f.stationNO.clear();
         },
         "记录间隔不能为0"},
        {"empty station", [](ComConfigForm& f) { f.stationNO.clear(); }, "请输入站号"},
        {"station 256", [](ComConfigForm& f) { f.stationNO = "256"; },
         "站号不正确,请输入0~255的整数"},
        {"station -1", [](ComConfigForm& f) { f.stationNO = "-1"; },
         "站号不正确,请输入0~255的整数"},
        {"station with letters", [](ComConfigForm& f) { f.stationNO = "1a"; },
         "站号不正确,请输入0~255的整数"},
        {"station far beyond int", [](ComConfigForm& f) { f.stationNO = "99999999999"; },
         "站号不正确,请输入0~255的整数"},
        {"station 0", [](ComConfigForm& f) { f.stationNO = "0"; }, nullptr},
        {"station 255", [](ComConfigForm& f) { f.stationNO = "255"; }, nullptr},
        {"station 12.7 is no station", [](ComConfigForm& f) { f.stationNO = "12.7"; },
         "站号不正确,请输入0~255的整数"},
        // Calibration comes before the limits.
        {"calibration 5.0 C", [](ComConfigForm& f) { f.tempCalibration = "5.0"; }, nullptr},
        {"calibration 5.1 C before a bad limit",
         [](ComConfigForm& f) {
             // The bad upper limit would also be refused, but calibration is checked before the
             // limits.
             f.tempCalibration = "5.1";
             f.tempUpLimit = "abc";
         },
         "%@校正不能超出-5℃~5℃", kTempName},
        {"calibration -5.1 C", [](ComConfigForm& f) { f.tempCalibration = "-5.1"; },
         "%@校正不能超出-5℃~5℃", kTempName},
        {"calibration 10 F",
         [](ComConfigForm& f) {
             // In Fahrenheit the calibration may reach ±10, and limits of 86 and 14 lie inside the
             // Fahrenheit range.
             f.tempUnit = kFahrenheit;
             f.tempCalibration = "10";
             f.tempUpLimit = "86";
             f.tempLowLimit = "14";
         },
         nullptr},
        {"calibration 10.5 F",
         [](ComConfigForm& f) {
             f.tempUnit = kFahrenheit;
             f.tempCalibration = "10.5";
         },
         "%@校正不能超出-10℉~10℉", kTempName},
        {"calibration abc", [](ComConfigForm& f) { f.tempCalibration = "abc"; }, "%@必须是数字",
         "温度校准"},
        {"empty upper", [](ComConfigForm& f) { f.tempUpLimit.clear(); },
         "%@上限不能超出-40℃~90℃或-40℉~190℉", kTempName},
        {"upper with a unit", [](ComConfigForm& f) { f.tempUpLimit = "30℃"; },
         "%@上限不能超出-40℃~90℃或-40℉~190℉", kTempName},
        {"lower not a number", [](ComConfigForm& f) { f.tempLowLimit = "x"; },
         "%@下限不能超出-40℃~90℃或-40℉~190℉", kTempName},
        {"lower above upper before the ranges",
         [](ComConfigForm& f) {
             // Both limits are outside the Celsius range, yet the reported problem is lower above
             // upper, because the order of the pair is checked before the ranges.
             f.tempUpLimit = "200";
             f.tempLowLimit = "250";
         },
         "下限(%@)报警值不能大于上限(温度)报警值", kTempName},
        {"lower equal to upper", [](ComConfigForm& f) { f.tempLowLimit = "30.0"; }, nullptr},
        {"upper 95 C", [](ComConfigForm& f) { f.tempUpLimit = "95"; }, "%@上限不能超出-40℃~90℃",
         kTempName},
        {"bounds -40 and 90 C",
         [](ComConfigForm& f) {
             // -40 and 90 °C are inclusive bounds.
             f.tempUpLimit = "90";
             f.tempLowLimit = "-40";
         },
         nullptr},
        {"lower -40.1 C", [](ComConfigForm& f) { f.tempLowLimit = "-40.1"; },
         "%@下限不能超出-40℃~90℃", kTempName},
        {"upper 190 F",
         [](ComConfigForm& f) {
             // 190 °F is the inclusive Fahrenheit upper bound, and the lower limit of -10 also
             // passes in Fahrenheit.
             f.tempUnit = kFahrenheit;
             f.tempUpLimit = "190";
         },
         nullptr},
        {"upper 191 F",
         [](ComConfigForm& f) {
             f.tempUnit = kFahrenheit;
             f.tempUpLimit = "191";
         },
         "%@上限不能超出-40℉~190℉", kTempName},
        {"unit with no option counts as Fahrenheit",
         [](ComConfigForm& f) {
             // Unit code 0 gets the Fahrenheit calibration bound of ±10, so 8 passes where Celsius
             // would refuse it.
             f.tempUnit = 0;
             f.tempCalibration = "8";
         },
         nullptr},
        // Sensor type 23: the first probe has the wide range, in its range test and its texts.
        {"type 23 first probe 150 C",
         [](ComConfigForm& f) {
             // Sensor type 23 widens the first probe to -85..150 °C, or -121..302 °F, and the
             // messages quote that range.
             f.sensorType = 23;
             f.tempUpLimit = "150";
             f.tempLowLimit = "-85";
         },
         nullptr},
        {"type 23 first probe 151 C",
         [](ComConfigForm& f) {
             f.sensorType = 23;
             f.tempUpLimit = "151";
         },
         "%@上限不能超出-85℃~150℃", kTempName},
        {"type 23 first probe -122 F",
         [](ComConfigForm& f) {
             // -122 °F is one below the widened Fahrenheit lower bound of -121.
             f.sensorType = 23;
             f.tempUnit = kFahrenheit;
             f.tempLowLimit = "-122";
         },
         "%@下限不能超出-121℉~302℉", kTempName},
        {"type 23 first probe not a number",
         [](ComConfigForm& f) {
             f.sensorType = 23;
             // An empty upper limit is not a number, so the message quotes both unit ranges of the
             // widened probe.
             f.tempUpLimit = "";
         },
         "%@上限不能超出-85℃~150℃或-121℉~302℉", kTempName},
        {"type 23 second probe keeps the normal range",
         [](ComConfigForm& f) {
             // For type 23 the humidity fields hold the second probe, which stays within the
             // normal -40..90 °C range.
             f.sensorType = 23;
             f.humiUpLimit = "95";
         },
         "%@上限不能超出-40℃~90℃", kTemp2Name},
        {"type 21 first probe keeps the normal range",
         [](ComConfigForm& f) {
             // Type 21 does not widen the first probe.
             f.sensorType = 21;
             f.tempUpLimit = "95";
         },
         "%@上限不能超出-40℃~90℃", kTempName},
        // The second probe is checked as a temperature, whatever the humidity flag says.
        {"type 21 second probe below 0",
         [](ComConfigForm& f) {
             // With type 21 the humidity fields are read as the second temperature, so -5 and -20
             // pass. hasHumidity set to false does not skip them.
             f.sensorType = 21;
             f.humiUpLimit = "-5";
             f.humiLowLimit = "-20";
         },
         nullptr, nullptr, false},
        {"type 21 second probe calibration",
         [](ComConfigForm& f) {
             // 6 is outside the ±5 °C calibration range of the second probe, even with hasHumidity
             // set to false.
             f.sensorType = 21;
             f.humiCalibration = "6";
         },
         "%@校正不能超出-5℃~5℃", kTemp2Name, false},
        {"type 21 second probe lower above upper",
         [](ComConfigForm& f) {
             f.sensorType = 21;
             // 81 is above the upper value of 80, and it is refused as a temperature pair named by
             // the second probe.
             f.humiLowLimit = "81";
         },
         "下限(%@)报警值不能大于上限(温度)报警值", kTemp2Name},
        {"humidity bounds 0 and 100",
         [](ComConfigForm& f) {
             // For a humidity sensor the limits run from 0 to 100 inclusive, and the calibration
             // from -20 to 20.
             f.humiUpLimit = "100";
             f.humiLowLimit = "0";
         },
         nullptr},
        {"humidity upper 100.5", [](ComConfigForm& f) { f.humiUpLimit = "100.5"; },
         "湿度报警上限不能超出0%~100%"},
        {"humidity upper empty", [](ComConfigForm& f) { f.humiUpLimit.clear(); },
         "请正确设置上限(湿度)报警值"},
        {"humidity lower not a number", [](ComConfigForm& f) { f.humiLowLimit = "%"; },
         "请正确设置下限(湿度)报警值"},
        {"humidity lower -1", [](ComConfigForm& f) { f.humiLowLimit = "-1"; },
         "湿度报警下限不能超出0%~100%"},
        {"humidity upper below lower", [](ComConfigForm& f) { f.humiLowLimit = "90"; },
         "下限(湿度)报警值不能大于上限(湿度)报警值"},
        {"humidity calibration 20", [](ComConfigForm& f) { f.humiCalibration = "-20"; }, nullptr},
        {"humidity calibration 20.5", [](ComConfigForm& f) { f.humiCalibration = "20.5"; },
         "湿度校正不能超出-20%~20%"},
        {"no humidity: the empty fields are not checked",
         [](ComConfigForm& f) {
             // With sensor type 49 and no humidity, the emptied humidity fields are not checked at
             // all.
             f.humiUpLimit.clear();
             f.humiLowLimit.clear();
             f.humiCalibration.clear();
         },
         nullptr, nullptr, false},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        ComConfigForm form = validForm();
        c.change(form);
        const auto problem = checkConfig(form, c.hasHumidity);
        if (!c.format) {
            // The streamed text is built only when the check fails, and only then does problem
            // hold a value, so problem is never dereferenced while empty.
            EXPECT_FALSE(problem.has_value()) << problem->format.toStdString();
            continue;
        }
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->format, QString::fromUtf8(c.format));
        // When the case gives no name, the problem must carry none.
        if (c.name) {
            EXPECT_EQ(problem->name, QString::fromUtf8(c.name));
        } else {
            EXPECT_FALSE(problem->name.has_value());
        }
    }
}

// Problem::text puts the name in place of %@, and returns the format unchanged when there is no
// name.
TEST(ComConfigRules, ProblemTextPutsTheNameIntoItsFormat) {
    EXPECT_EQ(
        Problem({QString::fromUtf8("%@校正不能超出-5℃~5℃"), QString::fromUtf8("温度2")}).text(),
        QString::fromUtf8("温度2校正不能超出-5℃~5℃"));
    EXPECT_EQ(Problem({QString::fromUtf8("请输入站号"), std::nullopt}).text(),
              QString::fromUtf8("请输入站号"));
}

TEST(ComConfigRules, FieldReadingsTakeTheLeadingNumber) {
    struct Case {
        const char* text;
        float asFloat;
        int asInt;
        bool isNum;
    };
    // In these cases checkIsNum accepts texts made of digits, minus signs and dots, such as -, 1-2
    // and 1.2.3. It rejects a space, +, e, a comma, nan and a full-width digit. The readings still
    // take the leading number: 1e2 reads as 100 as a float but 1 as an int, and the int reading
    // stops at the int limits.
    const Case cases[] = {
        {"", 0, 0, false},
        {"12.7", 12.7f, 12, true},
        {"-3.5", -3.5f, -3, true},
        {" 42abc", 42, 42, false},
        {"abc", 0, 0, false},
        {".5", 0.5f, 0, true},
        {"-", 0, 0, true},
        {"1-2", 1, 1, true},
        {"1.2.3", 1.2f, 1, true},
        {"+7", 7, 7, false},
        {"1e2", 100, 1, false},
        {"5e", 5, 5, false},
        {"nan", 0, 0, false},
        {"1,5", 1, 1, false},
        {"２", 0, 0, false},
        {"2147483648", 2147483648.f, 2147483647, true},
        {"-99999999999", -99999999999.f, -2147483647 - 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_FLOAT_EQ(floatValue(text), c.asFloat);
        EXPECT_EQ(intValue(text), c.asInt);
        EXPECT_EQ(checkIsNum(text), c.isNum);
    }
}

TEST(ComConfigRules, RecordingDurationIsCapacityLessOneIntervals) {
    // The duration is (capacity - 1) × interval. 15999 × 60 = 959940 s, which is 11 days (950400
    // s), 2 h (7200 s), 39 min (2340 s) and 0 s.
    EXPECT_EQ(deviceCycle(60, 16000), "11D 2H 39M 0S");
    EXPECT_EQ(deviceCycle(0, 16000), "0D 0H 0M 0S");
    // 86390 s x 99999 does not fit 32 bits.
    EXPECT_EQ(deviceCycle(86390, 100000), "99987D 10H 13M 30S");
    EXPECT_EQ(formatTime(59), "0D 0H 0M 59S");
    // 23 × 3600 + 59 × 60 + 50 = 86390, the largest interval the hour, minute and second selectors
    // can make together.
    EXPECT_EQ(intervalSeconds(23, 59, 50), 86390);
}

TEST(ComConfigRules, StartDelayOptionsCarryTheLoggerCode) {
    // Each option pairs the logger's code with the text shown, and the code is not the displayed
    // number: 0x21 shows as 2.5 and 0x60 as 6.0. There are 13 options from 0.0 to 6.0 in half
    // steps.
    const QList<DictEntry> options = startDelayOptions();
    ASSERT_EQ(options.size(), 13);
    EXPECT_EQ(options.front(), (DictEntry{0x00, "0.0"}));
    EXPECT_EQ(options.at(1), (DictEntry{0x01, "0.5"}));
    EXPECT_EQ(options.at(5), (DictEntry{0x21, "2.5"}));
    EXPECT_EQ(options.back(), (DictEntry{0x60, "6.0"}));
    EXPECT_EQ(intervalSecondOptions().size(), 6);
    EXPECT_EQ(intervalSecondOptions().back().value, 50);
    EXPECT_EQ(intervalHourOptions().size(), 24);
    EXPECT_EQ(intervalMinuteOptions().size(), 60);
}

TEST(ComConfigRules, ControlsThatFollowOtherValues) {
    // Interval shortening is off at 45 s and on at 60 s.
    EXPECT_FALSE(intervalShortEnabled(45));
    EXPECT_TRUE(intervalShortEnabled(60));

    ComLoggerCapabilities plain;
    ComLoggerCapabilities additional;
    additional.isSupportAdditional = true;
    // The alarm interval control needs both the additional block and a nonzero alarm setting.
    EXPECT_FALSE(alarmIntervalEnabled(plain, 3));
    EXPECT_FALSE(alarmIntervalEnabled(additional, 0));
    EXPECT_TRUE(alarmIntervalEnabled(additional, 1));

    for (const char* model : {"KIV-3", "Nerin-34", "KIV-3m", "Nerin-34m"})
        EXPECT_TRUE(LoggerModels::rulesForDisplayName(model).sensorTypeRow) << model;
    EXPECT_FALSE(LoggerModels::rulesForDisplayName("Nerin-2").sensorTypeRow);
    // The lookup by display name is case-sensitive, so the lower-case name gets no sensor type
    // row.
    EXPECT_FALSE(LoggerModels::rulesForDisplayName("kiv-3").sensorTypeRow);

    struct Case {
        int sensorType;
        const char* max;
        const char* cap;
        const char* image;
    };
    // Types 21 and 23 relabel the humidity fields as the second temperature. Type 19 keeps the
    // humidity captions but uses the second image. Types 49 and 0 keep the humidity captions and
    // the first image.
    for (const Case& c : {Case{21, "上限(温度)2", "校正(温度)2", "sensor1"},
                          Case{23, "上限(温度)2", "校正(温度)2", "sensor1"},
                          Case{19, "上限(湿度)", "校正(湿度)", "sensor2"},
                          Case{49, "上限(湿度)", "校正(湿度)", "sensor1"},
                          Case{0, "上限(湿度)", "校正(湿度)", "sensor1"}}) {
        const SensorCaptions captions = sensorCaptions(c.sensorType);
        EXPECT_STREQ(captions.humiMaxLabel, c.max) << c.sensorType;
        EXPECT_STREQ(captions.humiCapLabel, c.cap) << c.sensorType;
        EXPECT_STREQ(captions.image, c.image) << c.sensorType;
    }
}

// Only what the user changed is checked: a value the logger holds out of range, or one a unit
// switch moved out of range, never refuses an edit of something else.
TEST(ComConfigRules, UntouchedValuesNeverRefuseASave) {
    // held stands for the values as loaded, two of them already out of range, so refusing an
    // untouched field would block every save.
    ComConfigForm held = validForm();
    held.tempUpLimit = "95.0";    // beyond 90 °C
    held.humiCalibration = "25";  // beyond 20 %
    struct Case {
        const char* what;
        std::function<void(ComConfigForm&)> edit;
        const char* refused;  // the message, or none
    };
    const Case cases[] = {
        {"the lower limit edited beside an upper limit out of range",
         [](ComConfigForm& f) { f.tempLowLimit = "-5.0"; }, nullptr},
        {"the humidity limit edited beside a calibration out of range",
         [](ComConfigForm& f) { f.humiUpLimit = "85"; }, nullptr},
        {"the unit switched: the limits follow, converted",
         [](ComConfigForm& f) {
             // changeTempUnit takes the old unit and the form from before the switch and converts
             // the limits. The converted limits are not refused, including the upper limit that
             // was already out of range.
             const ComConfigForm before = f;
             f.tempUnit = 0x13;
             changeTempUnit(f, before.tempUnit, &before);
         },
         nullptr},
        {"the upper limit typed out of range", [](ComConfigForm& f) { f.tempUpLimit = "91"; },
         "%@上限不能超出-40℃~90℃"},
    };
    for (const Case& c : cases) {
        ComConfigForm form = held;
        c.edit(form);
        // The third argument is the form as loaded. Only the fields that differ from it are
        // checked, so the typed 91 is refused while the held 95.0 is not.
        const auto problem = checkConfig(form, true, held);
        if (c.refused) {
            ASSERT_TRUE(problem) << c.what;
            EXPECT_EQ(problem->format, QString::fromUtf8(c.refused)) << c.what;
        } else {
            // As above, the streamed text runs only on failure, when problem holds a value.
            EXPECT_FALSE(problem) << c.what << ": " << problem->text().toStdString();
        }
    }
}
