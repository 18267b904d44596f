// The one rule every view and report shows a read's values by: unit conversions, "NC" and
// "故障", alarm states, names and unit texts.
#include "devices/ShownValues.h"

#include <gtest/gtest.h>

#include <limits>

#include "devices/ReadingRow.h"

namespace {

using Channel = ShownValues::Channel;
using Kind = ShownValues::Value::Kind;
using Alarm = ShownValues::Alarm;

// A serial two-probe logger set to Fahrenheit: first limits in °F, second in °C as stored.
ShownValues twoProbeFahrenheit() {
    ShownValues::Facts f;
    f.tempUnits = 0x13;
    f.hasHumidity = true;
    f.isDoubleTemp = true;
    f.hasOwnSummary = true;
    f.tempHigh = 86.0f;
    f.tempLow = 35.6f;
    f.secondHigh = 25.0f;
    f.secondLow = 2.0f;
    return ShownValues(f);
}

ShownValues usbHumidity(uint64_t protolVer = 4) {
    ShownValues::Facts f;
    f.tempUnits = 0;
    f.protolVer = protolVer;
    f.isUsb = true;
    f.hasHumidity = true;
    f.tempHigh = 30.0f;
    f.tempLow = 5.0f;
    f.secondHigh = 80.0f;
    f.secondLow = 20.0f;
    return ShownValues(f);
}

}  // namespace

TEST(ShownValues, OneReadingEveryKindAndAlarm) {
    const struct {
        const char* what;
        ShownValues shown;
        Channel channel;
        std::optional<float> value;
        bool lowBattery;
        Kind kind;
        Alarm alarm;
    } cases[] = {
        {"plain", usbHumidity(), Channel::First, 20.0f, false, Kind::Measured, Alarm::None},
        {"at the high limit", usbHumidity(), Channel::First, 30.0f, false, Kind::Measured,
         Alarm::None},
        {"above", usbHumidity(), Channel::First, 30.1f, false, Kind::Measured, Alarm::High},
        {"below", usbHumidity(), Channel::First, 4.9f, false, Kind::Measured, Alarm::Low},
        {"humidity below", usbHumidity(), Channel::Second, 19.9f, false, Kind::Measured,
         Alarm::Low},
        {"missing", usbHumidity(), Channel::First, std::nullopt, false, Kind::Fault, Alarm::None},
        {"missing, flagged", usbHumidity(), Channel::First, std::nullopt, true, Kind::NotConnected,
         Alarm::None},
        {"disconnected probe", usbHumidity(), Channel::First, -100.0f, false, Kind::NotConnected,
         Alarm::None},
        {"-100.04 prints -100.0", usbHumidity(), Channel::First, -100.04f, false,
         Kind::NotConnected, Alarm::None},
        {"-100.7 is a reading", usbHumidity(), Channel::First, -100.7f, false, Kind::Measured,
         Alarm::Low},
        {"a humidity of -100 is a value", usbHumidity(), Channel::Second, -100.0f, false,
         Kind::Measured, Alarm::Low},
        {"no-value mark", usbHumidity(), Channel::First, 888.8f, false, Kind::Fault, Alarm::None},
        {"probe-fault mark in °F", twoProbeFahrenheit(), Channel::First, 5930.1f, false,
         Kind::Fault, Alarm::None},
        {"negative probe-fault mark in °F", twoProbeFahrenheit(), Channel::First, -5866.2f, false,
         Kind::Fault, Alarm::None},
        {"negative probe-fault mark in °C", usbHumidity(), Channel::First, -3276.8f, false,
         Kind::Fault, Alarm::None},
        {"-300 °F is a temperature", twoProbeFahrenheit(), Channel::First, -300.0f, false,
         Kind::Measured, Alarm::Low},
        {"350 below the 400 off limit", usbHumidity(2), Channel::First, 350.0f, false,
         Kind::Measured, Alarm::High},
        // The second probe's limits are 25 / 2 °C: 77.0 / 35.6 °F.
        {"second probe inside", twoProbeFahrenheit(), Channel::Second, 76.9f, false, Kind::Measured,
         Alarm::None},
        {"second probe above", twoProbeFahrenheit(), Channel::Second, 77.1f, false, Kind::Measured,
         Alarm::High},
        {"second probe below", twoProbeFahrenheit(), Channel::Second, 35.5f, false, Kind::Measured,
         Alarm::Low},
        {"second probe disconnected", twoProbeFahrenheit(), Channel::Second, -100.0f, false,
         Kind::NotConnected, Alarm::None},
    };
    for (const auto& c : cases) {
        const ShownValues::Value v = c.shown.reading(c.channel, c.value, c.lowBattery);
        EXPECT_EQ(v.kind, c.kind) << c.what;
        EXPECT_EQ(v.alarm, c.alarm) << c.what;
        if (v.measured()) {
            EXPECT_EQ(v.value, *c.value) << c.what;
        }
    }
}

