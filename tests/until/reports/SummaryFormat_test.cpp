// The text rules shared by the summary sheets.
#include "until/reports/SummaryFormat.h"

#include <gtest/gtest.h>

#include <limits>

#include "devices/DeviceDict.h"

namespace {

TEST(SummaryFormat, OffLimitFollowsTheProtocolVersion) {
    // Protocol versions 1 to 3 give 400, and every other version tried gives 300, including 0 and
    // values above 3.
    for (uint64_t version : {1, 2, 3}) EXPECT_EQ(SummaryFormat::offLimit(version), 400) << version;
    for (uint64_t version : {0, 4, 5, 99})
        EXPECT_EQ(SummaryFormat::offLimit(version), 300) << version;
}

TEST(SummaryFormat, IntegerPartTruncatesTowardZero) {
    EXPECT_EQ(SummaryFormat::integerPart(-0.5), 0);
    EXPECT_EQ(SummaryFormat::integerPart(299.9), 299);
    EXPECT_EQ(SummaryFormat::integerPart(-300.7), -300);
    // NaN gives 0, and a value beyond int's range (1e12) is clamped to the int maximum.
    EXPECT_EQ(SummaryFormat::integerPart(std::nan("")), 0);
    EXPECT_EQ(SummaryFormat::integerPart(1e12), std::numeric_limits<int>::max());
}

TEST(SummaryFormat, OneDecimalRoundsAsTheCLibraryDoes) {
    EXPECT_EQ(SummaryFormat::oneDecimal(18.25), "18.2");  // a binary tie goes to even
    // The float 18.35f is stored slightly above the tie, so it rounds up.
    EXPECT_EQ(SummaryFormat::oneDecimal(18.35f), "18.4");
    EXPECT_EQ(SummaryFormat::oneDecimal(888.8f), "888.8");
    EXPECT_EQ(SummaryFormat::oneDecimal(-100), "-100.0");
}

TEST(SummaryFormat, DurationsAndIntervals) {
    const struct {
        int seconds;
        const char* duration;
        const char* padded;
    } cases[] = {
        {0, "0D 0H 0M 0S", "00:00:00"},    {61, "0D 0H 1M 1S", "00:01:01"},
        {90, "0D 0H 1M 30S", "00:01:30"},  {600, "0D 0H 10M 0S", "00:10:00"},
        {3600, "0D 1H 0M 0S", "01:00:00"}, {90061, "1D 1H 1M 1S", "25:01:01"},
    };
    // Each count of seconds is checked in both forms: 90061 is 1 day and 3661 seconds, so the
    // padded form carries the day into 25 hours.
    for (const auto& c : cases) {
        EXPECT_EQ(SummaryFormat::duration(c.seconds), c.duration) << c.seconds;
        EXPECT_EQ(SummaryFormat::paddedInterval(c.seconds), c.padded) << c.seconds;
    }
}

TEST(SummaryFormat, TimeZoneCodes) {
    EXPECT_EQ(SummaryFormat::timeZone(8, 0), "UTC +08:00");
    EXPECT_EQ(SummaryFormat::timeZone(12, std::nullopt), "UTC +12:00");
    // Hour codes above 12 read as negative offsets of code minus 24: 13 gives -11, 19 gives -05,
    // and 24 gives -00.
    EXPECT_EQ(SummaryFormat::timeZone(13, std::nullopt), "UTC -11:00");
    EXPECT_EQ(SummaryFormat::timeZone(19, 30), "UTC -05:30");
    EXPECT_EQ(SummaryFormat::timeZone(20, 30), "UTC -04:30");
    EXPECT_EQ(SummaryFormat::timeZone(24, 0), "UTC -00:00");
}

TEST(SummaryFormat, SettingsWithoutHelpersGiveEmptyTextsInsteadOfFailing) {
    // Default settings have no dictionary and no date formatter, so date and lookup give empty
    // text while tr returns its input unchanged.
    const SummarySettings none;
    EXPECT_EQ(none.date(QDateTime::currentDateTimeUtc()), "");
    EXPECT_EQ(none.tr("正常"), "正常");
    EXPECT_EQ(none.lookup("StartType", 1), "");

    SummarySettings s;
    s.dict = &DeviceDict::sharedInstance();
    s.formatDate = [](const QDateTime&) { return QStringLiteral("x"); };
    EXPECT_EQ(s.lookup("StartType", std::nullopt), "按键启动");  // absent counts as code 0
    // A code the dictionary lacks gives empty text.
    EXPECT_EQ(s.lookup("StartType", 77), "");
    // Even with a formatter set, an absent or invalid date gives empty text.
    EXPECT_EQ(s.date(std::nullopt), "");
    EXPECT_EQ(s.date(QDateTime()), "");
}

}  // namespace
