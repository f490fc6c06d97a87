/*
 * Plays small generated clips through a VideoPlayer on a manual clock and checks its frames,
 * events and pixels step by step. The fixture writes the clip, points the player at a render
 * target and records each event with the number of the frame it came in. Tests first call
 * Prepare(), which uses up the "prepared" event, then step the player and compare the grey level
 * in the target with the level expected for that clip frame. A step is 1/60 s and the default clip
 * has 10 frames a second, so a picture lasts six steps.
 */
#include "engine/video/VideoPlayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/Files.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/image/RenderTexture.h"
#include "support/PlayerTest.h"
#include "support/TestClip.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class VideoPlayerTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        clipPath = (dir / "clip.mp4").string();
        std::string error;
        ASSERT_TRUE(clip.Write(clipPath, &error)) << error;
        video = GameObject::Create("VideoPlayer")->AddComponent<VideoPlayer>();
        video->url = clipPath;
        target = RenderTexture::GetTemporary(32, 18, 24);
        video->targetTexture = target;
        // The source is opened by a worker, so the listener also checks that it is called on the
        // thread that built the fixture.
        video->prepareCompleted.AddListener([this](VideoPlayer* source) {
            EXPECT_EQ(source, video);
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            events.push_back("prepared@" + std::to_string(player().frameCount()));
        });
        video->loopPointReached.AddListener([this](VideoPlayer*) {
            events.push_back("loop@" + std::to_string(player().frameCount()));
        });
        video->errorReceived.AddListener([this](VideoPlayer*, const std::string&) {
            events.push_back("error@" + std::to_string(player().frameCount()));
        });
        player().Step();
    }

    // Prepares and steps to the frame that reports it.
    void Prepare() {
        // The event list must be empty on entry, as it is compared as a whole, and it is left
        // empty so that tests count only what comes later. A failed ASSERT in here returns from
        // this helper only, not from the test that called it.
        video->Prepare();
        const long called = player().frameCount();
        player().Step();  // on the manual clock the frame waits for the worker
        ASSERT_TRUE(video->isPrepared());
        ASSERT_EQ(events, std::vector<std::string>{"prepared@" + std::to_string(called + 1)});
        events.clear();
    }

    // The grey level in the middle of the target, which shows the whole frame scaled.
    int ShownGrey() const {
        EXPECT_EQ(target->pixels.size(), static_cast<size_t>(target->width) * target->height * 4);
        // Four bytes a pixel, row by row. In the 32 x 18 target the middle is pixel 9 * 32 + 16 =
        // 304, so the byte read is 1216, the first of that pixel.
        return target->pixels[(static_cast<size_t>(target->height / 2) * target->width + target->width / 2) * 4];
    }
    void ExpectShows(int index) {
        // The frame number must match exactly, the grey level only to within 8, so both the
        // player's count and the picture really drawn are checked.
        EXPECT_EQ(video->frame(), index);
        EXPECT_NEAR(ShownGrey(), support::TestClip::GreyOf(index), 8) << "frame " << index;
    }

    // Unless a test changes a copy, this is 10 frames of 64 x 36 at 10 a second with two audio
    // tracks, as the first test confirms.
    support::TestClip clip;
    std::string clipPath;
    VideoPlayer* video = nullptr;
    std::shared_ptr<RenderTexture> target;
    std::vector<std::string> events;
    std::thread::id mainThread = std::this_thread::get_id();
};

