// Raw-file loads: which local file is taken (and what is fetched otherwise), one transfer for two loads, the failure
// texts of a transfer, and a failed load that is recycled and loaded again continuing its partial file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/Application.h"
#include "engine/io/Files.h"
#include "engine/scene/GameObject.h"
#include "stashel/core/Recycler.h"
#include "stashel/core/Scheduler.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/download/Downloader.h"
#include "stashel/download/VerifiedFiles.h"
#include "stashel/load/RawAsset.h"
#include "stashel/versions/Assets.h"
#include "support/ContentServer.h"
#include "support/PlayerTest.h"
#include "tools/content/ContentSet.h"

using namespace stashel;
namespace fs = std::filesystem;
using Result = Request::Result;

namespace {

constexpr uint64_t kSize = 3000;

// A build "Base" with one raw bundle per asset "Assets/Video/<name>.mp4" (the bundle "video/<name>.mp4"), published
// on a loopback server; the set is the current one. The test runs in its folder as the working folder.
class RawAssetRequestTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        previousFolder = fs::current_path();
        fs::current_path(dir.path());
        Assets::OfflineMode = false;
        Assets::DownloadDataPath() = engine::Application::persistentDataPath() + "/Bundles";
        fs::create_directories(dir / "site" / "cdn");
        server = std::make_unique<support::ContentServer>(dir / "site");
        Assets::DownloadURL = server->url("cdn");
        auto* host = engine::GameObject::Create("Stashel");
        host->AddComponent<Scheduler>();
        host->AddComponent<Downloader>();
        host->AddComponent<Recycler>();
        player().Step();
    }
    void TearDown() override {
        Downloader::CancelAll();
        server.reset();
        PlayerTest::TearDown();
        fs::current_path(previousFolder);
    }
    engine::PlayerOptions Options() override {
        auto options = PlayerTest::Options();
        options.isEditor = editor;
        return options;
    }

    content::BundleSpec& Raw(const std::string& name, bool buildIn = false) {
        auto& bundle = set.Build("Base").Bundle("video/" + name + ".mp4");
        bundle.raw = true;
        bundle.size = kSize;
        bundle.buildIn = buildIn;
        bundle.assets = {"Assets/Video/" + name + ".mp4"};
        return bundle;
    }
    // Publishes the set on the server and in the packed content and makes it the current one.
    void Publish() {
        published = set.WriteServer(dir / "site" / "cdn");
        set.WritePacked(dir / "packed");
        auto compiled = set.Compile();
        auto versions = *Utility::LoadFromJson<Versions>(compiled.versions.bytes);
        for (auto& version : versions.data)
            for (auto& build : compiled.builds)
                if (build.build == version->build) version->manifest = *Utility::LoadFromJson<Manifest>(build.manifest.bytes);
        Assets::Versions = versions;
        Assets::PlayerAssets = *Utility::LoadFromJson<PlayerAssets>(compiled.playerAssets.bytes);
    }
    std::string File(const std::string& name) { return published.Bundle("video/" + name + ".mp4").name; }
    std::string Served(const std::string& name) { return engine::ReadFile(published.PathOf("video/" + name + ".mp4")).value(); }
    fs::path Packed(const std::string& name) { return dir / "packed" / "Bundles" / File(name); }
    fs::path Downloaded(const std::string& name) { return dir / "data" / "Bundles" / File(name); }
    size_t Gets(const std::string& name) { return server->Count("GET", "/cdn/" + File(name)); }
    void Write(const fs::path& file, const std::string& bytes) { ASSERT_TRUE(engine::WriteFileAtomically(file, bytes)); }
    bool Run(const std::shared_ptr<RawAssetRequest>& request) {
        return player().RunUntil([&] { return request->isDone(); }, 30);
    }
    bool Recycled(const std::string& assetPath) {
        return player().RunUntil([&] { return RawAssetRequest::Loaded.count(assetPath) == 0; }, 30);
    }

    bool editor = false;
    fs::path previousFolder;
    content::ContentSet set;
    content::Published published;
    std::unique_ptr<support::ContentServer> server;
};

class RawAssetRequestEditorTest : public RawAssetRequestTest {
protected:
    RawAssetRequestEditorTest() { editor = true; }
};

