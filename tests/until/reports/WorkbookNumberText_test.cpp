#include "until/reports/WorkbookNumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "until/reports/SummaryFormat.h"

namespace {

template <class Number>
std::string oneDecimal(Number value) {
    std::string out = "x";  // appends to what the buffer holds
    WorkbookNumberText::appendOneDecimal(value, out);
    return out.substr(1);
}

}  // namespace

TEST(WorkbookNumberText, OneDecimalRoundsAsTheReportsDo) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-0.04, "-0.0"},
        {0.05, "0.1"},
        {0.25, "0.2"},
        {0.35, "0.3"},  // binary value decides
        {2.45f, "2.5"},
        {-2.45f, "-2.5"},
        {-100.0f, "-100.0"},
        {888.8f, "888.8"},
        {1e30f, "1000000015047466219876688855040.0"},
        {1e300, nullptr},  // longer than any float: printf's text
    };
    for (const auto& c : cases) {
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.1f", c.value);
        if (c.text) {
            EXPECT_STREQ(expected, c.text) << c.value;
        }
        EXPECT_EQ(oneDecimal(c.value), expected) << c.value;
    }
    for (const auto& c : cases) {  // the float writer where the value is a float
        const auto value = float(c.value);
        if (double(value) == c.value) {
            EXPECT_EQ(oneDecimal(value), SummaryFormat::oneDecimal(value).toStdString()) << value;
        }
    }
    EXPECT_EQ(oneDecimal(-std::numeric_limits<float>::infinity()), "-inf");
    EXPECT_EQ(oneDecimal(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(oneDecimal(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(oneDecimal(std::numeric_limits<double>::quiet_NaN()),
              SummaryFormat::oneDecimal(std::numeric_limits<double>::quiet_NaN()).toStdString());
}

// Every logger value is a float, written by its own exact path: the tenths a logger sends, their
// neighbours and random floats of every magnitude all read as the summary writes them.
TEST(WorkbookNumberText, OneDecimalAgreesWithTheSummaryOnFloats) {
    int differences = 0;
    auto check = [&](float value) {
        const std::string ours = oneDecimal(value);  // the float writer
        const std::string summary = SummaryFormat::oneDecimal(value).toStdString();
        if (ours != summary && ++differences <= 5) {
            ADD_FAILURE() << value << ": " << ours << " vs " << summary;
        }
    };
    for (int tenths = -20000; tenths <= 20000; ++tenths) {
        const float value = float(tenths) / 10.0f;
        check(value);
        check(std::nextafter(value, 1e9f));
        check(std::nextafter(value, -1e9f));
        check(float(tenths) / 100.0f);  // ties at the second decimal
    }
    std::mt19937 random(30);
    for (int i = 0; i < 200000; ++i) {
        const uint32_t bits = random();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isnan(value)) check(value);
    }
    EXPECT_EQ(differences, 0);
}
