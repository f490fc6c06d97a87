// Start-up initialisation against real packed content: which version set wins, which manifests are copied, what a
// failure leaves behind, the summary lines, the time slice and the editor's offline content.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "../core/SlowFrame.h"
#include "engine/scene/GameObject.h"
#include "engine/net/WebRequest.h"
#include "stashel/core/Scheduler.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/versions/Assets.h"
#include "stashel/versions/FormatReaderScope.h"
#include "stashel/versions/InitializeRequest.h"
#include "support/PlayerTest.h"
#include "tools/content/ContentSet.h"

using namespace stashel;
using Result = Request::Result;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kPrevious = 7;  // the set in use before the initialisation
constexpr std::int64_t kBuildIn = 10;
// Manifest copies are written off the main thread, so frames spin while they run; the bound only stops a hung test.
const fs::file_time_type kLongAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);

// Two builds; the first ships its bundle in the packed content. A new revision changes only the second build, so
// the first build's manifest keeps its file name across revisions.
content::ContentSet Set(std::int64_t timestamp, int revision = 0) {
    content::ContentSet set;
    set.timestamp = timestamp;
    auto& base = set.Build("BuildInPack");
    base.Bundle("ui/main.bundle").assets = {"Assets/UI/Main.prefab"};
    base.Bundle("ui/main.bundle").buildIn = true;
    auto& configs = set.Build("Configs");
    configs.Bundle("configs.bundle").assets = {"Assets/Configs/Game.json"};
    configs.Bundle("configs.bundle").revision = revision;
    return set;
}

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class InitializeTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Assets::OfflineMode = false;
        Assets::PlayerAssets = {};
        Assets::Versions = {};
        Assets::Versions.timestamp = kPrevious;
        engine::GameObject::Create("Scheduler")->AddComponent<Scheduler>();
    }

public:  // for the cases of the table
    using PlayerTest::dir;
    using PlayerTest::log;
    fs::path Download(const std::string& name) { return dir / "data" / "Bundles" / name; }
    fs::path Packed(const std::string& name) { return dir / "packed" / "Bundles" / name; }
    content::Published WritePacked(const content::ContentSet& set) { return packed = set.WritePacked(dir / "packed"); }
    // A set downloaded at an earlier start: its "versions.json", manifests and bundles in the download folder.
    content::Published WriteDownloaded(std::int64_t timestamp) {
        return downloaded = Set(timestamp, 1).WriteServer(dir / "data" / "Bundles");
    }
    const std::string& PackedManifest(size_t build) { return packed.manifests[build].name; }
    const std::string& DownloadedManifest(size_t build) { return downloaded.manifests[build].name; }

    std::shared_ptr<InitializeRequest> Run() {
        bool completed = false;
        auto request = Assets::InitializeAsync([&](Request&) { completed = true; });
        EXPECT_TRUE(player().RunUntil([&] { return completed; }));
        return request;
    }

    content::Published packed, downloaded;
};

struct InitCase {
    std::string name;
    std::function<void(InitializeTest&)> arrange;
    Result result;
    std::int64_t timestamp;  // of Assets::Versions afterwards
    std::string error;       // a part of the error text of a failure
    std::set<size_t> copied;  // builds whose build-in manifest is in the download folder afterwards
    std::function<void(InitializeTest&)> check = nullptr;
};

void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }

class InitializeCases : public InitializeTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(InitializeCases, ChoosesTheSetAndItsManifests) {
    const InitCase& c = GetParam();
    WritePacked(Set(kBuildIn));
    c.arrange(*this);
    auto request = Run();

    EXPECT_EQ(request->result, c.result) << request->error.value_or("");
    EXPECT_EQ(Assets::Versions.timestamp, c.timestamp);
    if (c.result == Result::Success) {
        EXPECT_FALSE(request->error);
        ASSERT_EQ(Assets::Versions.data.size(), 2u);
        for (const auto& version : Assets::Versions.data) {
            ASSERT_TRUE(version->manifest) << version->build;
            EXPECT_EQ(version->manifest->name, version->file);
            EXPECT_EQ(version->manifest->build, version->build);
            EXPECT_EQ(version->manifest->bundles.size(), 1u) << version->build;
        }
    } else {
        ASSERT_TRUE(request->error);
        EXPECT_NE(request->error->find(c.error), std::string::npos) << *request->error;
        EXPECT_TRUE(Assets::Versions.data.empty());
    }
    for (size_t build = 0; build < packed.manifests.size(); ++build)
        EXPECT_EQ(fs::exists(Download(PackedManifest(build))), c.copied.contains(build)) << "build " << build;
    if (c.check) c.check(*this);
}

