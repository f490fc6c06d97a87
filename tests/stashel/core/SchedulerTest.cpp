// The scheduler's queues and frame run: queue per type name, start and completion order, limits, the time slice,
// and when routines that wait for a request resume.
#include <gtest/gtest.h>

#include <stdexcept>

#include "RequestProbe.h"
#include "engine/scene/GameObject.h"
#include "engine/Player.h"
#include "engine/scene/SceneFile.h"
#include "stashel/core/ActionRequest.h"
#include "stashel/core/RequestQueue.h"
#include "stashel/core/Scheduler.h"
#include "support/PlayerTest.h"

using namespace stashel;
using Result = Request::Result;
using Status = Request::Status;
using probe::Note;
using probe::OtherProbe;
using probe::Probe;
using Trace = std::vector<std::string>;

namespace {

// Request types named like the ones that get special queues.
struct RemoteImageRequest : Request {
    STASHEL_REQUEST(RemoteImageRequest)
};
// Has a queue name of its own although it derives from RemoteImageRequest, so its requests are
// filed in a separate queue. Both queues are still expected to be ImageRequestQueue.
struct UGCPartRemoteRequest : RemoteImageRequest {
    STASHEL_REQUEST(UGCPartRemoteRequest)
};
// Derives from Probe so that its starts appear in the trace. The priority is set in the
// constructor, before the request can be filed, because the order of its queue depends on it.
struct OfflineRequest : Probe {
    STASHEL_REQUEST(OfflineRequest)
    OfflineRequest(std::string name, int32_t p) : Probe(std::move(name)) { priority = p; }
};

// Types that forgot to declare their own name.
struct UnnamedRequest : Request {};
// Inherits a name through Probe instead of directly from Request, so the check for a missing name
// is also tried one level further down.
struct UnnamedProbe : Probe {
    using Probe::Probe;
};

class Waiter : public engine::Component {
public:
    // The parameters are taken by value because a coroutine keeps its own copies of them in its
    // frame: the request and the name stay alive while the routine is suspended.
    engine::Routine WaitFor(std::shared_ptr<Request> request, std::string name) {
        co_await request;
        Note(name + " resumed");
    }
    // The frame holds only the pointer here, so the caller must keep the request alive until the
    // routine has resumed.
    engine::Routine WaitForReference(Request* request, std::string name) {
        co_await *request;
        Note(name + " resumed");
    }
};

// This body and the next are the same; the hook they are assigned to makes the difference. Set as
// onStart, the request completes in the same frame run; set as onUpdated, in the next one.
void CompleteAtStart(Probe& p) { p.SetResult(Result::Success); }
void CompleteAtUpdate(Probe& p) { p.SetResult(Result::Success); }

class SchedulerTest : public support::PlayerTest {
protected:
    // The trace is shared by all tests, so notes left by an earlier one must go first. The
    // scheduler component is what drives the queues: without it, sent requests stay waiting.
    void SetUp() override {
        PlayerTest::SetUp();
        probe::trace().clear();
        scheduler = engine::GameObject::Create("Scheduler")->AddComponent<Scheduler>();
    }
    Trace& trace() { return probe::trace(); }
    // Sets the hooks before filing the request, so none of them can be missed. Without onStart
    // nothing completes the probe: it keeps running until the test sets a result or cancels it.
    std::shared_ptr<Probe> Send(std::string name, void (*onStart)(Probe&) = nullptr) {
        auto p = Probe::Make(std::move(name));
        if (onStart) p->onStart = onStart;
        p->NoteWhenDone();
        p->SendRequest();
        return p;
    }
    // Lists the queues in the order in which a frame run visits them. A queue made since the last
    // run is missing here, though FindQueue already returns it.
    static std::vector<std::string> Keys() {
        std::vector<std::string> keys;
        for (auto* q : Scheduler::Queues()) keys.push_back(q->key);
        return keys;
    }
    // Moves the player's clock by hand, so a test uses up the slice at an exact point whatever the
    // speed of the machine.
    void Slow() { player().AdvanceRealTime(0.04); }  // more than the default slice of 1/30 s

