#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Whether a chunk of packed readings is the one a download awaits: the readings of a logger
// follow one another at its interval, so the chunk that comes next continues the readings
// before it, while a copy of an earlier chunk goes back in time and a stray report's bytes,
// read as dates, step at random. A logger that answers with a header that names no request is
// read by this, not by when its reports come.
//
// Dates are compared as the logger's own clock fields (no time zone), so a change of daylight
// saving time on the computer does not break a series.
class RecordContinuity {
  public:
    static constexpr std::size_t kRecordSize = 8;

    // `intervalSeconds`: the logger's logging interval (0 or less: unknown). `start`: the time
    // of the first reading as the statistics give it, in the logger's clock seconds (none: not
    // known).
    RecordContinuity(int intervalSeconds, std::optional<int64_t> start);

    // Whether `records` (packed readings, 8 bytes each) continue the series taken so far. The
    // readings must step forward from the last reading taken, and all by the interval (times
    // the readings between), save one step inside a chunk of at least four readings (a pause,
    // a restart); or all by one common step, the step into the chunk included (a logger that
    // logs faster in alarm). A chunk without a reading that decodes proves nothing.
    bool continues(std::span<const uint8_t> records) const;

    // The chunk was taken: the series goes on after it.
    void take(std::span<const uint8_t> records);

    // The logger's clock seconds of a packed reading's date (since 1 January 2000), or none
    // when its fields are not a date.
    static std::optional<int64_t> clockSeconds(std::span<const uint8_t, kRecordSize> record);
    // The same for clock fields (none when they are not a date).
    static std::optional<int64_t> clockSeconds(int year, int month, int day, int hour, int minute,
                                               int second);

  private:
    int interval_;
    // The last reading that decoded, in clock seconds, and how many readings came after it.
    std::optional<int64_t> last_;
    int64_t since_ = 0;
    // Before the first reading: the statistics' first-reading time, which the first reading
    // equals (or follows by one interval).
    bool atStart_ = true;
};