TEST_F(VideoPlayerTest, PrepareReportsOnTheMainThreadInALaterFrameWithTheFirstFrameShown) {
    EXPECT_FALSE(video->isPrepared());
    EXPECT_EQ(video->frameCount(), 0u);
    // -1 stands for no frame, since 0 is already the clip's first one.
    EXPECT_EQ(video->frame(), -1);
    Prepare();
    EXPECT_EQ(video->frameCount(), 10u);
    EXPECT_DOUBLE_EQ(video->frameRate(), 10.0);
    EXPECT_EQ(video->width(), 64);
    EXPECT_EQ(video->height(), 36);
    EXPECT_EQ(video->audioTrackCount(), 2);
    EXPECT_FALSE(video->isPlaying());
    ExpectShows(0);
    EXPECT_EQ(target->pixels[3], 255);  // opaque

    player().StepFrames(30);  // prepared, not playing: the picture stands
    ExpectShows(0);

    video->Prepare();  // once more on a prepared player: reported again, on the next frame
    EXPECT_TRUE(events.empty());
    player().Step();
    EXPECT_EQ(events, std::vector<std::string>{"prepared@" + std::to_string(player().frameCount())});
}

TEST_F(VideoPlayerTest, FramesFollowTheGameTimeAndALoopingClipStartsOverAtItsLoopPoint) {
    video->isLooping = true;
    Prepare();
    video->Play();
    player().Step();  // the frame after Play shows the first frame
    ExpectShows(0);
    for (int step = 1; step < 60; ++step) {  // 1/60 s a frame, 10 frames a second
        player().Step();
        // Integer division gives the clip frame: steps 1 to 5 still show frame 0, step 6 shows
        // frame 1 and step 59 shows frame 9.
        ExpectShows(step / 6);
        // Stops at the first wrong frame instead of repeating the failure for the steps that
        // follow.
        if (HasFailure()) return;
    }
    EXPECT_TRUE(events.empty());
    player().Step();  // one second in: the clip's end
    // The event comes in the same step that shows the first frame again, so there is no extra step
    // between laps. The second lap below would show any drift.
    EXPECT_EQ(events, std::vector<std::string>{"loop@" + std::to_string(player().frameCount())});
    ExpectShows(0);
    EXPECT_TRUE(video->isPlaying());
    for (int step = 1; step < 60; ++step) {
        player().Step();
        ExpectShows(step / 6);
    }
    player().Step();
    EXPECT_EQ(events.size(), 2u);  // a loop point per lap
    ExpectShows(0);
}

TEST_F(VideoPlayerTest, AClipThatDoesNotLoopStopsOnItsLastFrameAtTheLoopPointAndPlayStartsItOver) {
    Prepare();
    video->Play();
    // The first of these steps shows frame 0 at time zero, so after 60 steps the clip is at 59/60
    // s, still on frame 9. The step after that reaches the full second and with it the loop point.
    player().StepFrames(60);
    ExpectShows(9);
    EXPECT_TRUE(events.empty());
    player().Step();
    EXPECT_EQ(events, std::vector<std::string>{"loop@" + std::to_string(player().frameCount())});
    EXPECT_FALSE(video->isPlaying());
    // The loop point is reported once, not again on each step while the last frame stands.
    player().StepFrames(20);
    ExpectShows(9);
    EXPECT_EQ(events.size(), 1u);

    // No Prepare() is needed: the source stays open after the clip has ended.
    video->Play();
    player().Step();
    ExpectShows(0);
    EXPECT_TRUE(video->isPlaying());
}

