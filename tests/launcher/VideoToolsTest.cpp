// The intro video's preparation: the copy out of the package and the still frame, each made once; the still drawn at
// the next start before the video is prepared; failures that leave no copy; the boot driver's hook that plays once
// prepared or after its wait; and the local path of a video asset through the asset system.
#include "Assets/Scripts/AppLanuch/VideoTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Assets/Scripts/AppLanuch/GameStart.h"
#include "Assets/Scripts/AppLanuch/VideoManager.h"
#include "engine/Application.h"
#include "engine/io/Files.h"
#include "engine/scene/GameObject.h"
#include "engine/image/ImageConversion.h"
#include "engine/net/NetworkSettings.h"
#include "engine/image/RenderTexture.h"
#include "engine/image/Texture2D.h"
#include "engine/ui/RawImage.h"
#include "launcher/ShippedResources.h"
#include "stashel/core/Recycler.h"
#include "stashel/core/Scheduler.h"
#include "stashel/download/Downloader.h"
#include "stashel/load/RawAsset.h"
#include "stashel/versions/Assets.h"
#include "support/ContentServer.h"
#include "support/PlayerTest.h"
#include "support/TestClip.h"
#include "tools/content/ContentSet.h"

using engine::GameObject;
using engine::LogType;
using tazu::GameStart;
using tazu::VideoManager;
using tazu::VideoTools;
namespace fs = std::filesystem;

namespace {

// A first scene with the root canvas, and an application package that is a folder (as on a desktop: the packed
// content) holding the intro video. Routines run on a boot driver that is disabled, so that its own start-up never runs.
class VideoToolsTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        launchertest::InstallShippedResources(dir / "packed");
        MakeScene();
    }
    void MakeScene() {
        GameObject::Create("Canvas", GameObject::Create("UIRoot"));
        boot = GameObject::Create("Boot")->AddComponent<GameStart>();
        boot->SetEnabled(false);
        player().Step();
        log->Clear();
    }
    void Restart() {
        RestartPlayer();
        log = std::make_unique<support::LogCapture>(/*echo=*/false);
        MakeScene();
    }

    fs::path Packaged() const { return dir / "packed" / "assets" / "Bundles" / "Video" / "CgRes.mp4"; }
    fs::path Copy() const { return dir / "data" / "Bundles" / "Video" / "CgRes.mp4"; }
    fs::path Still() const { return dir / "data" / "Bundles" / "Video" / "temp.png"; }
    void PackClip() {
        fs::create_directories(Packaged().parent_path());
        std::string error;
        ASSERT_TRUE(support::TestClip{}.Write(Packaged(), &error)) << error;
    }
    std::shared_ptr<engine::Coroutine> ShowVideo() { return boot->StartCoroutine(VideoTools::DoShowVideo()); }

    VideoManager* Manager() const { return VideoManager::Inst(); }
    engine::RenderTexture& Target() {
        auto target = std::dynamic_pointer_cast<engine::RenderTexture>(
            Manager()->gameObject()->GetComponent<engine::RawImage>()->texture);
        EXPECT_NE(target, nullptr);
        return *target;
    }
    bool Prepared() { return Manager()->vp()->isPrepared(); }

    std::string Dump() const {
        std::string all;
        for (const auto& line : log->lines()) all += std::to_string(int(line.type)) + " " + line.message + "\n";
        return all;
    }
    std::vector<std::string> Info() const { return log->messages(LogType::Log); }
    size_t Lines(const std::string& fragment) const {
        size_t n = 0;
        for (const auto& line : log->lines()) n += line.message.find(fragment) != std::string::npos;
        return n;
    }
    // Frames until the predicate holds, or -1 after `limit`.
    int FramesUntil(const std::function<bool()>& predicate, int limit) {
        for (int n = 0; n <= limit; ++n) {
            if (predicate()) return n;
            player().Step();
        }
        return -1;
    }

    // A small PNG of one colour.
    static std::string Png(uint8_t r, uint8_t g, uint8_t b, int side = 2) {
        engine::Texture2D texture(side, side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) texture.SetPixel(x, y, engine::Color{r / 255.f, g / 255.f, b / 255.f, 1});
        return engine::EncodeToPNG(texture).value();
    }

    GameStart* boot = nullptr;
};