    Scheduler* scheduler = nullptr;
};

TEST_F(SchedulerTest, OneQueuePerTypeNameMadeOnFirstUse) {
    // Set before the first request is sent, since each queue made below is expected to carry 3 as
    // its own limit.
    Scheduler::MaxRequests = 3;
    std::make_shared<Request>()->SendRequest();
    Probe::Make("p")->SendRequest();
    OtherProbe::Make("o")->SendRequest();
    std::make_shared<UGCPartRemoteRequest>()->SendRequest();
    std::make_shared<RemoteImageRequest>()->SendRequest();
    std::make_shared<OfflineRequest>("x", 0)->SendRequest();
    ActionRequest::CallAsync({});
    // Joins the queue that the first Probe made: eight sends give seven queues, and two requests
    // wait in this one.
    Probe::Make("second")->SendRequest();

    // Made, but not running before the next frame run.
    EXPECT_TRUE(Scheduler::Queues().empty());
    ASSERT_NE(Scheduler::FindQueue("Probe"), nullptr);
    EXPECT_EQ(Scheduler::FindQueue("Probe")->waitingCount(), 2u);
    EXPECT_EQ(Scheduler::FindQueue("Nothing"), nullptr);

    player().Step();
    // The keys come in the order of first use, which is also the order the queues run in.
    EXPECT_EQ(Keys(), (std::vector<std::string>{"Request", "Probe", "OtherProbe", "UGCPartRemoteRequest",
                                                "RemoteImageRequest", "OfflineRequest", "ActionRequest"}));
    for (auto* q : Scheduler::Queues()) EXPECT_EQ(q->maxRequests, 3) << q->key;
    EXPECT_NE(dynamic_cast<ImageRequestQueue*>(Scheduler::FindQueue("RemoteImageRequest")), nullptr);
    EXPECT_NE(dynamic_cast<ImageRequestQueue*>(Scheduler::FindQueue("UGCPartRemoteRequest")), nullptr);
    EXPECT_NE(dynamic_cast<OfflineRequestQueue*>(Scheduler::FindQueue("OfflineRequest")), nullptr);
    EXPECT_EQ(dynamic_cast<ImageRequestQueue*>(Scheduler::FindQueue("Probe")), nullptr);
    EXPECT_EQ(dynamic_cast<OfflineRequestQueue*>(Scheduler::FindQueue("Probe")), nullptr);
}

// A type without a name of its own would silently run in the queue of its base; it is refused instead.
TEST_F(SchedulerTest, ARequestTypeWithoutItsOwnNameIsNotFiled) {
    // The text is the name each type would inherit. It is used below to check that no queue of the
    // base was made on the way.
    const std::vector<std::pair<std::string, std::shared_ptr<Request>>> cases = {
        {"Request", std::make_shared<UnnamedRequest>()}, {"Probe", std::make_shared<UnnamedProbe>("u")}};
    for (const auto& [base, request] : cases) {
        SCOPED_TRACE(base);
        try {
            request->SendRequest();
            ADD_FAILURE() << "filed";
        } catch (const std::logic_error& e) {
            EXPECT_NE(std::string(e.what()).find("declares no queue name of its own"), std::string::npos) << e.what();
        }
        // A refused request leaves nothing behind: it is not marked as queued, and the frame run
        // below finds nothing to start.
        EXPECT_FALSE(request->inQueue());
        EXPECT_EQ(Scheduler::FindQueue(base), nullptr);
    }
    player().Step();
    EXPECT_TRUE(trace().empty());
}

// A request complete after OnStart is completed in the same run; one complete after OnUpdated in the next run.
// A routine waiting for the latter resumes in the frame it became complete, before its callbacks run.
TEST_F(SchedulerTest, CompletionAndWaitingRoutinesFollowTheFrameOrder) {
    auto* waiter = engine::GameObject::Create("waiter")->AddComponent<Waiter>();
    auto atStart = Send("atStart", CompleteAtStart);
    auto atUpdate = Probe::Make("atUpdate");
    atUpdate->onUpdated = CompleteAtUpdate;
    atUpdate->NoteWhenDone();
    atUpdate->SendRequest();
    // Both routines suspend, as the request has not completed yet, and they resume in the order in
    // which they began to wait.
    waiter->StartCoroutine(waiter->WaitFor(atUpdate, "shared"));
    waiter->StartCoroutine(waiter->WaitForReference(atUpdate.get(), "reference"));

    player().StepFrames(2);
    EXPECT_EQ(trace(), (Trace{"atStart:start@1", "atUpdate:start@1", "atStart:completed@1", "atStart:done@1",
                              "shared resumed@1", "reference resumed@1", "atUpdate:completed@2", "atUpdate:done@2"}));
    // Only the walk of frame 1 updates it. In frame 2 it is already complete, so the walk
    // completes it instead of updating it again.
    EXPECT_EQ(atUpdate->updates, 1);
}

TEST_F(SchedulerTest, AWaitingRoutineOnAnAlreadyCompleteRequestDoesNotSuspend) {
    auto* waiter = engine::GameObject::Create("waiter")->AddComponent<Waiter>();
    auto done = std::make_shared<Request>();
    // The result is set without ever sending the request. The routine then runs through inside
    // StartCoroutine, which is why its note carries frame 0, before any step.
    done->SetResult(Result::Success);
    waiter->StartCoroutine(waiter->WaitFor(done, "done"));
    EXPECT_EQ(trace(), (Trace{"done resumed@0"}));
}

TEST_F(SchedulerTest, MaxRequestsBoundsTheRunningRequests) {
    // A limit of 0 means no limit: all five requests run. With 2, two run and three wait.
    for (int32_t limit : {2, 0}) {
        SCOPED_TRACE(limit);
        std::vector<std::shared_ptr<Request>> requests;
        for (int i = 0; i < 5; ++i) requests.push_back(std::make_shared<Request>());
        for (auto& r : requests) r->SendRequest();
        RequestQueue* queue = Scheduler::FindQueue("Request");
        queue->maxRequests = limit;
        player().StepFrames(2);
        size_t expected = limit == 0 ? 5u : 2u;
        EXPECT_EQ(queue->processingCount(), expected);
        EXPECT_EQ(queue->waitingCount(), 5u - expected);
        // Index expected - 1 is the last request that should have started: 1 under the limit of 2,
        // and 4 without a limit. The start order is thereby checked along with the counts.
        EXPECT_EQ(requests[expected - 1]->status, Status::Processing);
        EXPECT_EQ(requests[4]->status, expected == 5u ? Status::Processing : Status::Wait);
        if (limit == 2) {
            // The start step runs before the walk: a freed place is taken in the run after the completion.
            requests[0]->SetResult(Result::Success);
            player().Step();
            EXPECT_EQ(queue->processingCount(), 1u);
            player().Step();
            EXPECT_EQ(queue->processingCount(), 2u);
            EXPECT_EQ(requests[2]->status, Status::Processing);
        }
        // The next pass uses the same queue, found by its name, so it has to be drained first or
        // the old requests would count towards the new numbers.
        for (auto& r : requests) r->Cancel();
        player().StepFrames(4);
        EXPECT_FALSE(queue->working());
    }
}

TEST_F(SchedulerTest, AQueueMadeDuringTheFrameRunFirstRunsInTheNextFrame) {
    // Fixes the order of the two queues, Probe before ActionRequest, on which the frames expected
    // below depend.
    Send("warm", CompleteAtStart);
    ActionRequest::CallAsync({});
    player().Step();  // frame 1: queues Probe, ActionRequest
    trace().clear();

    // From a Probe: the action queue comes later and still runs in this frame; a Probe sent from the action waits
    // for the next frame run, as does the new OtherProbe queue.
    auto p = Probe::Make("p");
    p->onStart = [](Probe&) {
        ActionRequest::CallAsync([] {
            Note("later queue");
            Probe::Make("earlier queue")->SendRequest();
        });
        OtherProbe::Make("new queue")->SendRequest();
    };
    p->SendRequest();
    player().StepFrames(2);
    // Both probes of frame 3 had to wait, but for different reasons: the Probe queue had already
    // had its turn, and the OtherProbe queue was not yet in the run. Probe is the older queue and
    // goes first.
    EXPECT_EQ(trace(), (Trace{"p:start@2", "later queue@2", "earlier queue:start@3", "new queue:start@3"}));
}

TEST_F(SchedulerTest, TheSliceStopsTheFrameRunAfterAStart) {
    // The first action runs to its end although it uses up the slice; the slice is tested after
    // it. The second action and the whole Probe queue are left for frame 2.
    ActionRequest::CallAsync([this] {
        Note("a1");
        Slow();
    });
    ActionRequest::CallAsync([] { Note("a2"); })->AddCompleted([](Request&) { Note("a2 done"); });
    Send("later queue", CompleteAtStart);
    player().StepFrames(2);
    EXPECT_EQ(trace(), (Trace{"a1@1", "a2@2", "a2 done@2", "later queue:start@2", "later queue:completed@2",
                              "later queue:done@2"}));
}

TEST_F(SchedulerTest, TheSliceStopsTheWalkAfterACompletionAndKeepsTheOrder) {
    auto x = Send("x", CompleteAtStart);
    // All three probes start in frame 1, because the starts come before the walk. Completing x
    // then uses up the slice, so y and z, though already complete, get their callbacks in frame 2.
    x->AddCompleted([this](Request&) { Slow(); });
    Send("y", CompleteAtStart);
    Send("z", CompleteAtStart);
    player().StepFrames(2);
    EXPECT_EQ(trace(), (Trace{"x:start@1", "y:start@1", "z:start@1", "x:completed@1", "x:done@1",
                              "y:completed@2", "y:done@2", "z:completed@2", "z:done@2"}));
}

// Running requests keep their start order around the ones completed between them, also when a completion callback
// sends more requests of the same type (the queue's storage grows during the walk) and when the slice stops the walk
// with running requests before and after the stop.
std::string Numbered(const char* prefix, int i) {
    std::string name = prefix;
    name += std::to_string(i);
    return name;
}

TEST_F(SchedulerTest, RunningRequestsKeepTheirOrderAroundCompletedOnes) {
    std::vector<std::shared_ptr<Probe>> probes;
    for (int i = 0; i < 20; ++i) {
        auto p = Probe::Make(Numbered("p", i));
        p->onUpdated = [](Probe& self) { Note(self.name + ":update"); };
        p->SendRequest();
        probes.push_back(p);
    }
    // Files 20 requests into the queue that is being walked. They only wait during this walk and
    // start in the next frame run.
    probes[4]->AddCompleted([](Request&) {
        for (int i = 0; i < 20; ++i) Probe::Make(Numbered("n", i))->SendRequest();
    });
    probes[10]->AddCompleted([this](Request&) { Slow(); });
    player().Step();
    // Picks a single gap (1), two neighbours (4 and 5), the request whose callback stops the walk
    // (10), and the last one (19), which lies behind the stop.
    for (int i : {1, 4, 5, 10, 19}) probes[i]->SetResult(Result::Success);
    trace().clear();

    player().Step();
    Trace frame2;
    // The walk ends with p10, so p11 to p19 get no update in this frame. Four of 20 are completed,
    // which leaves 16 running, p19 among them.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
        bool done = i == 1 || i == 4 || i == 5 || i == 10;
        frame2.push_back(Numbered("p", i) + (done ? ":completed@2" : ":update@2"));
    }
    EXPECT_EQ(trace(), frame2);
    RequestQueue* queue = Scheduler::FindQueue("Probe");
    EXPECT_EQ(queue->processingCount(), 16u);
    EXPECT_EQ(queue->waitingCount(), 20u);

