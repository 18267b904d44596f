#include "until/reports/WorkbookNumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

void WorkbookNumberText::appendOneDecimal(double value, std::string& out) {
    // std::to_chars with a precision writes what printf writes, without its locale and parsing.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    if (result.ec == std::errc()) {
        out.append(text, size_t(result.ptr - text));
        return;
    }
    // Too long for the buffer (beyond any float): printf's own text.
    const int length = std::snprintf(nullptr, 0, "%.1f", value);
    if (length <= 0) return;
    const size_t start = out.size();
    out.resize(start + size_t(length) + 1);
    std::snprintf(out.data() + start, size_t(length) + 1, "%.1f", value);
    out.resize(start + size_t(length));
}

void WorkbookNumberText::appendOneDecimal(float value, std::string& out) {
    // A float has 24 significant bits and ten has 4, so ten times it is exact in a double; the
    // rounding of that product to a whole number (ties to even) is then printf's rounding of the
    // value to tenths. printf keeps the sign of a value that rounds to zero ("-0.0").
    const double tenths = double(value) * 10.0;
    if (!(std::fabs(tenths) < 1e15)) {  // also NaN and the infinities
        appendOneDecimal(double(value), out);
        return;
    }
    auto whole = static_cast<uint64_t>(std::nearbyint(std::fabs(tenths)));
    char text[24];
    char* end = text + sizeof text;
    char* p = end;
    *--p = char('0' + whole % 10);
    *--p = '.';
    whole /= 10;
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (std::signbit(value)) *--p = '-';
    out.append(p, size_t(end - p));
}