// Each asset finds its files in another state; the table says which file the load hands out and what it fetched.
TEST_F(RawAssetRequestTest, TakesTheFirstUsableCopyAndDownloadsOtherwise) {
    enum Taken { AssetPath, BuildIn, Download };
    struct Case {
        std::string name;
        bool buildIn;          // listed in the build-in list, and so written into the packed content
        int packedLength;      // -1: as written; else a build-in copy of that length replaces it
        int downloadedLength;  // -1: none; else a downloaded copy of that length
        bool atAssetPath;      // a file at the asset path in the working folder
        Taken taken;
        bool fetchedFromServer;
        Result result;
    };
    const Case cases[] = {
        {"inWorkingFolder", false, -1, -1, true, Download, true, Result::Success},  // not the editor: not used
        {"buildIn", true, -1, -1, false, BuildIn, false, Result::Success},
        {"buildInShort", false, 10, static_cast<int>(kSize), false, Download, false, Result::Success},
        {"downloadedShort", false, 10, 20, false, Download, true, Result::Success},
        {"downloadedLong", false, -1, static_cast<int>(kSize) + 5, false, Download, true, Result::Success},
        // On the build-in list: fetched from the packed content, whose short copy fails the downloader's check.
        {"playerAsset", true, 10, -1, false, Download, false, Result::Failed},
    };
    for (const Case& c : cases) Raw(c.name, c.buildIn);
    Publish();
    for (const Case& c : cases) {
        if (c.packedLength >= 0) Write(Packed(c.name), std::string(c.packedLength, 'p'));
        // A copy no longer than the file is its start (whole, or continued); a longer one is not what the server has.
        if (c.downloadedLength >= 0)
            Write(Downloaded(c.name), c.downloadedLength <= static_cast<int>(kSize)
                                          ? Served(c.name).substr(0, c.downloadedLength)
                                          : std::string(c.downloadedLength, 'd'));
        if (c.atAssetPath) Write(dir / "Assets" / "Video" / (c.name + ".mp4"), "here");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string assetPath = "Assets/Video/" + c.name + ".mp4";
        auto request = RawAsset::LoadAsync(assetPath);
        ASSERT_TRUE(request);
        ASSERT_TRUE(Run(request));
        EXPECT_EQ(request->result, c.result) << request->error.value_or("");
        const std::string expected = c.taken == AssetPath ? assetPath
                                     : c.taken == BuildIn ? Packed(c.name).string()
                                                          : Downloaded(c.name).string();
        EXPECT_EQ(request->path, expected);
        EXPECT_EQ(Gets(c.name), c.fetchedFromServer ? 1u : 0u);
        if (c.fetchedFromServer) {
            EXPECT_EQ(engine::ReadFile(Downloaded(c.name)), Served(c.name));
        }
        if (c.name == "playerAsset") {
            EXPECT_EQ(DownloadContent::Contents().count(Packed(c.name).string()), 1u);  // the packed file's address
            EXPECT_FALSE(fs::exists(Downloaded(c.name)));  // what failed the check is not kept
        }
        request->Release();
    }
}

// A raw file keeps its plain name in every version, so a downloaded copy of the right length may be another
// version's. One that the record of plain-named files does not know is hashed once: the listed bytes are used (and
// recorded, so the next load reads nothing), another version's are fetched anew, whole.
TEST_F(RawAssetRequestTest, ADownloadedCopyOfTheRightLengthIsUsedWhenItIsTheListedOne) {
    struct Case {
        std::string name;
        bool listedBytes;
    };
    for (const Case& c : {Case{"listed", true}, Case{"older", false}}) {
        SCOPED_TRACE(c.name);
        Raw(c.name);
        Publish();
        Write(Downloaded(c.name), c.listedBytes ? Served(c.name) : std::string(kSize, 'x'));
        auto request = RawAsset::Load("Assets/Video/" + c.name + ".mp4");
        ASSERT_TRUE(request);
        EXPECT_EQ(request->isDone(), c.listedBytes);  // a local copy completes within the call
        ASSERT_TRUE(Run(request));
        EXPECT_EQ(request->result, Result::Success) << request->error.value_or("");
        EXPECT_EQ(request->path, Downloaded(c.name).string());
        EXPECT_EQ(engine::ReadFile(Downloaded(c.name)), Served(c.name));
        EXPECT_EQ(Gets(c.name), c.listedBytes ? 0u : 1u);
        for (const auto& sent : server->requests()) EXPECT_EQ(sent.range, "");
        player().Step();
        const std::string hash = published.Bundle("video/" + c.name + ".mp4").hash;
        EXPECT_EQ(VerifiedFiles::Find(File(c.name)), (VerifiedFiles::Entry{hash, true}));
        request->Release();
    }
}

TEST_F(RawAssetRequestEditorTest, TheEditorTakesAPlainRelativeAssetPathOnly) {
    struct Case {
        std::string assetPath;
        bool taken;
    };
    const Case cases[] = {{"Assets/Video/intro.mp4", true},
                          {"Assets/../Video/climb.mp4", false},
                          {(dir / "Elsewhere" / "far.mp4").string(), false}};
    auto& base = set.Build("Base");
    for (const Case& c : cases) {
        auto& bundle = base.Bundle("video/" + fs::path(c.assetPath).filename().string());
        bundle.raw = true;
        bundle.size = kSize;
        bundle.assets = {c.assetPath};
    }
    Publish();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assetPath);
        Write(dir / c.assetPath, "in the project");
        auto request = RawAsset::LoadAsync(c.assetPath);
        ASSERT_TRUE(request);
        ASSERT_TRUE(Run(request));
        EXPECT_EQ(request->result, Result::Success);
        EXPECT_EQ(request->path == c.assetPath, c.taken) << request->path;
        request->Release();
    }
}

