// The recycler: it works only while no request queue has work, begins and ends tear-downs in release order, waits
// for tear-downs that take frames, and stops ending them when the frame's time slice is used up.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/Player.h"
#include "engine/Time.h"
#include "stashel/core/IRecyclable.h"
#include "stashel/core/Recycler.h"
#include "stashel/core/Request.h"
#include "stashel/core/Scheduler.h"
#include "support/PlayerTest.h"

using namespace stashel;

namespace {

std::vector<std::string> events;

class Fake : public IRecyclable {
public:
    explicit Fake(std::string fakeName) : name(std::move(fakeName)) {}
    std::string name;
    bool can = true, recycling = false;
    std::function<void()> onEnd;

    void EndRecycle() override {
        Note("end");
        if (onEnd) onEnd();
    }
    bool CanRecycle() override { return can; }
    void RecycleAsync() override { Note("begin"); }
    bool Recycling() override { return recycling; }

private:
    void Note(const std::string& what) { events.push_back(name + ":" + what + "@" + std::to_string(engine::Time::frameCount())); }
};

class RecyclerTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        events.clear();
        engine::GameObject::Create("Scheduler")->AddComponent<Scheduler>();
        engine::GameObject::Create("Recycler")->AddComponent<Recycler>();
    }
    static bool Listed(const std::vector<std::shared_ptr<IRecyclable>>& list, const IRecyclable* object) {
        for (const auto& entry : list)
            if (entry.get() == object) return true;
        return false;
    }
    std::shared_ptr<Fake> Released(std::string name) {
        auto fake = std::make_shared<Fake>(std::move(name));
        Recycler::RecycleAsync(fake);
        return fake;
    }
};

// One released object through the frames; each row sets the frame's conditions and says where the object is after
// it and what the recycler did to it.
TEST_F(RecyclerTest, TornDownOnlyInFramesWithoutQueuedWorkAndOnlyWhenItMayBe) {
    enum Where { Waiting, Begun, Ended };
    struct Frame {
        bool working, can, recycling;
        Where where;
        std::vector<std::string> calls;
    };
    const Frame frames[] = {
        {true, true, false, Waiting, {}},             // a queue has work: nothing happens
        {false, false, false, Waiting, {}},           // may not be torn down yet: stays released
        {false, true, true, Begun, {"o:begin@3"}},   // begins; its tear-down takes frames
        {false, true, true, Begun, {}},
        {true, true, false, Begun, {}},               // the tear-down is over, but a queue has work
        {false, false, false, Begun, {}},             // over, but it may not be ended now: kept listed
        {false, true, false, Ended, {"o:end@7"}},
    };
    auto o = Released("o");
    std::shared_ptr<Request> work;
    for (const Frame& f : frames) {
        SCOPED_TRACE(engine::Time::frameCount() + 1);
        if (f.working && !work) {
            work = std::make_shared<Request>();
            work->SendRequest();
        } else if (!f.working && work) {
            work->Cancel();  // its queue delivers it in this frame, before the recycler runs
            work.reset();
        }
        events.clear();
        o->can = f.can;
        o->recycling = f.recycling;
        player().Step();
        EXPECT_EQ(events, f.calls);
        EXPECT_EQ(Listed(Recycler::Recyclables, o.get()), f.where == Waiting);
        EXPECT_EQ(Listed(Recycler::Progressing, o.get()), f.where == Begun);
    }
}

TEST_F(RecyclerTest, TheSecondWalkPassesOverATearDownThatStillRuns) {
    auto slow = Released("slow");
    slow->recycling = true;
    auto quick = Released("quick");
    player().Step();
    EXPECT_EQ(events, (std::vector<std::string>{"slow:begin@1", "quick:begin@1", "quick:end@1"}));
    EXPECT_TRUE(Listed(Recycler::Progressing, slow.get()));
    slow->recycling = false;
    player().Step();
    EXPECT_EQ(events.back(), "slow:end@2");
    EXPECT_TRUE(Recycler::Progressing.empty());
}

// Beginning is never cut by the slice; ending stops for the frame once the slice is used up.
TEST_F(RecyclerTest, EndingStopsWhenTheFrameSliceIsUsedUp) {
    std::vector<std::shared_ptr<Fake>> fakes;
    for (const char* name : {"a", "b", "c"}) {
        fakes.push_back(Released(name));
        fakes.back()->onEnd = [] { engine::Player::Current().AdvanceRealTime(1.0); };
    }
    player().StepFrames(3);
    EXPECT_EQ(events, (std::vector<std::string>{"a:begin@1", "b:begin@1", "c:begin@1", "a:end@1", "b:end@2",
                                                "c:end@3"}));
}

// Ending one object may release others and cancel the release of others: the lists change while they are walked.
TEST_F(RecyclerTest, EndingAnObjectMayReleaseAndCancelOthers) {
    auto later = std::make_shared<Fake>("later");
    auto kept = Released("kept");
    kept->can = false;
    auto first = Released("first");
    first->onEnd = [&] {
        Recycler::RecycleAsync(later);
        Recycler::CancelRecycle(kept.get());
    };
    player().Step();
    EXPECT_EQ(events, (std::vector<std::string>{"first:begin@1", "first:end@1"}));
    EXPECT_FALSE(Listed(Recycler::Recyclables, kept.get()));
    player().Step();
    EXPECT_EQ(events.back(), "later:end@2");
    EXPECT_TRUE(Recycler::Recyclables.empty());
    EXPECT_TRUE(Recycler::Progressing.empty());
}

TEST_F(RecyclerTest, CancelRecycleLeavesATearDownThatHasBegun) {
    auto o = Released("o");
    o->recycling = true;
    player().Step();
    Recycler::CancelRecycle(o.get());
    o->recycling = false;
    player().Step();
    EXPECT_EQ(events.back(), "o:end@2");
}

}  // namespace
