/*
 * Drives the hot-update panel through the calls the boot driver makes and reads back its labels,
 * its progress target and its slider. Two values are kept apart: the target a report computes,
 * found in the smoother that SetUp checks for, and the slider value, which moves towards it as
 * frames are stepped. A report mixes an artificial climb, capped by a base drawn at random, with
 * the real byte fraction. Tests that need exact numbers therefore set the base themselves before
 * the first report.
 */
#include "Assets/Scripts/AppLanuch/AppHotUpdatePanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/scene/Template.h"
#include "engine/Time.h"
#include "engine/ui/AudioSource.h"
#include "engine/ui/Slider.h"
#include "launcher/ShippedResources.h"
#include "support/PlayerTest.h"

using tazu::AppHotUpdatePanel;

namespace {

constexpr std::uint64_t kMB = 1048576;

// The shipped update panel under a canvas, as the boot driver makes it.
class AppHotUpdatePanelTest : public support::PlayerTest {
protected:
    // The resources must be installed before the template is loaded, and Init is called by hand
    // because it binds the children used below. A fatal assertion here makes the test framework
    // skip the test body, so no test runs with an unset panel or slider.
    void SetUp() override {
        PlayerTest::SetUp();
        launchertest::InstallShippedResources(dir / "packed");
        player().Step();
        canvas = engine::GameObject::Create("Canvas");
        engine::GameObject* copy = engine::Instantiate(engine::Template::Load("AppHotUpdatePanel"), canvas);
        ASSERT_NE(copy, nullptr);
        panel = copy->AddComponent<AppHotUpdatePanel>();
        panel->Init();
        ASSERT_TRUE(panel->progressSmooth && panel->progressSmooth->progressSlider);
        slider = panel->progressSmooth->progressSlider.get();
    }

    // Where the bar is heading, not what it shows; the slider reaches this value only as frames
    // pass.
    float Target() const { return panel->progressSmooth->_targetValue; }
    // One download report at the current game time, begun `elapsed` seconds ago.
    void Report(float progress, std::uint64_t downloaded, std::uint64_t total, float elapsed = 1) {
        // The panel takes the time at which the download began, not a duration, so the elapsed
        // seconds are subtracted from the current game time.
        panel->OnDownLoadResAndUpdateUI(progress, downloaded, total, static_cast<float>(engine::Time::time()) - elapsed);
    }

    engine::GameObject* canvas = nullptr;
    AppHotUpdatePanel* panel = nullptr;
    engine::Slider* slider = nullptr;
};

TEST_F(AppHotUpdatePanelTest, InitBindsTheChildrenAndDetachesTheSound) {
    EXPECT_TRUE(panel->versionLabel && panel->Txt_DownLoadDesc && panel->Txt_DownLoadInfo && panel->logo);
    ASSERT_TRUE(panel->LoadingSound);
    EXPECT_EQ(panel->LoadingSound->parent(), nullptr);
    EXPECT_TRUE(panel->LoadingSound->dontDestroyOnLoad);
    EXPECT_FALSE(panel->LoadingSound->activeSelf());
    EXPECT_EQ(panel->Txt_DownLoadDesc->text, "加载中...");
    // -1 marks a base that has not been drawn yet; the first report replaces it.
    EXPECT_EQ(panel->randomProgressBase, -1);
    EXPECT_EQ(panel->currentProgress, 0);
    // An empty error log shows that each child was found, since a missing one is logged.
    EXPECT_TRUE(log->messages(engine::LogType::Error).empty());

    panel->SetFont("Medium");
    for (auto* label : {panel->versionLabel.get(), panel->Txt_DownLoadDesc.get(), panel->Txt_DownLoadInfo.get()})
        EXPECT_EQ(label->font, "Medium");

    auto* sound = panel->LoadingSound->GetComponent<engine::AudioSource>();
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->isPlaying());
    panel->PlayBGM();
    EXPECT_TRUE(sound->isPlaying());
}

TEST_F(AppHotUpdatePanelTest, APanelWithoutItsChildrenLogsThemAndIgnoresTheCalls) {
    auto* bare = engine::GameObject::Create("Bare", canvas)->AddComponent<AppHotUpdatePanel>();
    log->Clear();
    bare->Init();
    // One error for each thing Init failed to bind: three labels, the logo, the sound and the
    // progress smoother.
    EXPECT_EQ(log->messages(engine::LogType::Error).size(), 6u);
    bare->SetFont("Medium");
    bare->PlayBGM();  // a downloaded panel may have no sound
    bare->UpdateVersion("1.0.0");
    bare->OnGetVersion(0.5f);
    bare->OnDownLoadResAndUpdateUI(0.5f, kMB, 2 * kMB, 0);
    bare->OnCleanData(0.5f);
    bare->OnFinished();
    // Stepping frames also runs the panel's per-frame work with nothing bound.
    player().StepFrames(2);
}