void Remove(const fs::path& path) { ASSERT_TRUE(fs::remove(path)) << path; }

INSTANTIATE_TEST_SUITE_P(
    Table, InitializeCases,
    ::testing::Values(
        InitCase{"NothingDownloaded", [](InitializeTest&) {}, Result::Success, kBuildIn, "", {0, 1}},
        InitCase{"DownloadedNewer", [](InitializeTest& t) { t.WriteDownloaded(20); }, Result::Success, 20, "", {0},
                 [](InitializeTest& t) {
                     // The chosen set's own manifests are loaded; the build-in one it does not use is not copied.
                     EXPECT_EQ(Assets::Versions.data[1]->file, t.DownloadedManifest(1));
                 }},
        InitCase{"DownloadedEqual", [](InitializeTest& t) { t.WriteDownloaded(kBuildIn); }, Result::Success,
                 kBuildIn, "", {0, 1},
                 [](InitializeTest& t) { EXPECT_EQ(Assets::Versions.data[1]->file, t.PackedManifest(1)); }},
        InitCase{"DownloadedOlder", [](InitializeTest& t) { t.WriteDownloaded(5); }, Result::Success, kBuildIn, "",
                 {0, 1}},
        InitCase{"DownloadedCorrupt", [](InitializeTest& t) { Write(t.Download("versions.json"), "{\"timestamp\": 99"); },
                 Result::Success, kBuildIn, "", {0, 1},
                 [](InitializeTest& t) { EXPECT_FALSE(fs::exists(t.Download("versions.json"))); }},
        InitCase{"DownloadedNewerLacksASharedManifest",
                 [](InitializeTest& t) {
                     t.WriteDownloaded(20);
                     Remove(t.Download(t.DownloadedManifest(0)));  // the build-in copy serves
                 },
                 Result::Success, 20, "", {0}},
        InitCase{"DownloadedNewerLacksItsOwnManifest",
                 [](InitializeTest& t) {
                     t.WriteDownloaded(20);
                     Remove(t.Download(t.DownloadedManifest(1)));  // no build-in copy has its name
                 },
                 Result::Failed, kPrevious, "Not the listed manifest", {0}},
        InitCase{"DownloadedNewerLacksAChangedManifestOfTheBuildInName",
                 [](InitializeTest& t) {
                     // Both sets name the second build's manifest alike, but its content (and hash) changed.
                     auto shipped = Set(kBuildIn);
                     shipped.Build("Configs").file = "configs.json";
                     t.WritePacked(shipped);
                     auto newer = Set(20, 1);
                     newer.Build("Configs").file = "configs.json";
                     t.downloaded = newer.WriteServer(t.Download(""));
                     Remove(t.Download("configs.json"));
                 },
                 Result::Failed, kPrevious, "configs.jsonNot the listed manifest", {0}},
        InitCase{"DownloadedNewerNamesAFileOutsideItsFolder",
                 [](InitializeTest& t) {
                     Write(t.Download("versions.json"), R"({"timestamp": 20, "data": [
                         {"build": "BuildInPack", "file": "../outside.json", "size": 3, "hash": "abc"}]})");
                 },
                 Result::Failed, kPrevious, "Refused manifest name", {},
                 [](InitializeTest& t) { EXPECT_FALSE(fs::exists(t.dir / "data" / "outside.json")); }},
        InitCase{"ManifestsAlreadyPresent",
                 [](InitializeTest& t) {
                     for (const auto& manifest : t.packed.manifests) {
                         fs::create_directories(t.Download(manifest.name).parent_path());
                         fs::copy_file(t.Packed(manifest.name), t.Download(manifest.name));
                         fs::last_write_time(t.Download(manifest.name), kLongAgo);
                     }
                 },
                 Result::Success, kBuildIn, "", {0, 1},
                 [](InitializeTest& t) {
                     for (const auto& manifest : t.packed.manifests)  // not copied again
                         EXPECT_EQ(fs::last_write_time(t.Download(manifest.name)), kLongAgo);
                 }},
        InitCase{"BuildInManifestMissing", [](InitializeTest& t) { Remove(t.Packed(t.PackedManifest(1))); },
                 Result::Failed, kPrevious, "Cannot read file", {0},
                 [](InitializeTest& t) { EXPECT_TRUE(t.log->Contains(t.Packed(t.PackedManifest(1)).string())); }},
        InitCase{"BuildInManifestUnreadable",
                 [](InitializeTest& t) {
                     Remove(t.Packed(t.PackedManifest(1)));
                     fs::create_directory(t.Packed(t.PackedManifest(1)));
                 },
                 Result::Failed, kPrevious, "not a file", {0}},
        InitCase{"AssetListMissing", [](InitializeTest& t) { Remove(t.Packed("playerassets.json")); }, Result::Failed,
                 kPrevious, "playerassets.jsonCannot read file", {},
                 [](InitializeTest&) { EXPECT_TRUE(Assets::PlayerAssets.data.empty()); }},
        InitCase{"AssetListCorrupt", [](InitializeTest& t) { Write(t.Packed("playerassets.json"), "{\"data\": [}"); },
                 Result::Failed, kPrevious, "playerassets.json does not parse: ", {},
                 [](InitializeTest&) { EXPECT_TRUE(Assets::PlayerAssets.data.empty()); }},
        InitCase{"VersionSetMissing", [](InitializeTest& t) { Remove(t.Packed("versions.json")); }, Result::Failed,
                 kPrevious, "versions.jsonCannot read file", {},
                 [](InitializeTest&) { EXPECT_EQ(Assets::PlayerAssets.data.size(), 1u); }},
        InitCase{"VersionSetCorrupt", [](InitializeTest& t) { Write(t.Packed("versions.json"), "[1, 2"); },
                 Result::Failed, kPrevious, "versions.json does not parse: ", {},
                 [](InitializeTest&) { EXPECT_EQ(Assets::PlayerAssets.data.size(), 1u); }}),
    [](const ::testing::TestParamInfo<InitCase>& info) { return info.param.name; });