TEST_F(VideoToolsTest, TheFirstStartCopiesTheVideoAndSavesTheStillAndTheNextDrawsItWithoutReadingThePackage) {
    PackClip();
    ShowVideo();
    ASSERT_TRUE(player().RunUntil([&] { return Lines("[Boot] ShowCGVideo PrePare") == 1; }, 60)) << Dump();
    const std::string address = "jar:file://" + (dir / "packed").string() + "!/assets/Bundles/Video/CgRes.mp4";
    EXPECT_EQ(Info(), (std::vector<std::string>{"ShowCGVideo",
                                                "ShowCGVideo 111 videoPath=" + address + ",File.exist=False",
                                                "ShowCGVideo 222 videoPath=" + address,
                                                "ShowCGVideo 333 persistentPath=" + Copy().string(),
                                                "ShowCGVideo 444", "[Boot] ShowCGVideo PrePare"}));
    EXPECT_EQ(engine::ReadFile(Copy()), engine::ReadFile(Packaged()));
    EXPECT_FALSE(fs::exists(Copy().string() + ".tmp"));
    EXPECT_TRUE(Manager()->vp()->isPlaying());
    EXPECT_TRUE(Manager()->vp()->isLooping);

    // The still follows half a second of game time after the preparation, from the picture then shown.
    EXPECT_FALSE(fs::exists(Still()));
    const int frames = FramesUntil([&] { return fs::exists(Still()); }, 60);
    EXPECT_GE(frames, 29);
    EXPECT_LE(frames, 31);
    EXPECT_EQ(Lines("保存CGFrame成功！" + Still().string()), 1u);
    engine::Texture2D still;
    ASSERT_TRUE(still.LoadImage(engine::ReadFile(Still()).value()));
    EXPECT_EQ(still.width, 1280);
    EXPECT_EQ(still.height, 720);
    const engine::Color pixel = still.GetPixel(640, 360);
    EXPECT_FLOAT_EQ(pixel.a, 1.f);
    EXPECT_GT(pixel.r, 0.f);  // a grey frame of the clip, kept in 4 bits per channel
    EXPECT_EQ(static_cast<int>(pixel.r * 255 + 0.5f) % 17, 0);

    // Another start, with the package gone and the still replaced by a red one: the still is drawn at once, before
    // the copy is prepared, and the copy is played without reading the package.
    fs::remove(Packaged());
    ASSERT_TRUE(engine::WriteFileAtomically(Still(), Png(255, 0, 0)));
    Restart();
    ShowVideo();
    EXPECT_FALSE(Prepared());
    const auto& target = Target();
    EXPECT_EQ(target.pixels[0], 255);
    EXPECT_EQ(target.pixels[1], 0);
    EXPECT_EQ(target.pixels[(720 * 1280 - 1) * 4 + 3], 255);
    EXPECT_EQ(Info(), (std::vector<std::string>{"ShowCGVideo", "[Loginsystem] TextTuretoRt",
                                                "ShowCGVideo 111 videoPath=" + address + ",File.exist=True",
                                                "ShowCGVideo 444"}));
    ASSERT_TRUE(player().RunUntil([&] { return Prepared(); }, 60));
    for (int i = 0; i < 40; ++i) player().Step();
    EXPECT_EQ(Lines("[Boot] SaveCGFrame File.Exists"), 1u);
    EXPECT_EQ(engine::ReadFile(Still()), Png(255, 0, 0));  // never replaced
    EXPECT_EQ(Lines("ShowCGVideo 222"), 0u);
    EXPECT_TRUE(log->messages(LogType::Error).size() == 1);  // only the player's own "Video Inst =False"
}

// The package's own video is held to its own bound, not to the smaller one on bodies from servers.
TEST_F(VideoToolsTest, AVideoLargerThanTheBoundOnServerBodiesIsStillCopied) {
    PackClip();
    const std::uint64_t before = engine::NetworkSettings::maxBodyBytes;
    engine::NetworkSettings::maxBodyBytes = 1024;
    ASSERT_GT(fs::file_size(Packaged()), engine::NetworkSettings::maxBodyBytes);
    ShowVideo();
    const bool prepared = player().RunUntil([&] { return Lines("[Boot] ShowCGVideo PrePare") == 1; }, 60);
    engine::NetworkSettings::maxBodyBytes = before;
    ASSERT_TRUE(prepared) << Dump();
    EXPECT_EQ(engine::ReadFile(Copy()), engine::ReadFile(Packaged()));
}

// Nothing is copied or played when the package cannot be read or the copy cannot be written; no partial copy stays.
TEST_F(VideoToolsTest, AFailedReadOrWriteLeavesNoCopyAndPlaysNothing) {
    struct Case {
        std::string name;
        bool packed;
        bool copyIsFolder;
        std::string errorPart;
    };
    for (const Case& c : {Case{"no video in the package", false, false, "CgRes.mp4"},
                          Case{"copy cannot be written", true, true, "ShowCGVideo: rename"}}) {
        SCOPED_TRACE(c.name);
        Restart();
        std::error_code ec;
        fs::remove_all(dir / "packed" / "assets", ec);
        fs::remove_all(Copy(), ec);
        if (c.packed) PackClip();
        if (c.copyIsFolder) fs::create_directories(Copy() / "in-the-way");
        auto routine = ShowVideo();
        ASSERT_TRUE(player().RunUntil([&] { return routine->finished(); }, 60));
        const auto errors = log->messages(LogType::Error);
        ASSERT_EQ(errors.size(), 2u);  // the player's own line, then the failure
        EXPECT_NE(errors[1].find(c.errorPart), std::string::npos) << errors[1];
        EXPECT_EQ(Lines("ShowCGVideo 444"), 0u);
        EXPECT_FALSE(fs::is_regular_file(Copy()));
        EXPECT_FALSE(fs::exists(Copy().string() + ".tmp"));
        for (int i = 0; i < 5; ++i) player().Step();
        EXPECT_FALSE(Prepared());
    }
}

