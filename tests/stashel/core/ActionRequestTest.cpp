// Deferred callbacks through the scheduler and their pool.
#include <gtest/gtest.h>

#include <stdexcept>

#include "RequestProbe.h"
#include "engine/scene/GameObject.h"
#include "stashel/core/ActionRequest.h"
#include "stashel/core/RequestQueue.h"
#include "stashel/core/Scheduler.h"
#include "support/PlayerTest.h"

using namespace stashel;
using probe::Note;
using Trace = std::vector<std::string>;

namespace {

// Queues actions with CallAsync, steps the player by hand, then checks in which frame they ran and
// how many requests the pool holds. SetUp clears the shared trace and creates the Scheduler that
// runs the queue during a Step. Note stamps each line with the frame count, so "again@2" ran in
// the second Step of its test. The expected pool sizes are absolute, so the tests count on
// starting with an empty pool.
class ActionRequestTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        probe::trace().clear();
        engine::GameObject::Create("Scheduler")->AddComponent<Scheduler>();
    }
    Trace& trace() { return probe::trace(); }
};

TEST_F(ActionRequestTest, RunsInTheNextFrameRunAndIsPooledBeforeItsCallbacks) {
    auto request = ActionRequest::CallAsync([] { Note("action"); });
    request->AddCompleted([](Request& r) {
        // The request is pooled before this callback runs, so the size is already 1, yet its
        // result is still readable: the reset comes when it is handed out again.
        Note("done, pool " + std::to_string(ActionRequest::PoolSize()));
        EXPECT_EQ(r.result, Request::Result::Success);
    });
    EXPECT_TRUE(trace().empty());
    EXPECT_EQ(request->status, Request::Status::Wait);
    player().Step();
    EXPECT_EQ(trace(), (Trace{"action@1", "done, pool 1@1"}));
    EXPECT_EQ(ActionRequest::PoolSize(), 1u);
}

TEST_F(ActionRequestTest, ThePoolHandsOutTheOldestResetRequestFirst) {
    auto first = ActionRequest::CallAsync({});
    auto second = ActionRequest::CallAsync({});
    first->AddCompleted([](Request&) {});
    player().Step();
    ASSERT_EQ(ActionRequest::PoolSize(), 2u);

    auto reused = ActionRequest::CallAsync([] { Note("again"); });
    // One Step completed and pooled both requests in the order they were queued, so first is at
    // the front of the pool.
    EXPECT_EQ(reused, first);
    EXPECT_EQ(reused->completedCount(), 0u);
    EXPECT_EQ(reused->error, std::optional<std::string>(""));
    EXPECT_EQ(reused->result, Request::Result::Default);
    EXPECT_EQ(ActionRequest::CallAsync({}), second);
    EXPECT_EQ(ActionRequest::PoolSize(), 0u);
    EXPECT_NE(ActionRequest::CallAsync({}), first);  // an empty pool makes a new one
    player().Step();
    EXPECT_EQ(trace(), (Trace{"again@2"}));
    EXPECT_EQ(ActionRequest::PoolSize(), 3u);
}

TEST_F(ActionRequestTest, ARequestNeverEntersThePoolTwice) {
    int runs = 0;
    auto request = ActionRequest::CallAsync([&] { ++runs; });
    request->SendRequest();  // sent twice: listed once
    player().Step();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ActionRequest::PoolSize(), 1u);
    ActionRequest::Remove(request);
    request->Complete();  // completed again by hand: OnCompleted pools it, but it is there already
    EXPECT_EQ(ActionRequest::PoolSize(), 1u);
    EXPECT_EQ(ActionRequest::CallAsync({}), request);
    // The call above took the only entry. Had the request been pooled twice, two callers would now
    // share one object.
    EXPECT_NE(ActionRequest::CallAsync({}), request);
}

TEST_F(ActionRequestTest, RemovingAQueuedRequestLosesNoAction) {
    auto queued = ActionRequest::CallAsync([] { Note("queued"); });
    // The request still waits in its queue, so Remove must not pool it: the next CallAsync would
    // take the same object and its queued action would be lost.
    ActionRequest::Remove(queued);
    EXPECT_EQ(ActionRequest::PoolSize(), 0u);
    auto next = ActionRequest::CallAsync([] { Note("next"); });
    EXPECT_NE(next, queued);
    player().Step();
    EXPECT_EQ(trace(), (Trace{"queued@1", "next@1"}));
    // Both are pooled once their queue has completed them, the removed one once only.
    EXPECT_EQ(ActionRequest::PoolSize(), 2u);
    ActionRequest::Remove(queued);
    EXPECT_EQ(ActionRequest::PoolSize(), 2u);
}

TEST_F(ActionRequestTest, ACallbackMayReuseItsOwnRequestAtOnce) {
    auto request = ActionRequest::CallAsync([] { Note("first use"); });
    // The request is already pooled here, so CallAsync hands out the same object, reset. "first
    // done" still runs because completion works through a snapshot of the callbacks.
    request->AddCompleted([](Request&) {
        auto again = ActionRequest::CallAsync([] { Note("second use"); });
        again->AddCompleted([](Request&) { Note("second done"); });
    });
    request->AddCompleted([](Request&) { Note("first done"); });
    player().StepFrames(2);
    // The second use waits for the next run: this run of its queue has passed its start step.
    EXPECT_EQ(trace(), (Trace{"first use@1", "first done@1", "second use@2", "second done@2"}));
    // One object served both uses; a second object would make this 2.
    EXPECT_EQ(ActionRequest::PoolSize(), 1u);
}

TEST_F(ActionRequestTest, AThrowingActionFailsItsRequestOnly) {
    auto bad = ActionRequest::CallAsync([] { throw std::runtime_error("action broke"); });
    auto good = ActionRequest::CallAsync([] { Note("good"); });
    player().Step();
    // The exception ends up in the request's result and error, and the queue goes on to the next
    // request in the same frame.
    EXPECT_EQ(bad->result, Request::Result::Failed);
    EXPECT_EQ(bad->error, std::optional<std::string>("action broke"));
    EXPECT_EQ(good->result, Request::Result::Success);
    EXPECT_EQ(trace(), (Trace{"good@1"}));
    EXPECT_EQ(ActionRequest::PoolSize(), 2u);
}

}  // namespace