TEST_F(RawAssetRequestTest, AnUnlistedPathGivesNoRequest) {
    Raw("intro");
    Publish();
    EXPECT_FALSE(RawAsset::LoadAsync("Assets/Video/missing.mp4"));
    EXPECT_FALSE(RawAsset::Load("Assets/Video/missing.mp4"));
    EXPECT_TRUE(RawAssetRequest::Loaded.empty());
}

// Two loads before the first completes share one request and one transfer; the synchronous form of a file that
// must be fetched comes back in progress.
TEST_F(RawAssetRequestTest, TwoLoadsShareOneRequestAndOneTransfer) {
    Raw("intro");
    Publish();
    auto first = RawAsset::Load("Assets/Video/intro.mp4");
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isDone());
    auto second = RawAsset::LoadAsync("Assets/Video/intro.mp4");
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->refCount(), 2);
    int completions = 0;
    first->AddCompleted([&](Request&) { ++completions; });
    ASSERT_TRUE(Run(first));
    player().Step();  // the queue delivers
    EXPECT_EQ(first->result, Result::Success);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(Gets("intro"), 1u);
    EXPECT_EQ(engine::ReadFile(first->path), Served("intro"));
    first->Release();
    EXPECT_EQ(RawAssetRequest::Loaded.count("Assets/Video/intro.mp4"), 1u);  // one user left
    second->Release();
    EXPECT_TRUE(Recycled("Assets/Video/intro.mp4"));
}

// The transfer's error text decides: a server error fails the load with it, and so does the note of a transfer that
// found nothing to fetch (the address was registered earlier for the 100 bytes that are here, while the manifest
// lists more).
TEST_F(RawAssetRequestTest, TheTransferErrorTextDecidesTheOutcome) {
    Raw("broken");
    Raw("short");
    Publish();
    server->SetScript("/cdn/" + File("broken"), support::Script{.getStatus = 500});
    Write(Downloaded("short"), Served("short").substr(0, 100));
    DownloadContent::Get(Assets::GetDownloadURL(File("short")), Downloaded("short").string(), "", 100, false);
    struct Case {
        std::string name;
        std::string errorPart;
    };
    for (const Case& c : {Case{"broken", "500"}, Case{"short", "Nothing to download."}}) {
        SCOPED_TRACE(c.name);
        auto request = RawAsset::LoadAsync("Assets/Video/" + c.name + ".mp4");
        ASSERT_TRUE(Run(request));
        EXPECT_EQ(request->result, Result::Failed);
        EXPECT_NE(request->error.value_or("").find(c.errorPart), std::string::npos) << request->error.value_or("");
        request->Release();
    }
}

// A transfer cut off mid-body fails the load and keeps what arrived. Loaded again before recycling, the failed
// request comes back as it is; recycled and loaded again, a new request continues the partial file.
TEST_F(RawAssetRequestTest, AFailedLoadRecycledAndLoadedAgainContinuesThePartialFile) {
    Raw("intro");
    Publish();
    server->SetScript("/cdn/" + File("intro"), support::Script{.closeAfter = 1000});
    const std::string assetPath = "Assets/Video/intro.mp4";
    auto failed = RawAsset::LoadAsync(assetPath);
    ASSERT_TRUE(Run(failed));
    EXPECT_EQ(failed->result, Result::Failed);
    const auto kept = engine::FileLength(Downloaded("intro")).value_or(0);
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, kSize);

    auto again = RawAsset::LoadAsync(assetPath);  // not recycled yet: the same failed request
    EXPECT_EQ(again, failed);
    EXPECT_EQ(again->result, Result::Failed);
    failed->Release();
    again->Release();
    ASSERT_TRUE(Recycled(assetPath));

    server->ClearScripts();
    server->ClearLog();
    auto fresh = RawAsset::LoadAsync(assetPath);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(Run(fresh));
    EXPECT_EQ(fresh->result, Result::Success) << fresh->error.value_or("");
    auto gets = server->requests();
    ASSERT_EQ(Gets("intro"), 1u);
    for (const auto& served : gets) {
        if (served.method == "GET") {
            EXPECT_EQ(served.range, "bytes=" + std::to_string(kept) + "-");
        }
    }
    EXPECT_EQ(engine::ReadFile(Downloaded("intro")), Served("intro"));
    fresh->Release();
}

}  // namespace