    trace().clear();
    player().Step();
    Trace frame3;
    // The new probes start before the walk and are placed behind the old ones. They have no
    // onUpdated hook and so leave only their start notes. Completing p19 gives 16 - 1 + 20 = 35
    // running.
    for (int i = 0; i < 20; ++i) frame3.push_back(Numbered("n", i) + ":start@3");
    for (int i : {0, 2, 3, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18}) frame3.push_back(Numbered("p", i) + ":update@3");
    frame3.push_back("p19:completed@3");
    EXPECT_EQ(trace(), frame3);
    EXPECT_EQ(queue->processingCount(), 35u);
    EXPECT_EQ(queue->waitingCount(), 0u);
}

TEST_F(SchedulerTest, UpdatesAreNeverCutByTheSlice) {
    auto slow = Probe::Make("slow");
    // Uses up the slice in every frame, yet the probe behind it is still updated each time. The
    // update in the starting frame counts too, hence three updates in three frames.
    slow->onUpdated = [this](Probe&) { Slow(); };
    auto other = Probe::Make("other");
    slow->SendRequest();
    other->SendRequest();
    player().StepFrames(3);
    EXPECT_EQ(slow->updates, 3);
    EXPECT_EQ(other->updates, 3);
}

TEST_F(SchedulerTest, WithoutAutoSlicingEverythingRunsInOneFrame) {
    Scheduler::AutoSlicingEnabled = false;
    // The name is captured by value because the loop variable is gone when the action runs. The
    // three actions take 0.12 s together, far beyond the default slice, and still share frame 1.
    for (std::string name : {"a0", "a1", "a2"})
        ActionRequest::CallAsync([this, name] {
            Note(name);
            Slow();
        });
    EXPECT_FALSE(Scheduler::Busy());
    player().Step();
    EXPECT_EQ(trace(), (Trace{"a0@1", "a1@1", "a2@1"}));
    EXPECT_FALSE(Scheduler::Busy());
}

