// The scheduler's time-slice test on a clock that tests drive by hand here: how often it reads the clock, and that
// the answer turns "used up" at the first test past the end of the slice whatever it skipped before.
#include <gtest/gtest.h>

#include <cstdint>

#include "stashel/core/SliceClock.h"

using stashel::SliceClock;

namespace {

constexpr double kSlice = 0.001;

// A clock that moves only when told, counting its reads, with the frame run begun at time 0.
struct FrameRun {
    SliceClock clock;
    double now = 0;
    int reads = 0;
    bool exact = false;

    FrameRun() { clock.Begin(0); }
    bool Test() {
        return clock.Passed(
            0, kSlice,
            [this] {
                ++reads;
                return now;
            },
            [this] { return exact; });
    }
};

struct Spacing {
    const char* name;
    double secondsApart;
    bool exact;
    int tests;
    int reads;  // how many of those tests read the clock
};

TEST(SliceClockTest, ReadsTheClockEveryFewTestsOnlyWhileTheyComeFastOnAClockThatRuns) {
    const Spacing cases[] = {
        // The first test reads; then every run of unread tests is as long as it may be.
        {"cheap tests far from the end", 10e-9, false, 160, 160 / (SliceClock::kMaxUnread + 1)},
        {"tests slower than the cheap limit", 2 * SliceClock::kCheapTest, false, 100, 100},
        {"cheap tests on the manual clock", 10e-9, true, 160, 160},
    };
    for (const Spacing& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRun run;
        run.exact = c.exact;
        for (int i = 0; i < c.tests; ++i) {
            run.now += c.secondsApart;
            EXPECT_FALSE(run.Test());
        }
        EXPECT_EQ(run.reads, c.reads);
    }
}

TEST(SliceClockTest, TurnsUsedUpAtTheFirstTestPastTheEndAndKeepsReading) {
    // Evenly spaced tests: the runs of unread tests shrink towards the end, so none of them goes past it.
    FrameRun run;
    const double apart = 100e-9;
    int test = 0;
    while (!run.Test()) {
        ASSERT_LE(run.now, kSlice) << "a test past the end of the slice answered from an earlier read";
        run.now = ++test * apart;
    }
    EXPECT_GT(run.now, kSlice);
    EXPECT_LE(run.now - apart, kSlice) << "the slice was used up a test earlier";
    EXPECT_LT(run.reads, test / 4);  // most tests were still answered without a read

    const int readsBefore = run.reads;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(run.Test());
    EXPECT_EQ(run.reads, readsBefore + 5);
}

TEST(SliceClockTest, ANewFrameRunReadsAtItsFirstTest) {
    FrameRun run;
    for (int i = 0; i < 3; ++i) {
        run.now += 10e-9;
        run.Test();
    }
    ASSERT_EQ(run.reads, 1);  // the next tests answer from that read
    run.clock.Begin(run.now);
    run.Test();
    EXPECT_EQ(run.reads, 2);
}

}  // namespace