// A container may state more frames than its stream holds (2^31 here, over 10 frames): the stream's own end is the
// clip's end, so a clip that does not loop stops there and a looping one starts over, rather than waiting for ever
// on its last frame for frames that never come.
TEST_F(VideoPlayerTest, AClipEndsWhereItsStreamEndsWhateverItsContainerStates) {
    support::TestClip avi = clip;
    // With no audio there is one stream, so the first "strh" found below belongs to the picture.
    avi.audioTracks = 0;
    const fs::path lying = dir / "lying.avi";
    std::string error;
    ASSERT_TRUE(avi.Write(lying, &error)) << error;
    std::string bytes = ReadFile(lying).value();
    const size_t stream = bytes.find("strh"), header = bytes.find("avih");
    ASSERT_NE(stream, std::string::npos);
    ASSERT_NE(header, std::string::npos);
    // Both offsets count from the chunk's tag and include its 4-byte name and 4-byte size: the
    // length is at 32 in the stream header's data, the total frame count at 16 in the main
    // header's. The bytes are little-endian, 0x7fffffff or 2147483647. Replacing four bytes with
    // four keeps everything behind them in place.
    for (size_t at : {stream + 40, header + 24}) bytes.replace(at, 4, std::string("\xff\xff\xff\x7f", 4));
    ASSERT_TRUE(WriteFileAtomically(lying, bytes));
    for (bool looping : {false, true}) {
        SCOPED_TRACE(looping);
        // The first pass ends with the frame count corrected to 10. The source has to be opened
        // afresh for the second pass to see the stated count again.
        video->Stop();
        events.clear();
        video->url = lying.string();
        video->isLooping = looping;
        Prepare();
        EXPECT_EQ(video->frameCount(), 2147483647u);  // as stated, until the stream ends
        video->Play();
        // One step at time zero, 60 more to reach the full second, and one beyond it.
        player().StepFrames(62);  // one second of the clip, and a frame more
        ASSERT_EQ(events.size(), 1u);
        EXPECT_TRUE(events[0].starts_with("loop@")) << events[0];
        EXPECT_EQ(video->frameCount(), 10u);
        EXPECT_EQ(video->isPlaying(), looping);
        if (looping)
            EXPECT_LE(video->frame(), 1);  // the next lap has begun
        else
            ExpectShows(9);
    }
}

TEST_F(VideoPlayerTest, PauseHoldsTheFrameAndASeekShowsTheFrameSoughtOnTheNextFrame) {
    Prepare();
    video->Play();
    // 19/60 s into the clip, which is within frame 3 (steps 18 to 23 after the first).
    player().StepFrames(20);
    ExpectShows(3);
    video->Pause();
    player().StepFrames(30);
    ExpectShows(3);

    // The order jumps forwards and backwards, so a seek can't pass by merely decoding on from
    // where it stands.
    for (int index : {6, 1, 9, 0, 5}) {  // key frames every 4 frames: most seeks land between them
        video->SetFrame(index);
        // The number changes at once, while the picture follows on the next step.
        EXPECT_EQ(video->frame(), index);
        player().Step();
        ExpectShows(index);
    }
    video->SetFrame(99);  // clamped to the clip
    player().Step();
    ExpectShows(9);

    // Playing resumes from the frame sought, not from the time held by the pause: frame 2 is shown
    // first, and six steps later frame 3.
    video->SetFrame(2);
    video->Play();
    player().Step();
    ExpectShows(2);
    player().StepFrames(6);
    ExpectShows(3);
}

TEST_F(VideoPlayerTest, PlayOnAPlayerNotPreparedPreparesAndStartsWithTheFirstFrame) {
    video->Play();
    EXPECT_FALSE(video->isPrepared());
    player().Step();
    EXPECT_TRUE(video->isPrepared());
    EXPECT_EQ(events.size(), 1u);
    ExpectShows(0);
    // Clip time runs from the step that showed the first frame, so six more steps give frame 1.
    player().StepFrames(6);
    ExpectShows(1);
}

TEST_F(VideoPlayerTest, StopClosesTheSourceAndAnotherAddressIsPreparedAfresh) {
    Prepare();
    video->Play();
    player().StepFrames(12);
    video->Stop();
    EXPECT_FALSE(video->isPrepared());
    EXPECT_FALSE(video->isPlaying());
    EXPECT_EQ(video->frame(), -1);
    EXPECT_EQ(video->frameCount(), 0u);
    player().StepFrames(3);
    EXPECT_TRUE(events.empty());

    // This clip differs from the first in frames (5 against 10) and audio tracks (none against
    // two), so the counts at the end tell which source is open.
    support::TestClip longer;
    longer.frames = 5;
    longer.audioTracks = 0;
    ASSERT_TRUE(longer.Write(dir / "other.mp4"));
    Prepare();
    video->url = (dir / "other.mp4").string();
    video->Prepare();  // a new address replaces the prepared source
    // The prepared state is lost in the call itself, before the new source is ready.
    EXPECT_FALSE(video->isPrepared());
    player().Step();
    EXPECT_TRUE(video->isPrepared());
    EXPECT_EQ(video->frameCount(), 5u);
    EXPECT_EQ(video->audioTrackCount(), 0);
}