TEST_F(SchedulerTest, OfflineQueueRunsHigherPriorityFirstAndNewestAmongEquals) {
    // Sent as 1, 5, 5, 3 and started as 5, 5, 3, 1, where the later of the two fives goes first.
    for (auto [name, priority] : {std::pair{"1", 1}, {"first 5", 5}, {"second 5", 5}, {"3", 3}})
        std::make_shared<OfflineRequest>(name, priority)->SendRequest();
    player().Step();
    EXPECT_EQ(trace(), (Trace{"second 5:start@1", "first 5:start@1", "3:start@1", "1:start@1"}));
}

TEST_F(SchedulerTest, ACancelledWaitingRequestIsCompletedWithoutStart) {
    auto p = Send("p");
    // Cancelling leaves the request in its queue; the next frame run takes it out and runs its
    // callbacks, skipping the start.
    p->Cancel();
    player().Step();
    EXPECT_EQ(trace(), (Trace{"p:completed@1", "p:done@1"}));
    EXPECT_EQ(p->result, Result::Cancelled);
}

TEST_F(SchedulerTest, APlainRequestRunsUntilSomeoneSetsItsResult) {
    auto request = std::make_shared<Request>();
    bool done = false;
    request->AddCompleted([&](Request&) { done = true; });
    request->SendRequest();
    player().StepFrames(3);
    RequestQueue* queue = Scheduler::FindQueue("Request");
    EXPECT_EQ(queue->processingCount(), 1u);
    EXPECT_FALSE(done);
    request->SetResult(Result::Success);
    player().Step();
    EXPECT_TRUE(done);
    EXPECT_EQ(queue->processingCount(), 0u);
}