TEST_F(InitializeTest, PublishesTheBuildInContentAndReportsIt) {
    WritePacked(Set(kBuildIn));
    auto request = Run();
    ASSERT_EQ(request->result, Result::Success);

    const std::string key = packed.Bundle("ui/main.bundle").name;
    ASSERT_EQ(Assets::PlayerAssets.data.size(), 1u);
    EXPECT_TRUE(Assets::PlayerAssets.Contains(key));
    EXPECT_EQ(DownloadContent::Get(key, "", "", 0, false)->status, DownloadContent::Status::Downloaded);

    const ManifestAsset* asset = nullptr;
    ASSERT_TRUE(Assets::Versions.TryGetAsset("Assets/UI/Main.prefab", asset));
    EXPECT_EQ(asset->manifest->build, "BuildInPack");
    EXPECT_TRUE(Assets::Versions.TryGetAsset("Assets/Configs/Game.json", asset));
    for (const auto& manifest : packed.manifests)  // the copies are whole
        EXPECT_EQ(Utility::ComputeHash(Download(manifest.name).string()), manifest.hash);

    EXPECT_EQ(log->messages(engine::LogType::Warning),
              (std::vector<std::string>{"[stashel] <Error> Initialize with: Success .",
                                        "[stashel] <Error> API Version:2022.2.2",
                                        "[stashel] <Error> Simulation Mode: False",
                                        "[stashel] <Error> Offline Mode: False",
                                        "[stashel] <Error> Versions: 10", "[stashel] <Error> Platform: Linux"}));
}

