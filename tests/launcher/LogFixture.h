#pragma once
// Fixture of the file-logger tests: a player in a fresh folder, local time in UTC and a logger clock that the test
// sets (it starts at 2026-12-18 07:56:23.045).
// Main thread only, except the logger clock, which the logger's writer thread reads too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Assets/Scripts/AppLanuch/Log/LogClock.h"
#include "support/PlayerTest.h"

namespace logtest {

inline std::atomic<long long> fakeMillis{0};

inline tazu::LogClock::TimePoint FakeNow() {
    return tazu::LogClock::TimePoint(std::chrono::milliseconds(fakeMillis.load()));
}

// Unix milliseconds of a UTC date and time.
inline long long Millis(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0, int ms = 0) {
    using namespace std::chrono;
    auto day = sys_days(year_month_day{year{y}, month{m}, std::chrono::day{d}});
    return duration_cast<milliseconds>(day.time_since_epoch()).count() + ((hh * 60LL + mm) * 60 + ss) * 1000 + ms;
}

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file's lines without the byte-order mark.
inline std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::string text = ReadText(file);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Waits, within a bound, for something the writer thread does on its own.
template <class Predicate>
bool WaitFor(Predicate predicate, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

class LogFixture : public support::PlayerTest {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        fakeMillis = Millis(2026, 12, 18, 7, 56, 23, 45);
        tazu::LogClock::SetSource(&FakeNow);
        support::PlayerTest::SetUp();
    }
    void TearDown() override {
        support::PlayerTest::TearDown();
        tazu::LogClock::SetSource(nullptr);
    }
    std::filesystem::path logs() const { return dir / "data" / "Logs"; }
    void Touch(const std::string& name) {
        std::filesystem::create_directories(logs());
        std::ofstream(logs() / name) << "x";
    }
};

}  // namespace logtest