TEST_F(SchedulerTest, BackToWaitWhileRunningKeepsUpdatingWithoutANewStart) {
    auto p = Send("p");
    player().Step();
    // A Default result puts the status back to Wait but does not move the request back among the
    // waiting ones. It stays in the running list, is updated in frames 1, 2 and 3, and gets no
    // second start.
    p->SetResult(Result::Default, "not yet");
    EXPECT_EQ(p->status, Status::Wait);
    EXPECT_EQ(p->progress, 1);
    EXPECT_EQ(p->error, std::optional<std::string>("not yet"));
    player().StepFrames(2);
    EXPECT_EQ(p->updates, 3);
    EXPECT_EQ(trace(), (Trace{"p:start@1"}));
    EXPECT_EQ(Scheduler::FindQueue("Probe")->processingCount(), 1u);
}

TEST_F(SchedulerTest, SendingAgainWhileQueuedOrRunningDoesNothing) {
    auto twice = Send("twice", CompleteAtStart);
    // The second send adds no second entry, so the queue still counts one waiting request and its
    // callbacks run once.
    twice->SendRequest();
    RequestQueue* queue = Scheduler::FindQueue("Probe");
    EXPECT_EQ(queue->waitingCount(), 1u);
    auto running = Send("running");
    player().Step();
    running->SendRequest();
    EXPECT_EQ(queue->waitingCount(), 0u);
    EXPECT_EQ(queue->processingCount(), 1u);
    player().Step();
    EXPECT_EQ(trace(), (Trace{"twice:start@1", "running:start@1", "twice:completed@1", "twice:done@1"}));

    // Once completed it may be sent again: still complete, it is not started but completed again.
    trace().clear();
    // Callbacks serve one completion only, so the note must be registered again. One registration
    // gives one "done" in frame 3.
    twice->NoteWhenDone();
    twice->SendRequest();
    player().Step();
    EXPECT_EQ(trace(), (Trace{"twice:completed@3", "twice:done@3"}));
}

