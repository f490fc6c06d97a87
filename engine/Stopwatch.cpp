#include "engine/Stopwatch.h"

#include <cmath>

#include "engine/Time.h"

namespace engine {

Stopwatch Stopwatch::StartNew() {
    Stopwatch watch;
    watch.Start();
    return watch;
}

void Stopwatch::Start() {
    if (running_) return;
    running_ = true;
    startedAt_ = Time::realtimeSinceStartup();
}

void Stopwatch::Stop() {
    if (!running_) return;
    measured_ = ElapsedSeconds();
    running_ = false;
}

void Stopwatch::Reset() {
    running_ = false;
    measured_ = 0;
}

void Stopwatch::Restart() {
    Reset();
    Start();
}

double Stopwatch::ElapsedSeconds() const {
    if (!running_) return measured_;
    double since = Time::realtimeSinceStartup() - startedAt_;
    return measured_ + (since > 0 ? since : 0);
}

std::int64_t Stopwatch::ElapsedMilliseconds() const {
    // A hair of tolerance so that 0.03 s measured in binary floating point still counts as 30 ms.
    return static_cast<std::int64_t>(std::floor(ElapsedSeconds() * 1000.0 + 1e-6));
}

}  // namespace engine
