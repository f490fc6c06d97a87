// The request's own state changes and its completion step, without the scheduler.
#include <gtest/gtest.h>

#include <stdexcept>

#include "RequestProbe.h"
#include "support/PlayerTest.h"

using stashel::Request;
using Result = Request::Result;
using Status = Request::Status;
using probe::Probe;

namespace {

// Calls the state methods of Request directly, with no queue and no Step, so the frame count in
// the traces stays 0. What happens is recorded in two places: the hooks of Probe write to the
// shared trace, which SetUp clears, while callbacks made by Recorder write to calls, which is new
// for each test. Most tests set up a request, complete it by hand and compare the recorded order
// with the expected one.
class RequestTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        probe::trace().clear();
    }
    std::vector<std::string> calls;
    // The callback holds a pointer to the fixture, so it must not run after the test has ended.
    Request::Callback Recorder(std::string name) {
        return [this, name](Request&) { calls.push_back(name); };
    }
};

TEST_F(RequestTest, SetResultCancelAndReset) {
    struct Case {
        Result result;
        std::optional<std::string> message;
        Status status;
    };
    // The status follows from the result: Success and Failed complete the request, while Default
    // puts it back to Wait. Progress becomes 1 in all three cases, so it does not tell whether a
    // request is done.
    for (const Case& c : {Case{Result::Success, std::nullopt, Status::Complete},
                          Case{Result::Failed, "broken", Status::Complete},
                          Case{Result::Default, "again", Status::Wait}}) {
        Request request;
        request.SetResult(c.result, c.message);
        EXPECT_EQ(request.status, c.status);
        EXPECT_EQ(request.result, c.result);
        EXPECT_EQ(request.progress, 1);
        EXPECT_EQ(request.error, c.message);
        EXPECT_EQ(request.isDone(), c.status == Status::Complete);
        // MoveNext is the opposite of isDone: true means there is still something to wait for.
        EXPECT_EQ(request.MoveNext(), c.status != Status::Complete);
    }

    Request request;
    request.error = "old";
    request.Cancel();
    EXPECT_EQ(request.status, Status::Complete);
    EXPECT_EQ(request.result, Result::Cancelled);
    EXPECT_EQ(request.progress, 1);
    // Cancel clears the earlier message, so "old" is not mistaken for the reason of the
    // cancellation.
    EXPECT_FALSE(request.error.has_value());

    request.priority = 7;
    request.AddCompleted(Recorder("a"));
    // Reset drops the callback and returns the state to its start, but the priority of 7 set by
    // the caller survives.
    request.Reset();
    EXPECT_EQ(request.status, Status::Wait);
    EXPECT_EQ(request.result, Result::Default);
    EXPECT_EQ(request.progress, 0);
    EXPECT_EQ(request.error, std::optional<std::string>(""));
    EXPECT_EQ(request.priority, 7);
    EXPECT_EQ(request.completedCount(), 0u);
}

TEST_F(RequestTest, StartOnlyFromWaitAndUpdateOnlyUntilComplete) {
    auto p = Probe::Make("p");
    p->Start();
    // The status is Processing by now, so this call does nothing and the trace keeps its single
    // start line.
    p->Start();
    EXPECT_EQ(p->status, Status::Processing);
    EXPECT_EQ(probe::trace(), (std::vector<std::string>{"p:start@0"}));
    EXPECT_TRUE(p->Update());
    p->SetResult(Result::Success);
    EXPECT_FALSE(p->Update());
    // The second Update returned false without reaching OnUpdated, so the count stays at 1.
    EXPECT_EQ(p->updates, 1);
    p->Start();  // complete: not started again
    EXPECT_EQ(probe::trace().size(), 1u);
}

TEST_F(RequestTest, CompletionRunsOnCompletedThenTheCallbacksInOrderOnce) {
    auto p = Probe::Make("p");
    p->AddCompleted([](Request&) { probe::Note("first"); });
    p->AddCompleted([](Request&) { probe::Note("second"); });
    // SetResult only records the outcome; OnCompleted and the callbacks wait for Complete.
    p->SetResult(Result::Success);
    p->Complete();
    EXPECT_EQ(probe::trace(), (std::vector<std::string>{"p:completed@0", "first@0", "second@0"}));
    EXPECT_EQ(p->completedCount(), 0u);
    p->Complete();  // completing again runs only OnCompleted
    EXPECT_EQ(probe::trace().size(), 4u);
}