TEST_F(SchedulerTest, AThrowingRequestFailsAloneAndTheFrameRunGoesOn) {
    // An exception at the start makes the request complete at once, so its callbacks run in frame
    // 1. One thrown in an update, as below, is followed by the completion in frame 2.
    auto badStart = Send("badStart", [](Probe&) { throw std::runtime_error("start broke"); });
    auto badUpdate = Send("badUpdate");
    badUpdate->onUpdated = [](Probe&) { throw std::runtime_error("update broke"); };
    auto badCallback = Send("badCallback", CompleteAtStart);
    // The probe has already succeeded when this throws; the exception turns its result into
    // Failed, with the text as its error.
    badCallback->AddCompleted([](Request&) { throw std::runtime_error("callback broke"); });
    auto fine = Send("fine", CompleteAtStart);
    ActionRequest::CallAsync([] { Note("next queue"); });
    player().StepFrames(2);

    EXPECT_EQ(trace(), (Trace{"badStart:start@1", "badUpdate:start@1", "badCallback:start@1", "fine:start@1",
                              "badStart:completed@1", "badStart:done@1", "badCallback:completed@1",
                              "badCallback:done@1", "fine:completed@1", "fine:done@1", "next queue@1",
                              "badUpdate:completed@2", "badUpdate:done@2"}));
    for (auto& [request, text] : {std::pair{badStart, "start broke"}, {badUpdate, "update broke"},
                                  {badCallback, "callback broke"}}) {
        EXPECT_EQ(request->result, Result::Failed) << text;
        EXPECT_EQ(request->error, std::optional<std::string>(text));
        EXPECT_TRUE(log->Contains(text)) << text;
    }
    EXPECT_EQ(fine->result, Result::Success);
}

TEST_F(SchedulerTest, WorkingCountsRunningQueuesExceptImageQueues) {
    EXPECT_FALSE(Scheduler::Working());
    auto image = std::make_shared<RemoteImageRequest>();
    image->SendRequest();
    player().Step();
    EXPECT_FALSE(Scheduler::Working());
    auto plain = std::make_shared<Request>();
    plain->SendRequest();
    EXPECT_FALSE(Scheduler::Working());  // its queue is made but not running yet
    player().Step();
    EXPECT_TRUE(Scheduler::Working());
    plain->SetResult(Result::Success);
    player().Step();
    EXPECT_FALSE(Scheduler::Working());
    // The image request is still running at the end, which shows that Working was false because
    // its queue is left out and not because it had finished.
    EXPECT_EQ(Scheduler::FindQueue("RemoteImageRequest")->processingCount(), 1u);
}

// Adds no Scheduler component, so its tests see the static settings as they are before one wakes.
class SchedulerSettingsTest : public support::PlayerTest {};

TEST_F(SchedulerSettingsTest, BeforeTheComponentTheSliceIsZeroThenItsSettingsApply) {
    EXPECT_EQ(Scheduler::MaxUpdateTimeSlice, 0.0f);
    EXPECT_FALSE(Scheduler::Busy());
    // With a slice of zero, no elapsed time is not yet busy, but any time past the start is.
    player().AdvanceRealTime(0.001);
    EXPECT_TRUE(Scheduler::Busy());

    // The first scene sets the component's settings; they reach the statics when it wakes.
    auto roots = engine::SceneFile::Build("First", R"({"roots": [{"name": "Stashel", "components": [
        {"type": "Scheduler", "fields": {"maxRequests": 4, "maxUpdateTimeSlice": 0.5, "autoSlicingEnabled": false}}
    ]}]})");
    ASSERT_TRUE(roots.has_value());
    EXPECT_EQ(Scheduler::MaxRequests, 4);
    EXPECT_EQ(Scheduler::MaxUpdateTimeSlice, 0.5f);
    EXPECT_FALSE(Scheduler::AutoSlicingEnabled);
    EXPECT_FALSE(Scheduler::Busy());
}

TEST_F(SchedulerSettingsTest, TheComponentDefaultsApplyWhereTheSceneSetsNone) {
    engine::GameObject::Create("Stashel")->AddComponent<Scheduler>();
    EXPECT_EQ(Scheduler::MaxRequests, 10000);
    // The float nearest to 1/30, compared exactly.
    EXPECT_EQ(Scheduler::MaxUpdateTimeSlice, 0.033333335f);
    EXPECT_TRUE(Scheduler::AutoSlicingEnabled);
}

TEST_F(SchedulerSettingsTest, WithoutTheComponentNothingRuns) {
    auto p = Probe::Make("p");
    p->SendRequest();
    // The request is filed and its queue made, but no component performs the frame run, so it is
    // never started.
    player().StepFrames(3);
    EXPECT_EQ(p->status, Status::Wait);
}

}  // namespace