TEST_F(AppHotUpdatePanelTest, TheVersionLabelKeepsItsTextForAnEmptyVersion) {
    panel->UpdateVersion("1.0.2");
    EXPECT_EQ(panel->versionLabel->text, "v 1.0.2");
    panel->UpdateVersion("");
    EXPECT_EQ(panel->versionLabel->text, "v 1.0.2");
}

TEST_F(AppHotUpdatePanelTest, TheStatesShowTheirTextsAndHeadForTheirProgress) {
    panel->OnGetVersion(0.4f);
    EXPECT_EQ(panel->Txt_DownLoadDesc->text, "获取版本信息");
    EXPECT_EQ(panel->Txt_DownLoadInfo->text, "");
    // Outside a download the progress becomes the target unchanged, with no climb mixed in, so the
    // comparison can be exact.
    EXPECT_EQ(Target(), 0.4f);

    Report(0.5f, kMB, 2 * kMB);
    EXPECT_EQ(panel->Txt_DownLoadDesc->text, "更新过程中请不要关闭游戏");
    EXPECT_NE(panel->Txt_DownLoadInfo->text, "");

    // The target follows this call's own 0.6, whatever the download before it had reached.
    panel->OnCleanData(0.6f);
    EXPECT_EQ(panel->Txt_DownLoadDesc->text, "解压中，请不要关闭游戏");
    EXPECT_EQ(panel->Txt_DownLoadInfo->text, "");
    EXPECT_EQ(Target(), 0.6f);

    panel->OnFinished();
    EXPECT_EQ(panel->Txt_DownLoadDesc->text, "");
    EXPECT_EQ(panel->Txt_DownLoadInfo->text, "");
    EXPECT_EQ(Target(), 1.0f);
    EXPECT_EQ(panel->progressSmooth->_stepSpeed, 1.0f);
}

TEST_F(AppHotUpdatePanelTest, TheClimbToABaseOfPointEight) {
    // A base that is already set is not drawn again, which makes the climb repeatable.
    panel->randomProgressBase = 0.8f;
    // Each value adds a tenth of what is left to 1.3: 0 + 0.13 = 0.13, then 0.13 + 0.117 = 0.247,
    // then 0.247 + 0.1053 = 0.3523. After 0.796353 the next step would give about 0.8467, so the
    // base caps it at 0.8.
    const std::vector<float> climb = {0.13f, 0.247f, 0.3523f, 0.44707f, 0.532363f,
                                      0.609127f, 0.678214f, 0.740393f, 0.796353f, 0.8f};
    for (float expected : climb) {
        Report(0.5f, 0, 0);
        EXPECT_NEAR(panel->currentProgress, expected, 1e-5);
        EXPECT_EQ(Target(), panel->currentProgress);  // no byte total: the bar heads for c
    }
    Report(0.5f, kMB, 4 * kMB);
    EXPECT_NEAR(Target(), 0.8f + 0.2f * 0.25f, 1e-6);
    // The capped value is the base itself, so no tolerance is needed.
    EXPECT_EQ(panel->currentProgress, 0.8f);
}

TEST_F(AppHotUpdatePanelTest, TheBaseIsDrawnOnceBetweenPointSevenAndPointNine) {
    Report(0.1f, 0, 0);
    const float base = panel->randomProgressBase;
    EXPECT_GE(base, 0.7f);
    EXPECT_LE(base, 0.9f);
    float previous = panel->currentProgress;
    // At the rate of the climb to 0.8, even a base of 0.9 is reached in twelve reports, so forty
    // are enough for whatever was drawn.
    for (int i = 0; i < 40; ++i) {
        Report(0.1f, 0, 0);
        EXPECT_EQ(panel->randomProgressBase, base);
        EXPECT_GE(panel->currentProgress, previous);
        EXPECT_LE(panel->currentProgress, base);
        previous = panel->currentProgress;
    }
    EXPECT_EQ(panel->currentProgress, base);
    // A later download on the same panel goes on from the same base and climb.
    Report(0, 0, 10 * kMB);
    // The new download has no bytes yet, so nothing is added to the finished climb and the target
    // is the base exactly.
    EXPECT_EQ(panel->randomProgressBase, base);
    EXPECT_EQ(Target(), base);
}

