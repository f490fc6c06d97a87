#pragma once
// The scheduler's time-slice test (Scheduler::Busy), made cheap where real time runs by itself. Reading the real
// clock costs more than starting or completing a cheap request, and the test follows every start and completion, so
// while the tests come fast and the end of the slice is far, the clock is read only every few tests: the tests in
// between answer "not used up" from the last read. On a clock that moves only when told (the player's manual clock,
// on which tests run), every test reads it, so the answer is exact there. Main thread only.
//
// How far a run of unread tests may go:
// 1. Never more than kMaxUnread tests in a row.
// 2. Only while the tests since the last read came at most kCheapTest apart on average: a test that follows slow work
//    reads the clock, so slow starts and completions are timed one by one as without this.
// 3. The run is planned, at the average spacing, to take at most an eighth of the slice that is left, so the reads
//    come closer together towards its end and every test near it reads the clock.
// 4. Once the slice is used up, every test reads the clock (and answers "used up").
#include <cstdint>

namespace stashel {

class SliceClock {
public:
    static constexpr std::uint32_t kMaxUnread = 15;
    static constexpr double kCheapTest = 0.5e-6;  // seconds

    // A frame run began at `now`: the next test reads the clock.
    void Begin(double now) {
        lastRead_ = now;
        unread_ = planned_ = 0;
    }

    // Whether more than `slice` seconds have passed since `begin`. `now()` reads the clock; `exact()` tells
    // whether it must be read for every test. Neither is called by a test that answers from the last read.
    template <class Now, class Exact>
    bool Passed(double begin, double slice, const Now& now, const Exact& exact) {
        if (unread_ > 0) {
            --unread_;
            return false;
        }
        return Read(begin, slice, exact(), now());
    }

private:
    bool Read(double begin, double slice, bool exact, double now) {
        const double spacing = (now - lastRead_) / (planned_ + 1);
        lastRead_ = now;
        unread_ = planned_ = 0;
        const double elapsed = now - begin;
        if (elapsed > slice) return true;
        if (exact || spacing > kCheapTest) return false;
        const double fit = spacing > 0 ? (slice - elapsed) / (8 * spacing) : kMaxUnread;
        unread_ = planned_ = fit >= kMaxUnread ? kMaxUnread : static_cast<std::uint32_t>(fit);
        return false;
    }

    double lastRead_ = 0;        // when the clock was last read
    std::uint32_t unread_ = 0;   // tests left that answer without reading it
    std::uint32_t planned_ = 0;  // the unread tests planned at the last read
};

}  // namespace stashel