// A still that does not decode leaves the picture as it is (instead of painting it transparent) and the video plays.
TEST_F(VideoToolsTest, AStillThatDoesNotDecodeIsNotDrawn) {
    PackClip();
    ASSERT_TRUE(engine::WriteFileAtomically(Still(), "not a png"));
    ShowVideo();
    EXPECT_EQ(Lines("[Loginsystem] TextTuretoRt"), 0u);
    ASSERT_EQ(log->messages(LogType::Error).size(), 2u);
    EXPECT_NE(log->messages(LogType::Error)[1].find("TextTuretoRt: " + Still().string()), std::string::npos);
    ASSERT_TRUE(player().RunUntil([&] { return Prepared(); }, 60));
}

TEST_F(VideoToolsTest, APNGSetsTheLoadedTexturesSizeAndATextureStaysAsMadeWhenTheFileIsNoImage) {
    ASSERT_TRUE(engine::WriteFileAtomically(dir / "a.png", Png(0, 0, 255, 3)));
    ASSERT_TRUE(engine::WriteFileAtomically(dir / "b.png", "x"));
    std::string error;
    auto image = VideoTools::LoadTextureFromPNG((dir / "a.png").string(), 1280, 720, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 3);
    auto blank = VideoTools::LoadTextureFromPNG((dir / "b.png").string(), 4, 2, &error);
    EXPECT_NE(error, "");
    EXPECT_EQ(blank->width, 4);
    EXPECT_EQ(blank->height, 2);
}

// The hook: plays at once when the player is prepared, after 2 s of frame time when it never becomes prepared, and
// not at all without a player, looking for a missing one only once.
TEST_F(VideoToolsTest, TheHookPlaysWhenPreparedOrAfterItsWait) {
    PackClip();
    ShowVideo();
    ASSERT_TRUE(player().RunUntil([&] { return Prepared() && Manager()->vp()->frame() >= 3; }, 60));
    auto hook = boot->StartCoroutine(boot->DoShowVideo());
    EXPECT_TRUE(hook->finished());  // prepared: played in the frame of the call
    EXPECT_EQ(Manager()->vp()->frame(), 0);
    EXPECT_TRUE(Manager()->vp()->isPlaying());

    // Never prepared: the package is gone and there is no copy.
    Restart();
    fs::remove_all(dir / "packed" / "assets");
    fs::remove_all(Copy());
    hook = boot->StartCoroutine(boot->DoShowVideo());
    const int frames = FramesUntil([&] { return hook->finished(); }, 200);
    EXPECT_GE(frames, 119);
    EXPECT_LE(frames, 121);
    EXPECT_FALSE(Prepared());

    // No player: the template is missing.
    fs::remove_all(dir / "packed" / "Resources");
    Restart();
    hook = boot->StartCoroutine(boot->DoShowVideo());
    EXPECT_TRUE(hook->finished());
    for (int i = 0; i < 10; ++i) player().Step();
    EXPECT_EQ(Info(), std::vector<std::string>{"ShowCGVideo"});
    EXPECT_EQ(Lines("Failed to load CGVedio prefab from Resources!"), 2u);  // the routine's look and the hook's
    EXPECT_TRUE(boot->CallMethod("ShowVideo", ""));
}