TEST_F(VideoPlayerTest, ASourceThatCannotBeOpenedIsReportedOnALaterFrame) {
    ASSERT_TRUE(WriteFileAtomically(dir / "bad.mp4", "this is not a video at all\n"));
    for (const std::string& url : {(dir / "missing.mp4").string(), (dir / "bad.mp4").string()}) {
        events.clear();
        // Cleared for each address, so that exactly one error line can be required of each
        // failure.
        log->Clear();
        video->url = url;
        video->Prepare();
        // Even a missing file is not reported from inside Prepare(); the event waits for the next
        // step.
        EXPECT_TRUE(events.empty());
        player().Step();
        EXPECT_EQ(events, std::vector<std::string>{"error@" + std::to_string(player().frameCount())}) << url;
        EXPECT_FALSE(video->isPrepared());
        ASSERT_EQ(log->messages(LogType::Error).size(), 1u);
        EXPECT_NE(log->messages(LogType::Error)[0].find("VideoPlayer: cannot play " + url), std::string::npos);
    }
    video->url = "concat:" + clipPath + "|" + clipPath;  // only file and web protocols are read
    video->Prepare();
    player().Step();
    EXPECT_FALSE(video->isPrepared());
}

TEST_F(VideoPlayerTest, APlayerDestroyedWhilePreparingStopsItsWorkerAndReportsNothing) {
    video->Prepare();
    // The video pointer is not used after this. The test looks the object up by name instead.
    Object::Destroy(video->gameObject());
    player().StepFrames(3);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(GameObject::Find("VideoPlayer"), nullptr);
}

TEST_F(VideoPlayerTest, AListenerThatDestroysThePlayerAtOnceEndsTheEventAndNothingTouchesThePlayerAfter) {
    ASSERT_TRUE(WriteFileAtomically(dir / "bad.mp4", "this is not a video at all\n"));
    struct Case {
        const char* event;
        std::string url;
        bool looping;
    };
    const std::vector<Case> cases{{"prepared", clipPath, false},
                                  {"loop point", clipPath, true},
                                  {"error", (dir / "bad.mp4").string(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        auto* object = GameObject::Create("Doomed");
        auto* doomed = object->AddComponent<VideoPlayer>();
        doomed->url = c.url;
        doomed->isLooping = c.looping;
        std::vector<std::string> heard;
        auto destroy = [&](VideoPlayer*) {
            heard.push_back("first");
            // Destroys the player while it is still delivering the event to its listeners. From
            // here on the doomed pointer is dead, so the checks use only the list and the object's
            // name.
            Object::DestroyImmediate(object);
        };
        auto after = [&](VideoPlayer*) { heard.push_back("second"); };
        // Compared as a string, because comparing two char pointers would compare addresses.
        if (c.event == std::string("prepared")) {
            doomed->prepareCompleted.AddListener(destroy);
            doomed->prepareCompleted.AddListener(after);
        } else if (c.event == std::string("loop point")) {
            doomed->loopPointReached.AddListener(destroy);
            doomed->loopPointReached.AddListener(after);
        } else {
            doomed->errorReceived.AddListener([&](VideoPlayer* p, const std::string&) { destroy(p); });
            doomed->errorReceived.AddListener([&](VideoPlayer* p, const std::string&) { after(p); });
        }
        // Play() also prepares, so one call leads to all three events. The loop point needs about
        // 61 steps, well within the 120 allowed below.
        doomed->Play();
        ASSERT_TRUE(player().StepUntil([&] { return !heard.empty(); }, 120));
        player().StepFrames(3);
        // The second listener must not run, neither in the same event nor in the steps that
        // follow. The looping case would otherwise have a further lap to play.
        EXPECT_EQ(heard, std::vector<std::string>{"first"});
        EXPECT_EQ(GameObject::Find("Doomed"), nullptr);
    }
}

TEST_F(VideoPlayerTest, APictureLargerThanTheLargestTextureIsRefusedWithOneErrorLine) {
    struct Case {
        int width, height;
        bool refused;
    };
    // One side at a time goes over the limit, by the next even number after 4096; exactly 4096 is
    // still accepted.
    for (const Case c : {Case{4098, 16, true}, Case{16, 4098, true}, Case{4096, 16, false}}) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        support::TestClip large;
        large.width = c.width;
        large.height = c.height;
        large.frames = 2;
        large.audioTracks = 0;
        const auto file = dir / (size + ".mp4");
        std::string error;
        ASSERT_TRUE(large.Write(file, &error)) << error;
        video->Stop();
        video->url = file.string();
        events.clear();
        log->Clear();
        video->Prepare();
        player().Step();
        EXPECT_EQ(video->isPrepared(), !c.refused);
        const auto errors = log->messages(LogType::Error);
        if (c.refused) {
            EXPECT_EQ(events, std::vector<std::string>{"error@" + std::to_string(player().frameCount())});
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("the picture of " + size + " exceeds 4096 pixels per side"), std::string::npos)
                << errors[0];
        } else {
            EXPECT_TRUE(errors.empty());
        }
    }
}

