// The millisecond stopwatch on the player's real-time clock, driven by the manual clock.
#include "engine/Stopwatch.h"

#include <gtest/gtest.h>

#include "support/PlayerTest.h"

namespace {

class StopwatchTest : public support::PlayerTest {};

TEST_F(StopwatchTest, MeasuresTheRealTimeThatPassesWhileRunning) {
    player().Step();  // the clock runs from the first frame on
    engine::Stopwatch watch = engine::Stopwatch::StartNew();
    EXPECT_TRUE(watch.IsRunning());
    EXPECT_EQ(watch.ElapsedMilliseconds(), 0);
    player().AdvanceRealTime(0.0299);
    EXPECT_EQ(watch.ElapsedMilliseconds(), 29);
    player().AdvanceRealTime(0.0001);
    EXPECT_EQ(watch.ElapsedMilliseconds(), 30);
    player().StepFrames(3);  // 1/60 s of real time each on the manual clock
    EXPECT_EQ(watch.ElapsedMilliseconds(), 80);

    watch.Stop();
    player().AdvanceRealTime(1);
    EXPECT_EQ(watch.ElapsedMilliseconds(), 80);
    watch.Start();  // goes on from what it measured
    player().AdvanceRealTime(0.5);
    EXPECT_EQ(watch.ElapsedMilliseconds(), 580);

    watch.Restart();
    EXPECT_EQ(watch.ElapsedMilliseconds(), 0);
    player().AdvanceRealTime(0.002);
    EXPECT_EQ(watch.ElapsedMilliseconds(), 2);
    watch.Reset();
    EXPECT_FALSE(watch.IsRunning());
    player().AdvanceRealTime(1);
    EXPECT_EQ(watch.ElapsedMilliseconds(), 0);
}

}  // namespace