TEST_F(InitializeTest, AFailureIsReportedWithItsText) {
    WritePacked(Set(kBuildIn));
    Remove(Packed("versions.json"));
    auto request = Run();
    ASSERT_EQ(request->result, Result::Failed);
    const auto lines = log->messages(engine::LogType::Warning);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "[stashel] <Error> Initialize with: Failed " + *request->error + ".");
    EXPECT_EQ(lines[4], "[stashel] <Error> Versions: 7");
}

// An update listed the files of the set it replaced and was killed before deleting them all (or left them to this
// start). The initialisation deletes those that the set it chooses does not use, whichever set that is, nothing
// outside the download folder, and then drops the list.
TEST_F(InitializeTest, FinishesTheCleanUpOfAReplacedSetWithoutTouchingTheChosenOne) {
    struct Case {
        std::string name;
        bool downloadedSetSaved;  // else the build-in set is chosen
    };
    for (const Case& c : {Case{"the saved set", true}, Case{"the build-in set", false}}) {
        SCOPED_TRACE(c.name);
        WritePacked(Set(kBuildIn));
        WriteDownloaded(20);
        if (!c.downloadedSetSaved) Remove(Download("versions.json"));
        const std::string usedByTheSaved = downloaded.Bundle("configs.bundle").name;
        const std::string usedByBoth = PackedManifest(0);  // the build whose manifest is the same in both sets
        Write(Download("old/gone.bundle"), "old");
        Write(dir / "data" / "outside.bundle", "not ours");
        Write(Download(".replaced.json"),
              R"({"files": ["old/gone.bundle", ")" + usedByTheSaved + R"(", ")" + usedByBoth +
                  R"(", "versions.json", "../outside.bundle", "old/missing.bundle"]})");
        auto request = Run();
        ASSERT_EQ(request->result, Result::Success) << request->error.value_or("");
        EXPECT_EQ(Assets::Versions.timestamp, c.downloadedSetSaved ? 20 : kBuildIn);
        EXPECT_FALSE(fs::exists(Download("old/gone.bundle")));
        EXPECT_EQ(fs::exists(Download(usedByTheSaved)), c.downloadedSetSaved);
        EXPECT_TRUE(fs::exists(Download(usedByBoth)));
        EXPECT_EQ(fs::exists(Download("versions.json")), c.downloadedSetSaved);
        EXPECT_TRUE(fs::exists(dir / "data" / "outside.bundle"));
        EXPECT_FALSE(fs::exists(Download(".replaced.json")));
        fs::remove_all(dir / "data");
        Assets::Versions = {};
    }
}

// Manifests that are present (by size) but do not parse are deleted as they are read, so the files that remain
// show how many have been read.
class ManifestSliceTest : public InitializeTest {
protected:
    static constexpr size_t kBuilds = 6;
    void SetUp() override {
        InitializeTest::SetUp();
        content::ContentSet set;
        set.timestamp = kBuildIn;
        for (size_t i = 0; i < kBuilds; ++i) {
            const std::string n = std::to_string(i);
            set.Build("Build" + n).Bundle(n + ".bundle").assets = {"Assets/A/x"};
        }
        WritePacked(set);
        for (const auto& manifest : packed.manifests) Write(Download(manifest.name), std::string(manifest.size, '#'));
    }
    size_t Unread() {
        size_t count = 0;
        for (const auto& manifest : packed.manifests) count += fs::exists(Download(manifest.name));
        return count;
    }
    // The number of unread manifests after each frame until the request is done (and in `keptParser` whether
    // the readers kept their parser after that frame).
    std::vector<size_t> UnreadPerFrame(const std::shared_ptr<InitializeRequest>& request) {
        std::vector<size_t> counts;
        for (int frame = 0; frame < 100000 && !request->isDone(); ++frame) {
            player().Step();
            engine::WebRequest::WaitForActivity(0.001);  // the files are read on the network thread
            counts.push_back(Unread());
            keptParser.push_back(FormatReaderScope::Active());
        }
        return counts;
    }
    std::vector<bool> keptParser;
};

TEST_F(ManifestSliceTest, AllManifestsLoadInOneUpdateWhileTimeRemains) {
    auto request = Assets::InitializeAsync();
    auto counts = UnreadPerFrame(request);
    ASSERT_EQ(request->result, Result::Success);
    ASSERT_GE(counts.size(), 2u);
    EXPECT_EQ(counts[counts.size() - 2], kBuilds);
    EXPECT_EQ(counts.back(), 0u);
}

