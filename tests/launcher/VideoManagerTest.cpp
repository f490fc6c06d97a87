/*
 * Checks the video manager by stepping frames by hand and comparing the log, the scene and the
 * render texture pool after each stage. Inst builds the player from the shipped template under the
 * canvas, its first frame or a direct InitRawImage gives it a render target, and Release hands
 * that target back. Three pieces of shared state run through the tests: the single instance, the
 * number of pooled textures in use and the canvas's child count. The playback tests use a written
 * clip and wait for callbacks within a limited number of frames.
 */
#include "Assets/Scripts/AppLanuch/VideoManager.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/PlayerPrefs.h"
#include "engine/image/RenderTexture.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "launcher/ShippedResources.h"
#include "support/PlayerTest.h"
#include "support/TestClip.h"

using engine::GameObject;
using engine::LogType;
using engine::RenderTexture;
using engine::VideoPlayer;
using tazu::VideoManager;

namespace {

// The shipped template and a root canvas with one other child, as the first scene carries them.
class VideoManagerTest : public support::PlayerTest {
protected:
    // The resources are installed before a test can ask for the manager, since Inst loads its
    // template from them. The log is cleared last, so a test sees only the lines it causes.
    void SetUp() override {
        PlayerTest::SetUp();
        launchertest::InstallShippedResources(dir / "packed");
        canvas = GameObject::Create("Canvas", GameObject::Create("UIRoot"));
        GameObject::Create("Dialogs", canvas);
        player().Step();
        log->Clear();
    }

    // A clip of 10 frames at 10 per second, the manager pointed at it.
    VideoManager* WithClip(VideoManager* manager) {
        const auto file = dir / "clip.mp4";
        std::string error;
        EXPECT_TRUE(support::TestClip{}.Write(file, &error)) << error;
        // This only stores the address; the player receives it when playback or preparation is
        // asked for.
        manager->_path = file.string();
        return manager;
    }

    // Counts the lines that contain the fragment, whatever their type; a line with two occurrences
    // counts once.
    size_t Lines(const std::string& fragment) const {
        size_t n = 0;
        for (const auto& line : log->lines()) n += line.message.find(fragment) != std::string::npos;
        return n;
    }