TEST(ShownValues, LimitsInTheReadingsUnitAndSwitchedOffOrMissing) {
    const ShownValues f = twoProbeFahrenheit();
    EXPECT_EQ(f.high(Channel::First), 86.0f);
    EXPECT_FLOAT_EQ(*f.high(Channel::Second), 77.0f);
    EXPECT_FLOAT_EQ(*f.low(Channel::Second), 35.6f);

    ShownValues::Facts facts;
    facts.tempHigh = 300.0f;  // at the off limit
    facts.tempLow = -300.0f;  // a switched-off lower limit is taken and colours nothing
    const ShownValues off(facts);
    EXPECT_EQ(off.high(Channel::First), std::nullopt);
    EXPECT_EQ(off.low(Channel::First), -300.0f);
    EXPECT_EQ(off.high(Channel::Second), std::nullopt);  // missing, never 0
    EXPECT_EQ(off.reading(Channel::Second, 0.5f, false).alarm, Alarm::None);
}

TEST(ShownValues, StatisticsConvertedAndNeverAFault) {
    const ShownValues f = twoProbeFahrenheit();
    using S = ShownValues::Source;
    // The logger's own values come in Celsius; computed ones are in the readings' unit.
    EXPECT_NEAR(*f.statistic(Channel::First, 32.0f, S::Logger), 89.6, 1e-4);
    EXPECT_NEAR(*f.statistic(Channel::Second, -28.0f, S::Logger), -18.4, 1e-4);
    EXPECT_NEAR(*f.statistic(Channel::First, 89.6f, S::Readings), 89.6, 1e-4);
    for (float mark : {888.8f, 3276.7f, 300.0f, -3276.8f, -100.0f}) {
        for (const S source : {S::Logger, S::Readings}) {
            EXPECT_EQ(f.statistic(Channel::First, mark, source), std::nullopt) << mark;
            EXPECT_EQ(f.statistic(Channel::Second, mark, source), std::nullopt) << mark;
        }
    }
    // A humidity of -100.0 is a value, as in the readings.
    EXPECT_EQ(*usbHumidity().statistic(Channel::Second, -100.0f, S::Logger), -100.0);
    EXPECT_EQ(f.statistic(Channel::First, std::nullopt, S::Logger), std::nullopt);
    // A USB logger sends everything in its own unit.
    ShownValues::Facts usb;
    usb.tempUnits = 1;
    usb.isUsb = true;
    usb.hasOwnSummary = true;
    EXPECT_EQ(*ShownValues(usb).statistic(Channel::First, 89.6f, S::Logger), double(89.6f));
}

TEST(ShownValues, NamesAndUnitTexts) {
    EXPECT_STREQ(twoProbeFahrenheit().channelName(Channel::First), "温度");
    EXPECT_STREQ(twoProbeFahrenheit().channelName(Channel::Second), "温度2");
    EXPECT_STREQ(usbHumidity().channelName(Channel::Second), "湿度");
    const struct {
        const char* name;
        const char* symbol;
    } symbols[] = {{"摄氏度(℃)", "℃"}, {"Fahrenheit (°F)", "°F"}, {"Kelvin", "Kelvin"}, {"", ""}};
    for (const auto& s : symbols)
        EXPECT_EQ(ShownValues::symbolOf(QString::fromUtf8(s.name)), QString::fromUtf8(s.symbol));
    EXPECT_EQ(ShownValues::heading("Temperature", "°F"), "Temperature(°F)");
    EXPECT_EQ(ShownValues::withUnit("30.0", "°C"), "30.0°C");
    EXPECT_EQ(ShownValues::withUnit("30.0", "%RH"), "30.0%RH");
    EXPECT_EQ(ShownValues::withUnit("30.0", "Celsius (°C)"), "30.0 Celsius (°C)");
    EXPECT_EQ(ShownValues::withUnit("30.0", QString::fromUtf8("℉")), QString::fromUtf8("30.0℉"));
}

// The limit every painter takes (record tables, PDF record pages, workbook reading tables, the
// chart's alarm lines): set and below the alarm-off limit, never a missing limit taken as 0.
TEST(ShownValues, ColouringLimitNeverTakesAMissingLimitAsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        std::optional<float> limit;
        uint64_t protolVer;
        std::optional<float> painted;
    } cases[] = {
        {std::nullopt, 4, std::nullopt},  // missing: no limit, not 0
        {0.0f, 4, 0.0f},                  // a real limit of 0 paints
        {nan, 4, std::nullopt},
        {30.5f, 4, 30.5f},
        {299.9f, 4, 299.9f},
        {300.0f, 4, std::nullopt},  // at the alarm-off limit: switched off
        {300.5f, 4, std::nullopt},
        {300.0f, 1, 300.0f},    // protocol versions 1 to 3 switch off at 400
        {-300.0f, 4, -300.0f},  // a switched-off lower limit paints nothing below it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit ? *c.limit : -1.0f);
        ShownValues::Facts facts;
        facts.protolVer = c.protolVer;
        EXPECT_EQ(ShownValues(facts).limit(c.limit, Channel::First), c.painted);
    }
}
