#pragma once
// Measures elapsed time in whole milliseconds on the player's real-time clock (Time::realtimeSinceStartup), so a
// test on the manual clock drives it by advancing real time. Without a player it reads no time. Main thread only.
#include <cstdint>

namespace engine {

class Stopwatch {
public:
    // A stopwatch already running.
    static Stopwatch StartNew();

    void Start();    // runs on from the time already measured; nothing while running
    void Stop();     // keeps the time measured; nothing while stopped
    void Reset();    // stopped, no time measured
    void Restart();  // Reset, then Start

    bool IsRunning() const { return running_; }
    // The time measured, rounded down to whole milliseconds.
    std::int64_t ElapsedMilliseconds() const;
    double ElapsedSeconds() const;

private:
    bool running_ = false;
    double startedAt_ = 0;  // real time of the last Start
    double measured_ = 0;   // seconds measured before the last Start
};

}  // namespace engine