TEST_F(AppHotUpdatePanelTest, TheTargetIsTheLargerOfTheFilledRestAndTheBareFraction) {
    struct Case {
        float c;
        std::uint64_t downloaded, total;
        float target;
    };
    panel->randomProgressBase = 0.8f;
    for (const auto& c : {Case{0.8f, 0, 8 * kMB, 0.8f}, Case{0.8f, 2 * kMB, 8 * kMB, 0.85f},
                          Case{0.8f, 8 * kMB, 8 * kMB, 1.0f}, Case{0.8f, 0, 0, 0.8f}}) {
        // The report advances the climb before it computes the target, but a climb already at the
        // base of 0.8 is capped there, so c is still 0.8 when it is used.
        panel->currentProgress = c.c;
        Report(0.5f, c.downloaded, c.total);
        EXPECT_NEAR(Target(), c.target, 1e-6) << c.downloaded << "/" << c.total;
    }
}

TEST_F(AppHotUpdatePanelTest, AReportAtProgressZeroStartsTheBarAgainFromZero) {
    panel->randomProgressBase = 0.8f;
    // The first step of the climb gives 0.13, so the target is 0.13 + 0.87 * 0.3 = 0.391, far
    // enough for the bar to pass 0.2.
    Report(0.3f, 3 * kMB, 10 * kMB);
    player().StepFrames(20);
    ASSERT_GT(slider->value(), 0.2f);
    Report(0, 0, 10 * kMB);
    // Checked before another frame runs: the report itself puts both the slider and the smoother's
    // own value back. If the smoother kept its old value, the next frame would throw the bar
    // forward again.
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(panel->progressSmooth->currentValue, 0);
    // Only the bar starts again; the climb goes on from 0.13 to 0.247, and with no bytes loaded
    // that is the target.
    EXPECT_NEAR(Target(), panel->currentProgress, 1e-6);
    player().StepFrames(3);
    EXPECT_NEAR(slider->value(), 3.0f / 60.0f, 1e-5);  // and climbs again from 0
}

TEST_F(AppHotUpdatePanelTest, TheLastReportSendsTheTargetBackButTheBarStaysWhereItIs) {
    panel->randomProgressBase = 0.8f;
    panel->currentProgress = 0.8f;
    // The target becomes 0.8 + 0.2 * 0.9 = 0.98, which the bar gets close to within the 120
    // frames.
    Report(0.9f, 9 * kMB, 10 * kMB);
    player().StepFrames(120);
    const float shown = slider->value();
    ASSERT_GT(shown, 0.95f);
    Report(1, 0, 0);
    // Without a byte total the target falls back to the climb, 0.8, which lies behind the bar.
    EXPECT_EQ(Target(), 0.8f);
    EXPECT_EQ(panel->Txt_DownLoadInfo->text, "游戏资源更新中[0MB / 0MB] 速度:0KB/S");
    // Thirty frames would be time enough for a visible move backwards; the smoother moves the bar
    // only forwards.
    player().StepFrames(30);
    EXPECT_EQ(slider->value(), shown);
}

TEST_F(AppHotUpdatePanelTest, TheFiguresAreRoundedAndGrouped) {
    struct Case {
        std::uint64_t downloaded, total;
        float elapsed;
        std::string line;
    };
    // Sizes are in units of 1048576 bytes and speeds in units of 1024. Half a megabyte in 2
    // seconds is 512 / 2 = 256KB/S, and a quarter in half a second is 256 / 0.5 = 512KB/S, while
    // its size rounds down to 0MB.
    const std::vector<Case> cases = {
        {kMB / 2, 2 * kMB, 2, "游戏资源更新中[1MB / 2MB] 速度:256KB/S"},             // 0.5 rounds away from zero
        {5 * kMB / 2, 1234 * kMB + kMB / 2, 1, "游戏资源更新中[3MB / 1,235MB] 速度:2,560KB/S"},
        {kMB / 4, 3 * kMB, 0.5f, "游戏资源更新中[0MB / 3MB] 速度:512KB/S"},
        // In the frame in which the download began no time has passed: the speed shows 0.
        {5 * kMB, 10 * kMB, 0, "游戏资源更新中[5MB / 10MB] 速度:0KB/S"},
    };
    player().StepFrames(600);  // a game time far from 0, as in a real start
    for (const auto& c : cases) {
        Report(0.5f, c.downloaded, c.total, c.elapsed);
        EXPECT_EQ(panel->Txt_DownLoadInfo->text, c.line);
    }
}

}  // namespace