    // Owned by the scene, not by the fixture. It must not be used after its parent, UIRoot, has
    // been destroyed.
    GameObject* canvas = nullptr;
};

TEST_F(VideoManagerTest, InstMakesThePlayerBehindTheCanvasOnceAndASecondCallLogsNothing) {
    VideoManager* manager = VideoManager::Inst();
    ASSERT_NE(manager, nullptr);
    // This error line belongs to a successful creation too: it is logged when Inst finds no
    // instance, here with the canvas present.
    EXPECT_EQ(log->messages(LogType::Error), std::vector<std::string>{"Video Inst =False"});
    GameObject* object = manager->gameObject();
    EXPECT_EQ(object->parent(), canvas);
    // Children are drawn in order, so index 0 puts the video behind Dialogs and whatever else the
    // canvas holds.
    EXPECT_EQ(canvas->GetChild(0), object);
    ASSERT_NE(manager->vp(), nullptr);
    EXPECT_EQ(manager->vp()->gameObject()->name, "VideoPlayer");
    auto* rect = object->GetComponent<engine::RectTransform>();
    ASSERT_NE(rect, nullptr);
    // Anchors from 0 to 1 with zero offsets make the rectangle fill the canvas at any size.
    EXPECT_EQ(rect->anchorMin, (engine::Vector2{0, 0}));
    EXPECT_EQ(rect->anchorMax, (engine::Vector2{1, 1}));
    EXPECT_EQ(rect->offsetMin(), (engine::Vector2{0, 0}));
    EXPECT_EQ(rect->offsetMax(), (engine::Vector2{0, 0}));
    EXPECT_TRUE(manager->_isLooping);

    log->Clear();
    EXPECT_EQ(VideoManager::Inst(), manager);
    EXPECT_TRUE(log->lines().empty());
    // Dialogs and the one player; a second creation would make it 3.
    EXPECT_EQ(canvas->childCount(), 2);

    // Its first frame: the render target shown, the object renamed, the mute state read.
    player().Step();
    EXPECT_EQ(object->name, "CGVedio");
    EXPECT_TRUE(manager->_isInit);
    ASSERT_NE(manager->_videoTexture, nullptr);
    EXPECT_EQ(manager->_videoTexture->width, 1280);
    EXPECT_EQ(manager->_videoTexture->height, 720);
    EXPECT_EQ(manager->_videoTexture->depth, 24);
    EXPECT_EQ(object->GetComponent<engine::RawImage>()->texture, manager->_videoTexture);
    EXPECT_EQ(manager->vp()->targetTexture, manager->_videoTexture);
    EXPECT_FLOAT_EQ(manager->vp()->GetDirectAudioVolume(0), 0.5f);
}

TEST_F(VideoManagerTest, AfterItsObjectIsDestroyedAFreshPlayerIsMadeAndTheOldOneLeavesItAlone) {
    VideoManager* first = VideoManager::Inst();
    ASSERT_NE(first, nullptr);
    player().Step();
    EXPECT_EQ(RenderTexture::poolCounts().inUse, 1);
    // Destroy takes effect later in the frame, so the old object still exists when Inst is asked
    // again below.
    engine::Object::Destroy(first->gameObject());
    log->Clear();
    // Asked again in the same frame: the old player is on its way out, so a new one is made.
    VideoManager* second = VideoManager::Inst();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(log->messages(LogType::Error), std::vector<std::string>{"Video Inst =False"});
    player().Step();  // the old one is destroyed and releases its target, but not the new single instance
    EXPECT_EQ(Lines("Video Release "), 1u);
    EXPECT_EQ(VideoManager::Inst(), second);
    EXPECT_EQ(RenderTexture::poolCounts().inUse, 1);  // the new one's; the old one's went back to the pool
    // Dialogs and the second player, the first one having left the canvas.
    EXPECT_EQ(canvas->childCount(), 2);
}

TEST_F(VideoManagerTest, ReleaseReturnsTheTargetOnceAndClearsOnlyItsOwnInstance) {
    VideoManager* manager = VideoManager::Inst();
    ASSERT_NE(manager, nullptr);
    // Called directly because no frame has run yet. The second call must keep the same target, or
    // the first texture would stay in use with nobody to return it.
    manager->InitRawImage();
    auto target = manager->_videoTexture;
    manager->InitRawImage();
    EXPECT_EQ(manager->_videoTexture, target);
    EXPECT_EQ(RenderTexture::poolCounts().inUse, 1);

    // Another manager (as the game code might add one) that never made a target.
    auto* other = GameObject::Create("Other")->AddComponent<VideoManager>();
    // Having neither a target nor the instance, this manager must leave the pool count and the
    // single instance as they are.
    other->Release();
    EXPECT_EQ(RenderTexture::poolCounts().inUse, 1);
    EXPECT_EQ(VideoManager::Inst(), manager);

    log->Clear();
    manager->Release();
    EXPECT_EQ(log->lines().size(), 1u);
    EXPECT_EQ(manager->_videoTexture, nullptr);
    // The image and the player must both drop the texture, since the pool may hand it out again
    // for something else.
    EXPECT_EQ(manager->gameObject()->GetComponent<engine::RawImage>()->texture, nullptr);
    EXPECT_EQ(manager->vp()->targetTexture, nullptr);
    EXPECT_EQ(RenderTexture::poolCounts().inUse, 0);
    // Let go of: the next Inst makes a new player from the template.
    log->Clear();
    VideoManager* next = VideoManager::Inst();
    EXPECT_NE(next, manager);
    EXPECT_EQ(log->messages(LogType::Error), std::vector<std::string>{"Video Inst =False"});
}

TEST_F(VideoManagerTest, WithTheCanvasGoneThePlayerGoesWithItAndNoNewOneCanBeMade) {
    ASSERT_NE(VideoManager::Inst(), nullptr);
    player().Step();
    // Destroying UIRoot takes the canvas and the player below it along, and the player's target
    // must return to the pool without a call to Release.
    engine::Object::Destroy(canvas->parent());
    player().Step();
    EXPECT_EQ(RenderTexture::poolCounts().inUse, 0);
    log->Clear();
    EXPECT_EQ(VideoManager::Inst(), nullptr);
    // The line ends in False when the canvas is there and in True when it is gone. In the second
    // case nothing is made, and no stray root is left behind.
    EXPECT_EQ(log->messages(LogType::Error), std::vector<std::string>{"Video Inst =True"});
    EXPECT_TRUE(GameObject::Roots().empty());
}

TEST_F(VideoManagerTest, WithoutTheTemplateNothingIsMade) {
    std::filesystem::remove(dir / "packed" / "Resources" / "CGVedio.json");
    EXPECT_EQ(VideoManager::Inst(), nullptr);
    // The only error: without the template, Inst gives up before it logs its usual line about the
    // instance.
    EXPECT_EQ(log->messages(LogType::Error), std::vector<std::string>{"Failed to load CGVedio prefab from Resources!"});
    EXPECT_EQ(canvas->childCount(), 1);
}

TEST_F(VideoManagerTest, TheStoredPreferenceMutesTrackZeroOnlyWhenItIsOne) {
    // Only a stored 1 mutes. The 2 is there to show that the value is compared with 1 and not
    // merely tested for being nonzero.
    const std::vector<std::pair<std::optional<int>, bool>> cases{
        {std::nullopt, false}, {0, false}, {1, true}, {2, false}};
    for (const auto& [stored, muted] : cases) {
        SCOPED_TRACE(stored ? std::to_string(*stored) : "absent");
        if (stored)
            engine::PlayerPrefs::SetInt(VideoManager::kSoundMuteKey, *stored);
        else
            engine::PlayerPrefs::DeleteKey(VideoManager::kSoundMuteKey);
        VideoManager* manager = VideoManager::Inst();
        ASSERT_NE(manager, nullptr);
        // Mute and volume start at values the call has to change. For a stored 2 the track begins
        // muted and must end unmuted, so an InitMuteStatu that did nothing would fail.
        manager->vp()->SetDirectAudioMute(0, !muted);
        manager->vp()->SetDirectAudioVolume(0, 1);
        manager->InitMuteStatu();
        EXPECT_EQ(manager->vp()->GetDirectAudioMute(0), muted);
        EXPECT_FLOAT_EQ(manager->vp()->GetDirectAudioVolume(0), 0.5f);
    }
}

TEST_F(VideoManagerTest, TheMuteToggleLogsAndSetsTrackZero) {
    VideoManager* manager = VideoManager::Inst();
    ASSERT_NE(manager, nullptr);
    log->Clear();
    manager->OnVideoManagerEvent(true);
    EXPECT_TRUE(manager->vp()->GetDirectAudioMute(0));
    manager->OnVideoManagerEvent(false);
    EXPECT_FALSE(manager->vp()->GetDirectAudioMute(0));
    std::vector<std::string> lines;
    // Takes lines of every type, so the comparison also shows that each call logs exactly once.
    for (const auto& line : log->lines()) lines.push_back(line.message);
    EXPECT_EQ(lines, (std::vector<std::string>{"OnVideoManagerEvent isMute = True", "OnVideoManagerEvent isMute = False"}));
}

TEST_F(VideoManagerTest, WithNoPlayerSetEveryOperationDoesNothing) {
    // Added to a plain object instead of being made from the template, so it has no video player
    // to work on.
    auto* manager = GameObject::Create("Bare")->AddComponent<VideoManager>();
    player().Step();  // its start: no player, so no target, and the mute state is not read
    EXPECT_FALSE(manager->_isInit);
    EXPECT_EQ(manager->_videoTexture, nullptr);
    manager->InitMuteStatu();
    manager->SetCGSoundMute(true);
    manager->OnVideoManagerEvent(true);
    bool called = false;
    manager->Play([&](const std::string&) { called = true; });
    manager->PrePareAndPlay([&](const std::any&) { called = true; }, true);
    manager->Play();
    manager->Pause();
    manager->Stop();
    // Gives a callback that was wrongly queued a few frames in which to show itself.
    player().StepFrames(3);
    EXPECT_FALSE(called);
    // Even OnVideoManagerEvent stays silent here, although it logs its argument when a player is
    // set.
    EXPECT_TRUE(log->lines().empty());
}

TEST_F(VideoManagerTest, TwoPreparationsRunBothHandlersInOrderWithTheFrameCountAndPlayFromFrameZero) {
    VideoManager* manager = WithClip(VideoManager::Inst());
    ASSERT_NE(manager, nullptr);
    manager->InitRawImage();
    std::vector<std::string> calls;
    auto record = [&](const char* who) {
        return [&calls, who](const std::any& value) {
            // The handler receives the frame count inside std::any as uint64_t; a value of another
            // type would make any_cast throw. The clip of 10 frames gives "first:10".
            calls.push_back(std::string(who) + ":" + std::to_string(std::any_cast<uint64_t>(value)));
        };
    };
    // Both requests are made before a frame runs, so they wait for the same preparation and
    // neither handler may replace the other.
    manager->PrePareAndPlay(record("first"), false);
    manager->PrePareAndPlay(record("second"), true);
    VideoPlayer* vp = manager->vp();
    EXPECT_EQ(vp->url, manager->_path);
    EXPECT_TRUE(vp->isLooping);
    EXPECT_TRUE(vp->waitForFirstFrame);
    ASSERT_TRUE(player().StepUntil([&] { return !calls.empty(); }, 5));
    EXPECT_EQ(calls, (std::vector<std::string>{"first:10", "second:10"}));
    EXPECT_TRUE(vp->isPlaying());  // the second asked for playback
    EXPECT_EQ(vp->frame(), 0);
}

TEST_F(VideoManagerTest, ACallbackThatDestroysThePlayerAtOnceEndsThereWithoutTouchingIt) {
    struct Case {
        const char* name;
        bool prepare;  // PrePareAndPlay's callback, else Play's loop-point callback
    };
    // The first round destroys its player, so Inst makes a fresh one for the second, and both
    // cases start alike.
    for (const Case c : {Case{"prepared", true}, Case{"loop point", false}}) {
        SCOPED_TRACE(c.name);
        VideoManager* manager = WithClip(VideoManager::Inst());
        ASSERT_NE(manager, nullptr);
        manager->InitRawImage();
        // Fetched beforehand, so that the callback can destroy the object without going through
        // the manager.
        GameObject* object = manager->gameObject();
        std::vector<std::string> calls;
        // DestroyImmediate removes the object inside the callback itself, so whatever the manager
        // does after the callback returns runs without its object.
        auto destroy = [&] { engine::Object::DestroyImmediate(object); };
        if (c.prepare) {
            manager->PrePareAndPlay([&](const std::any&) {
                calls.push_back("first");
                destroy();
            }, true);
            // Registered behind the handler that destroys the player, so it must never run; the
            // single entry in calls confirms that.
            manager->PrePareAndPlay([&](const std::any&) { calls.push_back("second"); }, true);
        } else {
            manager->Play([&](const std::string& url) {
                destroy();
                calls.push_back("reached " + url);  // the address outlives the player
            });
        }
        // The clip lasts one second, or 60 steps, so 120 leaves room for preparation and a full
        // pass to the loop point.
        ASSERT_TRUE(player().StepUntil([&] { return !calls.empty(); }, 120));
        player().StepFrames(3);
        EXPECT_EQ(calls.size(), 1u);
        if (!c.prepare) {
            EXPECT_EQ(calls[0], "reached " + (dir / "clip.mp4").string());
        }
        EXPECT_EQ(canvas->childCount(), 1);
        EXPECT_EQ(RenderTexture::poolCounts().inUse, 0);
    }
}

TEST_F(VideoManagerTest, PlayFollowsTheGameTimeAndReportsEachLoopPointWithTheAddress) {
    VideoManager* manager = WithClip(VideoManager::Inst());
    ASSERT_NE(manager, nullptr);
    manager->InitRawImage();
    std::vector<std::string> reached;
    manager->Play([&](const std::string& url) { reached.push_back(url); });
    VideoPlayer* vp = manager->vp();
    ASSERT_TRUE(player().StepUntil([&] { return vp->isPrepared() && vp->frame() == 0; }, 5));
    const uint8_t firstGrey = manager->_videoTexture->pixels[0];
    // Steps are a sixtieth of a second: 30 of them make 0.5 seconds, which at 10 frames per second
    // is frame 5.
    player().StepFrames(30);  // half a second: frame 5
    EXPECT_EQ(vp->frame(), 5);
    EXPECT_NE(manager->_videoTexture->pixels[0], firstGrey);
    EXPECT_TRUE(reached.empty());
    // About half of the clip is left, some 30 steps, and the next loop point comes 60 steps after
    // this one. The limits of 40 and 70 leave a little slack.
    ASSERT_TRUE(player().StepUntil([&] { return !reached.empty(); }, 40));
    EXPECT_EQ(reached, std::vector<std::string>{manager->_path});
    EXPECT_TRUE(vp->isPlaying());  // it loops
    ASSERT_TRUE(player().StepUntil([&] { return reached.size() == 2; }, 70));

    // Play() restarts from the first frame.
    player().StepFrames(12);
    // 12 steps are 0.2 seconds, two frames into the new pass. Playback has to be away from frame 0
    // for the restart below to show.
    EXPECT_EQ(vp->frame(), 2);
    manager->Play();
    player().Step();
    EXPECT_EQ(vp->frame(), 0);
    manager->Pause();
    player().StepFrames(12);
    // While playing, these 12 steps would have reached frame 2, so staying at 0 shows that the
    // pause holds.
    EXPECT_EQ(vp->frame(), 0);
    EXPECT_FALSE(vp->isPlaying());
    manager->Stop();
    // Unlike Pause, Stop gives up the preparation, so the clip has to be prepared again before it
    // can play.
    EXPECT_FALSE(vp->isPrepared());
}

}  // namespace
