/*
 * Supplies the logger's current time, splits it into local calendar fields and writes those fields
 * through a pattern. A time point passes through ToLocalTime to a LocalTime, which FormatDateTime
 * reads one run of letters at a time. The only shared state is the atomic clock source.
 */
#include "Assets/Scripts/AppLanuch/Log/LogClock.h"

#include <atomic>
#include <charconv>
#include <ctime>

namespace tazu {
namespace {

// Null stands for the system clock.
std::atomic<LogClock::Source> source{nullptr};

// Pads with zeros but never cuts: 7 at two digits gives "07", 2024 at two gives "2024". A minus
// sign comes before the zeros and is not counted.
void AppendNumber(std::string& out, int value, int minDigits) {
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, value < 0 ? -value : value).ptr;
    int length = static_cast<int>(end - digits);
    if (value < 0) out += '-';
    for (int i = length; i < minDigits; ++i) out += '0';
    out.append(digits, end);
}

// One run of a pattern letter, e.g. "yyyy" or "ss".
void AppendField(std::string& out, char letter, int run, const LocalTime& t) {
    switch (letter) {
        // For 2005, "y" gives "5", "yy" gives "05" and "yyyy" gives "2005".
        case 'y': return AppendNumber(out, run <= 2 ? t.year % 100 : t.year, run == 1 ? 1 : run);
        case 'M': return AppendNumber(out, t.month, run >= 2 ? 2 : 1);
        case 'd': return AppendNumber(out, t.day, run >= 2 ? 2 : 1);
        case 'H': return AppendNumber(out, t.hour, run >= 2 ? 2 : 1);
        // Hours 0 and 12 both show as 12, and 13 as 1.
        case 'h': return AppendNumber(out, t.hour % 12 == 0 ? 12 : t.hour % 12, run >= 2 ? 2 : 1);
        case 'm': return AppendNumber(out, t.minute, run >= 2 ? 2 : 1);
        case 's': return AppendNumber(out, t.second, run >= 2 ? 2 : 1);
        case 'f': {
            // Fractions of a second, as many digits as the run (milliseconds are all there is).
            std::string ms;
            AppendNumber(ms, t.millisecond, 3);
            // Cuts or extends on the right without rounding: 78 ms is "078", so "f" gives "0" and
            // "fffff" gives "07800".
            ms.resize(static_cast<size_t>(run), '0');
            out += ms;
            return;
        }
    }
}

}  // namespace

LogClock::TimePoint LogClock::Now() {
    Source s = source.load(std::memory_order_acquire);
    return s ? s() : std::chrono::system_clock::now();
}

void LogClock::SetSource(Source s) { source.store(s, std::memory_order_release); }

LocalTime ToLocalTime(LogClock::TimePoint time) {
    using namespace std::chrono;
    // Rounding down, not towards zero, keeps the milliseconds within 0 to 999 before 1970 too: -1
    // ms becomes second -1 and 999 ms.
    auto seconds = floor<std::chrono::seconds>(time);
    std::time_t t = system_clock::to_time_t(seconds);
    std::tm tm{};
    // Fills the caller's own struct, so threads that log at once share no buffer.
    localtime_r(&t, &tm);
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                     static_cast<int>(duration_cast<milliseconds>(time - seconds).count())};
}

LocalTime ToLocalTime(std::chrono::year_month_day date) {
    return LocalTime{static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                     static_cast<int>(static_cast<unsigned>(date.day()))};
}

std::chrono::year_month_day LocalDate(LogClock::TimePoint time) {
    LocalTime t = ToLocalTime(time);
    return std::chrono::year_month_day{std::chrono::year{t.year}, std::chrono::month{static_cast<unsigned>(t.month)},
                                       std::chrono::day{static_cast<unsigned>(t.day)}};
}

std::string FormatDateTime(std::string_view pattern, const LocalTime& time) {
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (c == '\'') {
            size_t close = pattern.find('\'', i + 1);
            // An unclosed quote takes the rest of the pattern; the index then passes the end, and
            // the loop stops.
            if (close == std::string_view::npos) close = pattern.size();
            out.append(pattern.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        if (std::string_view("yMdHhmsf").find(c) == std::string_view::npos) {
            out += c;
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        AppendField(out, c, static_cast<int>(run), time);
        i += run;
    }
    return out;
}

}  // namespace tazu