TEST_F(ManifestSliceTest, ASlowFrameLoadsOneManifestPerUpdate) {
    std::make_shared<slow::SlowFrame>()->SendRequest();
    auto request = Assets::InitializeAsync();
    auto counts = UnreadPerFrame(request);
    ASSERT_EQ(request->result, Result::Success);
    ASSERT_EQ(Assets::Versions.data.size(), kBuilds);
    for (const auto& version : Assets::Versions.data) EXPECT_TRUE(version->manifest);  // empty, but loaded
    // From the first manifest read on, one more is read in each frame.
    auto first = std::find_if(counts.begin(), counts.end(), [](size_t unread) { return unread < kBuilds; });
    ASSERT_GE(counts.end() - first, static_cast<std::ptrdiff_t>(kBuilds));
    EXPECT_EQ(std::vector<size_t>(first, first + kBuilds), (std::vector<size_t>{5, 4, 3, 2, 1, 0}));
    // One parser serves the reads across the frames and is gone with the update that finds no manifest left.
    const auto firstRead = first - counts.begin();
    EXPECT_EQ(std::vector<bool>(keptParser.begin() + firstRead, keptParser.end()),
              (std::vector<bool>{true, true, true, true, true, true, false}));
    EXPECT_FALSE(FormatReaderScope::Active());
}

TEST_F(ManifestSliceTest, ACancelBetweenManifestReadsFreesTheParser) {
    std::make_shared<slow::SlowFrame>()->SendRequest();
    auto request = Assets::InitializeAsync();
    ASSERT_TRUE(player().RunUntil([&] { return Unread() < kBuilds; }));
    ASSERT_TRUE(FormatReaderScope::Active());
    request->Cancel();
    player().Step();  // the queue completes the cancelled request
    EXPECT_EQ(request->result, Result::Cancelled);
    EXPECT_FALSE(FormatReaderScope::Active());
    EXPECT_GT(Unread(), 0u);
}

class EditorInitializeTest : public InitializeTest {
protected:
    engine::PlayerOptions Options() override {
        auto options = InitializeTest::Options();
        options.isEditor = true;
        options.platform = engine::RuntimePlatform::LinuxEditor;
        return options;
    }
    void SetUp() override {
        InitializeTest::SetUp();
        previousFolder = fs::current_path();
        fs::current_path(dir.path());
    }
    void TearDown() override {
        fs::current_path(previousFolder);
        InitializeTest::TearDown();
    }
    fs::path previousFolder;
};

TEST_F(EditorInitializeTest, OfflineReadsTheSetOfTheLastContentBuild) {
    Assets::OfflineMode = true;
    const std::string platform(PlatformName(Assets::Platform()));
    // The bundles of the project's content build, and its version set kept apart (a newer one, to tell them apart).
    auto built = Set(kBuildIn).WritePacked(dir / "built");
    fs::create_directories(dir / "Bundles");
    fs::copy(built.folder, dir / "Bundles" / platform, fs::copy_options::recursive);
    fs::remove(dir / "Bundles" / platform / "playerassets.json");
    Set(30).WritePacked(dir / "newer");
    fs::create_directories(dir / "BundlesCache" / platform);
    fs::copy_file(dir / "newer" / "Bundles" / "versions.json", dir / "BundlesCache" / platform / "versions.json");

    auto request = Run();
    ASSERT_EQ(request->result, Result::Success) << request->error.value_or("");
    EXPECT_EQ(Assets::PlayerDataPath(), (dir / "Bundles" / platform).string());
    EXPECT_EQ(Assets::Versions.timestamp, 30);
    EXPECT_TRUE(Assets::PlayerAssets.data.empty());
    const ManifestAsset* asset = nullptr;
    EXPECT_TRUE(Assets::Versions.TryGetAsset("Assets/UI/Main.prefab", asset));
    EXPECT_TRUE(log->Contains("Offline Mode: True"));
}

}  // namespace