// The local path of a video asset: the base-package copy at once when it exists, then the raw-file load's outcome.
class GetCGFilePathTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        stashel::Assets::OfflineMode = false;
        stashel::Assets::DownloadDataPath() = engine::Application::persistentDataPath() + "/Bundles";
        fs::create_directories(dir / "site" / "cdn");
        server = std::make_unique<support::ContentServer>(dir / "site");
        stashel::Assets::DownloadURL = server->url("cdn");
        auto* host = GameObject::Create("Stashel");
        host->AddComponent<stashel::Scheduler>();
        host->AddComponent<stashel::Downloader>();
        host->AddComponent<stashel::Recycler>();
        player().Step();
    }
    void TearDown() override {
        stashel::Downloader::CancelAll();
        server.reset();
        PlayerTest::TearDown();
    }
    // The intro video as a raw asset, published on the server (and, build-in, in the packed content).
    void Publish(bool buildIn) {
        auto& bundle = set.Build("Base").Bundle("video/cgres.mp4");
        bundle.raw = true;
        bundle.size = 2000;
        bundle.buildIn = buildIn;
        bundle.assets = {VideoTools::cgMp4File};
        published = set.WriteServer(dir / "site" / "cdn");
        set.WritePacked(dir / "packed");
        auto compiled = set.Compile();
        auto versions = *stashel::Utility::LoadFromJson<stashel::Versions>(compiled.versions.bytes);
        for (auto& version : versions.data)
            for (auto& build : compiled.builds)
                if (build.build == version->build)
                    version->manifest = *stashel::Utility::LoadFromJson<stashel::Manifest>(build.manifest.bytes);
        stashel::Assets::Versions = versions;
        stashel::Assets::PlayerAssets =
            *stashel::Utility::LoadFromJson<stashel::PlayerAssets>(compiled.playerAssets.bytes);
    }
    fs::path Copy() const { return dir / "data" / "Bundles" / "Video" / "CgRes.mp4"; }
    size_t Lines(const std::string& fragment) const {
        size_t n = 0;
        for (const auto& line : log->lines()) n += line.message.find(fragment) != std::string::npos;
        return n;
    }
    void Check(bool copy, bool loads);

    content::ContentSet set;
    content::Published published;
    std::unique_ptr<support::ContentServer> server;
    std::vector<std::string> calls;
};

// The calls `cb` gets with or without a base-package copy, when the load succeeds or fails; then, asked again, the
// held load's outcome at once.
void GetCGFilePathTest::Check(bool copy, bool loads) {
    Publish(/*buildIn=*/false);
    const std::string name = published.Bundle("video/cgres.mp4").name;
    const std::string downloaded = (dir / "data" / "Bundles" / name).string();
    if (copy) {
        ASSERT_TRUE(engine::WriteFileAtomically(Copy(), "copy"));
    }
    if (!loads) server->SetScript("/cdn/" + name, support::Script{.getStatus = 500});
    log->Clear();
    VideoTools::GetCGFilePath(VideoTools::cgMp4File, [&](const std::string& path) { calls.push_back(path); });
    EXPECT_EQ(calls.size(), copy ? 1u : 0u);
    ASSERT_TRUE(player().RunUntil([&] { return calls.size() == (copy ? 2u : 1u); }, 60));
    for (int i = 0; i < 3; ++i) player().Step();
    std::vector<std::string> expected;
    if (copy) expected.push_back(Copy().string());
    expected.push_back(loads ? downloaded : "");
    EXPECT_EQ(calls, expected);
    const auto info = log->messages(LogType::Log);
    ASSERT_GE(info.size(), 2u);
    EXPECT_EQ(info[0], std::string("GetCGFilePath filePath:") + VideoTools::cgMp4File);
    EXPECT_EQ(info[1], "母包路径: " + Copy().string() + ",isExist=" + (copy ? "True" : "False"));
    EXPECT_EQ(Lines(std::string("GetCGFilePath handle.path=") + downloaded), loads ? 1u : 0u);
    EXPECT_EQ(Lines(std::string("视频加载错误：") + VideoTools::cgMp4File), loads ? 0u : 1u);

    // The load is held for good: the recycler leaves it, and asked again its outcome comes at once.
    EXPECT_EQ(stashel::RawAssetRequest::Loaded.count(VideoTools::cgMp4File), 1u);
    calls.clear();
    VideoTools::GetCGFilePath(VideoTools::cgMp4File, [&](const std::string& path) { calls.push_back(path); });
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), loads ? downloaded : "");
}

TEST_F(GetCGFilePathTest, WithoutACopyASuccessfulLoadCallsOnceWithItsPath) { Check(false, true); }

TEST_F(GetCGFilePathTest, WithACopyAFailedLoadCallsWithTheCopyThenTheEmptyText) { Check(true, false); }

TEST_F(GetCGFilePathTest, APathThatNoManifestListsFailsAtOnceAndAMissingCallbackIsSkipped) {
    Publish(/*buildIn=*/true);
    VideoTools::GetCGFilePath("Assets/None.mp4", [&](const std::string& path) { calls.push_back(path); });
    EXPECT_EQ(calls, std::vector<std::string>{""});
    EXPECT_EQ(log->messages(LogType::Error), std::vector<std::string>{"视频加载错误：Assets/None.mp4"});
    VideoTools::GetCGFilePath(VideoTools::cgMp4File, nullptr);
    ASSERT_TRUE(player().RunUntil([&] { return Lines("GetCGFilePath handle.path=") == 1; }, 60));
}

}  // namespace