TEST_F(VideoPlayerTest, FramesFollowATargetReplacedOrTakenAwayWhilePlaying) {
    video->isLooping = true;
    Prepare();
    ExpectShows(0);
    video->Play();
    // 12/60 s into the clip, so frame 2.
    player().StepFrames(13);
    ExpectShows(2);
    // The sizes go below the clip's own, to no target at all, back to a larger one and then to the
    // clip's exact 64 x 36.
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{16, 9}, {0, 0}, {48, 27}, {64, 36}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const int before = static_cast<int>(video->frame());
        if (width == 0) {
            video->targetTexture = nullptr;  // frames are decoded, shown nowhere
            player().StepFrames(6);
            // Six steps are one clip frame even with nowhere to show it. The modulo covers the
            // wrap from frame 9 to 0, as the clip loops.
            EXPECT_EQ(video->frame(), (before + 1) % 10);
            continue;
        }
        target = RenderTexture::GetTemporary(width, height, 24);
        video->targetTexture = target;
        // The new target gets the next frame; then frames decoded ahead at the old size, then the new size's.
        ASSERT_TRUE(player().StepUntil([&] { return video->frame() != before; }, 6));
        for (int step = 0; step < 30; ++step) {
            ExpectShows(static_cast<int>(video->frame()));
            player().Step();
        }
        EXPECT_EQ(target->width, width);
    }
}

TEST_F(VideoPlayerTest, DirectAudioMuteAndVolumeAreKeptPerTrack) {
    EXPECT_FALSE(video->GetDirectAudioMute(0));
    EXPECT_FLOAT_EQ(video->GetDirectAudioVolume(0), 1.0f);
    video->SetDirectAudioMute(0, true);
    video->SetDirectAudioVolume(1, 0.25f);
    // The clip has tracks 0 and 1 only, so this setting is for a track that doesn't exist, and its
    // volume is expected back as 1, not 3. All settings are made before Prepare() and must outlast
    // it.
    video->SetDirectAudioVolume(2, 3.0f);
    Prepare();
    EXPECT_TRUE(video->GetDirectAudioMute(0));
    EXPECT_FALSE(video->GetDirectAudioMute(1));
    EXPECT_FLOAT_EQ(video->GetDirectAudioVolume(0), 1.0f);
    EXPECT_FLOAT_EQ(video->GetDirectAudioVolume(1), 0.25f);
    EXPECT_FLOAT_EQ(video->GetDirectAudioVolume(2), 1.0f);
}

}  // namespace
