#pragma once
// The file logger's wall clock and its local-time texts. The clock is the system clock unless a test sets another
// source; date-and-time patterns are of the kind "yyyyMMddHHmmss" (runs of y, M, d, H, h, m, s, f; text in single
// quotes and every other character copied as it is).
// Any thread: the clock source is atomic (tests set it before logging starts).
#include <chrono>
#include <string>
#include <string_view>

namespace tazu {

class LogClock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Source = TimePoint (*)();

    static TimePoint Now();
    // Null goes back to the system clock.
    static void SetSource(Source source);
};

struct LocalTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

LocalTime ToLocalTime(LogClock::TimePoint time);
// Midnight of a calendar date; the time fields are zero.
LocalTime ToLocalTime(std::chrono::year_month_day date);
std::chrono::year_month_day LocalDate(LogClock::TimePoint time);

std::string FormatDateTime(std::string_view pattern, const LocalTime& time);

}  // namespace tazu