TEST_F(RequestTest, CallbackAddedDuringCompletionStaysForTheNextOne) {
    Request request;
    // Complete runs the callbacks that were listed when it began. "late" is added during that run,
    // so it is neither called nor removed by it, and the count is 1 afterwards.
    request.AddCompleted([&](Request& r) {
        calls.push_back("a");
        r.AddCompleted(Recorder("late"));
    });
    request.AddCompleted(Recorder("b"));
    request.Complete();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(request.completedCount(), 1u);
    request.Complete();  // a later completion serves the late caller
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "late"}));
    EXPECT_EQ(request.completedCount(), 0u);
}

TEST_F(RequestTest, SnapshotIsRemovedOnlyWhereItStillStandsUnbroken) {
    // A callback removes a later one of the same completion: it still runs (the snapshot was taken), and the
    // broken run is left in place.
    Request broken;
    // Declared before the first callback, which captures it by reference: the id is only known
    // once "b" has been added below.
    Request::CallbackId second = 0;
    broken.AddCompleted([&](Request& r) {
        calls.push_back("a");
        r.RemoveCompleted(second);
    });
    second = broken.AddCompleted(Recorder("b"));
    broken.AddCompleted(Recorder("c"));
    broken.Complete();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));
    // Three callbacks were added and "b" was removed, so the snapshot no longer matches the list.
    // Nothing more is taken out, and "a" and "c" stay.
    EXPECT_EQ(broken.completedCount(), 2u);

    // A reset inside a callback (a pooled request reused at once) keeps only what was added after it.
    calls.clear();
    Request reused;
    reused.AddCompleted([&](Request& r) {
        // Reset empties the list during the run, and "new user" is then its only entry. "old user"
        // still runs from the snapshot, but clearing as many entries as the snapshot had would
        // also drop the new caller.
        r.Reset();
        r.AddCompleted(Recorder("new user"));
    });
    reused.AddCompleted(Recorder("old user"));
    reused.Complete();
    EXPECT_EQ(calls, (std::vector<std::string>{"old user"}));
    EXPECT_EQ(reused.completedCount(), 1u);
}

TEST_F(RequestTest, IdentitiesTellEqualCallbacksApart) {
    Request request;
    auto same = Recorder("same");
    auto first = request.AddCompleted(same);
    request.AddCompleted(same);
    // Both entries hold the same function, so only the id returned by AddCompleted can say which
    // one to remove.
    request.RemoveCompleted(first);
    request.RemoveCompleted(first);  // already gone: nothing else is removed
    EXPECT_EQ(request.completedCount(), 1u);
    request.Complete();
    EXPECT_EQ(calls, (std::vector<std::string>{"same"}));
}

TEST_F(RequestTest, TypedCallbacksSeeTheDerivedType) {
    auto p = Probe::Make("typed");
    std::string seen;
    p->AddCompletedAs<Probe>([&](Probe& r) { seen = r.name; });
    p->Complete();
    EXPECT_EQ(seen, "typed");
}

TEST_F(RequestTest, ExceptionsFailTheRequestAndTheOtherCallbacksStillRun) {
    auto p = Probe::Make("p");
    // The exception from OnCompleted turns the Success set below into Failed, and the first
    // callback already sees its message. That callback throws as well, which replaces the message,
    // so the second one reads "callback broke". Both are taken off the list all the same.
    p->onCompleted = [](Probe&) { throw std::runtime_error("completion broke"); };
    p->AddCompleted([&](Request& r) {
        calls.push_back(r.error.value_or("-"));
        throw std::runtime_error("callback broke");
    });
    p->AddCompleted([&](Request& r) { calls.push_back(r.error.value_or("-")); });
    p->SetResult(Result::Success);
    p->Complete();
    EXPECT_EQ(calls, (std::vector<std::string>{"completion broke", "callback broke"}));
    EXPECT_EQ(p->result, Result::Failed);
    EXPECT_EQ(p->status, Status::Complete);
    EXPECT_TRUE(log->Contains("completion broke"));
    EXPECT_EQ(p->completedCount(), 0u);

    auto starting = Probe::Make("s");
    // An exception in OnStart does not leave Start; it fails the request with the exception's
    // message.
    starting->onStart = [](Probe&) { throw std::logic_error("no start"); };
    starting->Start();
    EXPECT_EQ(starting->result, Result::Failed);
    EXPECT_EQ(starting->error, std::optional<std::string>("no start"));
}

}  // namespace
