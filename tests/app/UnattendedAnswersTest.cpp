#include "app/UnattendedAnswers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/Template.h"
#include "engine/Time.h"
#include "launcher/ShippedResources.h"
#include "stashel/core/Request.h"
#include "support/PlayerTest.h"
#include "update/MessageBox.h"

namespace {

using app::Answer;
using app::UnattendedAnswers;
using tazu::MessageBox;

class UnattendedAnswersTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        MessageBox::Unused.clear();
        launchertest::InstallShippedResources(dir / "packed");
        ASSERT_TRUE(engine::SceneFile::Build("Dialogs", R"({"roots": [
          {"name": "Stashel", "components": [{"type": "Scheduler"}]}, {"name": "Canvas"}]})"));
        box = engine::Template::Load<MessageBox>("MessageBox");
        ASSERT_NE(box, nullptr);
    }
    MessageBox* Shown() const {
        engine::GameObject* canvas = engine::GameObject::Find("Canvas");
        for (int i = 0; i < canvas->childCount(); ++i)
            if (auto* dialog = canvas->GetChild(i)->GetComponent<MessageBox>(); dialog && dialog->shown()) return dialog;
        return nullptr;
    }

    // As a dead service leads to: the same question again each time a retry is given, until one is declined.
    // Returns the seconds each answer took on the player's clock, a decline as a negative number.
    std::vector<double> AskUntilDeclined(UnattendedAnswers& answers) {
        std::vector<double> taken;
        const int hook = player().AddFrameHook([&] { answers.Frame(Shown()); });
        while (true) {
            const double asked = engine::Time::realtimeSinceStartup();
            std::shared_ptr<stashel::Request> answer = MessageBox::Show(box, "获取热更信息失败，是否重试？");
            if (!player().StepUntil([&] { return answer->isDone(); }, 60 * 60)) break;
            const double seconds = engine::Time::realtimeSinceStartup() - asked;
            const bool retry = answer->result == stashel::Request::Result::Success;
            taken.push_back(retry ? seconds : -1);
            if (!retry || taken.size() > 20) break;
        }
        player().RemoveFrameHook(hook);
        return taken;
    }

    MessageBox* box = nullptr;
};

// Unattended retries wait 1 s, doubling up to 30 s, and after the bound a dialog is declined at once; "quit"
// declines at once. The waits are on the player's clock: this test steps frames and never waits.
TEST_F(UnattendedAnswersTest, RetriesBackOffAndGiveUpAfterTheBound) {
    struct Case {
        Answer answer;
        int retries;
        std::vector<double> waits;  // each consent's wait; the decline follows
        bool gaveUp;
    };
    const std::vector<Case> cases = {
        {Answer::Retry, 5, {1, 2, 4, 8, 16}, true},
        {Answer::Retry, 7, {1, 2, 4, 8, 16, 30, 30}, true},
        {Answer::Retry, 0, {}, true},
        {Answer::Quit, 5, {}, false},
        {Answer::Ask, 5, {}, false},  // nobody at the keys
    };
    constexpr double kFrame = 1.0 / 60;
    for (const auto& c : cases) {
        const std::string name = "answer " + std::to_string(static_cast<int>(c.answer)) + ", retries " +
                                 std::to_string(c.retries);
        UnattendedAnswers answers(c.answer, c.retries);
        const std::vector<double> taken = AskUntilDeclined(answers);
        ASSERT_EQ(taken.size(), c.waits.size() + 1) << name;
        for (size_t i = 0; i < c.waits.size(); ++i) {
            EXPECT_GE(taken[i], c.waits[i]) << name << ", retry " << i + 1;
            EXPECT_LE(taken[i], c.waits[i] + 3 * kFrame) << name << ", retry " << i + 1;
        }
        EXPECT_EQ(taken.back(), -1) << name;
        EXPECT_EQ(answers.retriesGiven(), static_cast<int>(c.waits.size())) << name;
        EXPECT_EQ(answers.gaveUp(), c.gaveUp) << name;
    }
}

}  // namespace
