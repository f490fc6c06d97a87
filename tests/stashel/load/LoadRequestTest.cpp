// Reference counting of loads: shared requests, release to the recycler, revival, the pool, delivery of completion
// to later callers, the synchronous finish.
#include <gtest/gtest.h>

#include "LoadFixture.h"
#include "stashel/core/Scheduler.h"

using namespace stashel;
using probe::ProbeLoad;
using Status = Request::Status;

namespace {

class LoadRequestTest : public probe::LoadTest {
protected:
    // A load "a" started in a queue that never holds the recycler back (as remote images run), and not complete.
    std::shared_ptr<ProbeLoad> RunningInAnImageQueue() {
        Scheduler::ImageRequest.push_back("ProbeLoad");
        ProbeLoad::state.completeAtStart = false;
        auto a = ProbeLoad::Load("a");
        a->NoteWhenDone();
        player().Step();
        return a;
    }
};

TEST_F(LoadRequestTest, EveryLoadCountsAndEveryReleaseGivesBack) {
    enum Step { Load, Release };
    struct Case {
        Step step;
        int32_t count;
        bool waitsForRecycling;
        bool logsTooMany;
    };
    const Case cases[] = {{Load, 1, false, false},
                          {Load, 2, false, false},
                          {Release, 1, false, false},
                          {Release, 0, true, false},
                          {Release, 0, true, true}};
    auto first = ProbeLoad::Load("a");
    first->Release();
    player().Step();  // recycled and pooled: the table starts empty
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        log->Clear();
        if (c.step == Load) {
            EXPECT_EQ(ProbeLoad::Load("a"), first);
        } else {
            first->Release();
        }
        EXPECT_EQ(first->refCount(), c.count);
        EXPECT_EQ(WaitsForRecycling(first.get()), c.waitsForRecycling);
        EXPECT_EQ(log->Contains("[stashel] <Error> Release a too many times 0."), c.logsTooMany);
    }
}

// A later caller attaches its callback after the load returned; it is served on the scheduler's next pass, both by
// a load that still has users and by one that was released and is revived before the recycler reached it.
TEST_F(LoadRequestTest, ACompleteLoadDeliversItsCompletionAgainOnTheNextPass) {
    for (bool releasedFirst : {false, true}) {
        SCOPED_TRACE(releasedFirst);
        auto a = ProbeLoad::Load("a");
        player().Step();
        ASSERT_TRUE(a->isDone());
        if (releasedFirst) a->Release();
        trace().clear();

        auto again = ProbeLoad::Load("a");
        again->NoteWhenDone();
        EXPECT_EQ(again, a);
        EXPECT_FALSE(WaitsForRecycling(a.get()));
        EXPECT_TRUE(trace().empty());
        player().StepFrames(3);
        const long next = engine::Time::frameCount() - 2;
        EXPECT_EQ(trace(), Trace{"a:done@" + std::to_string(next)});  // once, and never torn down

        while (a->refCount() > 0) a->Release();
        player().Step();
    }
}

TEST_F(LoadRequestTest, ARecycledLoadIsDisposedAndTheNextLoadTakesItFromThePoolAnew) {
    auto a = ProbeLoad::Load("a");
    player().Step();
    a->Release();
    player().Step();
    EXPECT_EQ(trace(), (Trace{"a:start@1", "a:recycle@2", "a:dispose@2"}));
    EXPECT_TRUE(ProbeLoad::Loaded.empty());

    auto b = ProbeLoad::Load("b");
    EXPECT_EQ(b, a);  // the pooled object, reset
    EXPECT_EQ(b->path, "b");
    EXPECT_EQ(b->status, Status::Wait);
    EXPECT_EQ(b->refCount(), 1);
    player().Step();
    EXPECT_EQ(trace().back(), "b:start@3");
    EXPECT_TRUE(b->isDone());
}

TEST_F(LoadRequestTest, WaitForCompletionStartsALoadItsQueueHasNotStarted) {
    ProbeLoad::state.completeAtStart = false;
    auto a = ProbeLoad::Load("a");
    a->NoteWhenDone();
    a->WaitForCompletion();
    EXPECT_TRUE(a->isDone());
    EXPECT_EQ(trace(), (Trace{"a:start@0", "a:wait@0"}));

    // The queue delivers the callbacks on its next pass and starts nothing again; a second finish does nothing.
    player().Step();
    a->WaitForCompletion();
    EXPECT_EQ(trace(), (Trace{"a:start@0", "a:wait@0", "a:done@1"}));
}

// A load released while it runs is torn down only once its queue has delivered its completion, never reset and
// pooled under a queue or a transfer still at work.
TEST_F(LoadRequestTest, ALoadReleasedBeforeItCompletesIsTornDownOnlyOnceItIsDelivered) {
    auto a = RunningInAnImageQueue();
    a->Release();
    player().StepFrames(3);
    EXPECT_EQ(trace(), (Trace{"a:start@1"}));
    EXPECT_TRUE(WaitsForRecycling(a.get()));

    // Complete after the queues ran and before the recycler: still in its queue in this frame.
    between->hook = [&] {
        if (!a->isDone()) a->Finish();
    };
    player().StepFrames(2);
    EXPECT_EQ(trace(), (Trace{"a:start@1", "a:done@6", "a:recycle@6", "a:dispose@6"}));
}

TEST_F(LoadRequestTest, ALoadStillRunningWhenReleasedAndAskedForAgainIsNotSentTwice) {
    auto a = RunningInAnImageQueue();
    a->Release();
    EXPECT_EQ(ProbeLoad::Load("a"), a);
    a->Finish();
    player().StepFrames(3);
    EXPECT_EQ(trace(), (Trace{"a:start@1", "a:done@2"}));
    EXPECT_EQ(a->refCount(), 1);
}

}  // namespace
