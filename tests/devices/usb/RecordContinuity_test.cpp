#include "devices/usb/RecordContinuity.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "devices/usb/UsbBlockBuilder.h"

namespace {

using usbfixture::LoggerDate;

const LoggerDate kStart{2026, 6, 2, 9, 0, 0};
constexpr int kInterval = 300;

std::optional<int64_t> clock(const LoggerDate& d) {
    return RecordContinuity::clockSeconds(d.year, d.month, d.day, d.hour, d.minute, d.second);
}

// Packed readings at these offsets (seconds) from kStart; a negative offset gives a reading whose
// date does not decode.
std::vector<uint8_t> chunk(std::initializer_list<int64_t> offsets) {
    std::vector<uint8_t> bytes;
    for (const int64_t offset : offsets) {
        usbfixture::PackedReading reading;
        reading.date = kStart.plusSeconds(offset);
        reading.temperature = 21.5;
        auto packed = usbfixture::packReading(reading);
        if (offset < 0) packed = {};
        bytes.insert(bytes.end(), packed.begin(), packed.end());
    }
    return bytes;
}

}  // namespace

TEST(RecordContinuity, ClockSecondsAreTheLoggersOwnFields) {
    // No zone: the night the clocks go back (25 October 2026 in much of Europe) steps evenly.
    const auto a = clock({2026, 10, 25, 1, 55, 0});
    const auto b = clock({2026, 10, 25, 2, 0, 0});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*b - *a, 300);
    EXPECT_EQ(*clock({2000, 3, 1, 0, 0, 0}) - *clock({2000, 2, 28, 0, 0, 0}), 2 * 86400);
    EXPECT_EQ(*clock({2100, 3, 1, 0, 0, 0}) - *clock({2100, 2, 28, 0, 0, 0}), 86400);
    for (const LoggerDate bad : {LoggerDate{2026, 2, 29, 0, 0, 0}, LoggerDate{2026, 13, 1, 0, 0, 0},
                                 LoggerDate{2026, 4, 31, 0, 0, 0}, LoggerDate{2026, 1, 1, 24, 0, 0},
                                 LoggerDate{2026, 1, 0, 0, 0, 0}})
        EXPECT_FALSE(clock(bad)) << bad.year << "-" << bad.month << "-" << bad.day;
    const std::array<uint8_t, 8> zeros{};
    EXPECT_FALSE(RecordContinuity::clockSeconds(zeros));
}

TEST(RecordContinuity, TheAwaitedChunkContinuesAndOthersDoNot) {
    struct Case {
        const char* what;
        std::vector<uint8_t> records;
        bool continues;
    };
    // The series so far: readings 0-5 from the start, every five minutes.
    const auto i = [](int64_t index) { return index * kInterval; };
    const std::vector<Case> cases{
        {"the next chunk", chunk({i(6), i(7), i(8), i(9), i(10), i(11)}), true},
        {"the last, short chunk", chunk({i(6), i(7)}), true},
        {"a pause inside the chunk", chunk({i(6), i(7), i(8) + 3600, i(9) + 3600, i(10) + 3600}),
         true},
        {"a faster interval throughout", chunk({i(6), i(6) + 60, i(6) + 120, i(6) + 180}), false},
        {"a copy of the chunk before", chunk({i(0), i(1), i(2), i(3), i(4), i(5)}), false},
        {"a copy of an older chunk", chunk({i(0), i(1), i(2)}), false},
        {"a gap at the step into the chunk", chunk({i(7), i(8), i(9), i(10), i(11), i(12)}), false},
        {"dates at random", chunk({i(900), i(3), i(77), i(12), i(400), i(9)}), false},
        {"a lone reading one interval on", chunk({i(6)}), true},
        {"a lone reading elsewhere", chunk({i(40)}), false},
        {"nothing that decodes", chunk({-1, -1, -1}), false},
        {"an undecodable reading in place", chunk({i(6), -1, i(8), i(9), i(10), i(11)}), true},
    };
    for (const Case& c : cases) {
        RecordContinuity series(kInterval, clock(kStart));
        ASSERT_TRUE(series.continues(chunk({i(0), i(1), i(2), i(3), i(4), i(5)})));
        series.take(chunk({i(0), i(1), i(2), i(3), i(4), i(5)}));
        EXPECT_EQ(series.continues(c.records), c.continues) << c.what;
    }
}

TEST(RecordContinuity, TheFirstChunkStartsAtTheRecordingsStart) {
    const auto at = [](std::initializer_list<int64_t> offsets) { return chunk(offsets); };
    RecordContinuity fromStart(kInterval, clock(kStart));
    EXPECT_TRUE(fromStart.continues(at({0, 300, 600, 900})));
    EXPECT_TRUE(fromStart.continues(at({300, 600, 900})));  // the first one interval after it
    // A chunk of a later download of the same logger (a late copy) does not start there.
    EXPECT_FALSE(fromStart.continues(at({3000, 3300, 3600, 3900, 4200, 4500})));

    // Without a start, a chunk proves itself by its own steps alone.
    RecordContinuity unknownStart(kInterval, std::nullopt);
    EXPECT_TRUE(unknownStart.continues(at({3000, 3300, 3600})));
    EXPECT_FALSE(unknownStart.continues(at({3000})));
    EXPECT_FALSE(unknownStart.continues(at({3000, 3100, 4500})));

    // A logger that logs faster in alarm: one common step, the step into the chunk included.
    RecordContinuity alarm(kInterval, clock(kStart));
    alarm.take(at({0, 300, 600, 900, 1200, 1500}));
    EXPECT_TRUE(alarm.continues(at({1560, 1620, 1680, 1740, 1800, 1860})));
}
