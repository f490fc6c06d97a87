/*
 * Checks how coroutines started on a component wait, nest, fail and stop. Host holds the routines
 * under test, and its Note records progress as word@frame, so a test can compare the frame of a
 * resume exactly. SetUp steps once, which puts the start of each test body in frame 1.
 * StartCoroutine then runs a routine at once up to its first wait, and the steps of the player
 * carry it on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/Time.h"
#include "support/PlayerTest.h"

using namespace engine;

namespace {

// A waitable that a test finishes by hand.
struct Flag : IWaitable {
    bool done = false;
    // True means "keep waiting", so the routine goes on once done is set.
    bool MoveNext() override { return !done; }
};

class Host : public Component {
public:
    std::vector<std::string> trace;
    long frame() const { return Time::frameCount(); }
    void Note(const std::string& what) { trace.push_back(what + "@" + std::to_string(frame())); }

    Routine Waits(Flag* flag) {
        Note("begin");
        co_await NextFrame{};
        Note("next");
        // 0.05 s are three frames of 1/60 s, so a wait begun in frame 2 ends in frame 5.
        co_await WaitForSeconds{0.05};
        Note("seconds");
        co_await *flag;
        Note("flag");
        co_await WaitUntil{[this] { return frame() >= 10; }};
        Note("until");
    }

    Routine Child(int depth) {
        // Every level stays alive until the one below it ends, so a depth of 1'000'000 has
        // 1'000'001 routines open at once.
        if (depth > 0) co_await Child(depth - 1);
        co_return;
    }
    Routine ManyChildren(long count, long* finished) {
        // Each child ends without suspending, so the whole loop runs inside StartCoroutine and
        // needs no frame.
        for (long i = 0; i < count; ++i) co_await Empty();
        *finished = count;
    }
    Routine Empty() { co_return; }

    Routine Throws() {
        // Puts the throw into a later step, so the exception does not surface inside
        // StartCoroutine.
        co_await NextFrame{};
        throw std::runtime_error("boom");
    }
    Routine CatchesChild(bool* caught) {
        try {
            co_await Throws();
        } catch (const std::runtime_error&) {
            *caught = true;
        }
    }
    Routine WaitsFor(std::shared_ptr<Coroutine> other) {
        co_await other;
        Note("other ended");
    }
    Routine StopsItself(std::shared_ptr<Coroutine>* self, int* after) {
        // The handle is stored through self only after StartCoroutine has returned; this wait
        // makes sure it is there.
        co_await NextFrame{};
        StopCoroutine(*self);
        ++*after;  // the body goes on to its next wait
        co_await NextFrame{};
        ++*after;
    }
    // Counts once at the start and once a frame after that: three steps give 4.
    Routine Forever(int* steps) {
        for (;;) {
            ++*steps;
            co_await NextFrame{};
        }
    }
};

class RoutineTest : public support::PlayerTest {
protected:
    Host* host = nullptr;
    void SetUp() override {
        // The base set-up comes first, because the host and the step need its player.
        PlayerTest::SetUp();
        host = GameObject::Create("host")->AddComponent<Host>();
        player().Step();  // frame 1
    }
};

TEST_F(RoutineTest, EachWaitResumesOnItsFrame) {
    Flag flag;
    host->StartCoroutine(host->Waits(&flag));
    ASSERT_EQ(host->trace, (std::vector<std::string>{"begin@1"}));  // runs up to its first wait at once
    player().StepFrames(5);                                         // frames 2..6
    EXPECT_EQ(host->trace, (std::vector<std::string>{"begin@1", "next@2", "seconds@5"}));
    flag.done = true;
    player().Step();  // 7: the waitable is done
    player().StepFrames(5);
    EXPECT_EQ(host->trace,
              (std::vector<std::string>{"begin@1", "next@2", "seconds@5", "flag@7", "until@10"}));
}

TEST_F(RoutineTest, LongChainsOfChildrenDoNotGrowTheStack) {
    long finished = 0;
    host->StartCoroutine(host->ManyChildren(10'000'000, &finished));
    EXPECT_EQ(finished, 10'000'000);
    auto deep = host->StartCoroutine(host->Child(1'000'000));
    EXPECT_TRUE(deep->finished());
}

TEST_F(RoutineTest, ExceptionsReachTheAwaitingParentOrTheLog) {
    bool caught = false;
    host->StartCoroutine(host->CatchesChild(&caught));
    auto loose = host->StartCoroutine(host->Throws());
    // Both routines throw in this step. The awaiting parent catches one; the other has no parent,
    // so its exception ends up in the log.
    player().Step();
    EXPECT_TRUE(caught);
    EXPECT_TRUE(loose->finished());
    EXPECT_TRUE(log->Contains("boom"));
}

TEST_F(RoutineTest, RoutinesStopWithTheirComponent) {
    int steps = 0;
    auto routine = host->StartCoroutine(host->Forever(&steps));
    player().StepFrames(3);
    EXPECT_EQ(steps, 4);
    // Destruction takes effect within the next step, after the routine has had one more turn:
    // steps goes from 4 to 5 and then stays.
    Object::Destroy(host->gameObject());
    player().Step();
    EXPECT_TRUE(routine->finished());
    player().StepFrames(3);
    EXPECT_EQ(steps, 5);
}

TEST_F(RoutineTest, WaitingForAStartedRoutine) {
    Flag flag;
    auto first = host->StartCoroutine(host->Waits(&flag));
    host->StartCoroutine(host->WaitsFor(first));
    flag.done = true;
    player().StepFrames(12);
    ASSERT_TRUE(first->finished());
    // It was started later, so it is checked after the first one ended in the same pass.
    EXPECT_EQ(host->trace.back(), "other ended@10");
}

TEST_F(RoutineTest, StoppingItselfEndsTheRoutineAtItsNextWait) {
    std::shared_ptr<Coroutine> self;
    int after = 0;
    self = host->StartCoroutine(host->StopsItself(&self, &after));
    // The first step stops the routine and raises after to 1; the second increment lies behind the
    // next wait and is never reached.
    player().StepFrames(3);
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(self->finished());
}

TEST_F(RoutineTest, DeactivationStopsRoutinesAndInactiveObjectsStartNone) {
    int steps = 0;
    auto routine = host->StartCoroutine(host->Forever(&steps));
    // Unlike Destroy, this ends the routine at once, without a step.
    host->gameObject()->SetActive(false);
    EXPECT_TRUE(routine->finished());
    // A refused start gives no handle and does not run the body up to its first wait, so steps
    // remains 1.
    EXPECT_EQ(host->StartCoroutine(host->Forever(&steps)), nullptr);
    EXPECT_TRUE(log->Contains("inactive"));
    EXPECT_EQ(steps, 1);
}

}  // namespace
