// Working out what a version set still lacks: whole packs or single bundles, assets with their dependencies,
// folders, shared bundles, build-in and present files, files kept under their plain names, and the download of
// exactly what is missing.
#include <algorithm>
#include <filesystem>

#include "ContentFixture.h"
#include "stashel/download/DownloadContentRequestBatch.h"
#include "stashel/versions/GetDownloadSizeRequest.h"

using namespace stashel;
using namespace versionstest;
using Result = Request::Result;
namespace fs = std::filesystem;

namespace {

// "BuildInPack" holds the packed pack "BuildInPack" (two bundles), the unpacked pack "Loose", a template with a
// dependency shared by an icon, a build-in bundle, a raw file and the packed pack "Main", whose name is also the
// short name of the template. "sonvarBanks" keeps its bundles under their plain names.
content::ContentSet SampleSet() {
    content::ContentSet set;
    auto* base = &set.Build("BuildInPack");
    base->Bundle("ui/main.bundle").assets = {"Assets/UI/Main.prefab"};
    base->Bundle("ui/main.bundle").deps = {"shared.bundle"};
    base->Bundle("ui/icons.bundle").assets = {"Assets/UI/Icons/a.png"};
    base->Bundle("ui/icons.bundle").deps = {"shared.bundle"};
    base->Bundle("shared.bundle").assets = {"Assets/Shared/s.png"};
    base->Bundle("builtin.bundle").assets = {"Assets/UI/Base/b.png"};
    base->Bundle("builtin.bundle").buildIn = true;
    base->Bundle("lvl/p1").assets = {"Assets/Lvl/p1.prefab"};
    base->Bundle("lvl/p2").assets = {"Assets/Lvl/p2.prefab"};
    base->Bundle("lvl/l1").assets = {"Assets/Loose/l1.prefab"};
    base->Bundle("lvl/l2").assets = {"Assets/Loose/l2.prefab"};
    base->Bundle("lvl/m").assets = {"Assets/Lvl/m.prefab"};
    base->Bundle("data.bytes").assets = {"Assets/Raw/data.bytes"};
    base->Bundle("data.bytes").raw = true;
    base->Pack("BuildInPack").bundles = {"lvl/p1", "lvl/p2"};
    base->Pack("Loose").bundles = {"lvl/l1", "lvl/l2"};
    base->Pack("Loose").packed = false;
    base->Pack("Main").bundles = {"lvl/m"};
    auto* banks = &set.Build("sonvarBanks");
    banks->Bundle("banks/a.bank").assets = {"sonvar/a.bank"};
    banks->Bundle("banks/b.bank").assets = {"sonvar/b.bank"};
    banks->Bundle("banks/b.bank").size = 300;
    return set;
}

class GetDownloadSizeRequestTest : public ContentFixture {
protected:
    void SetUp() override {
        ContentFixture::SetUp();
        published = Publish(SampleSet());
        SampleSet().WritePacked(dir / "packed");
        Assets::PlayerAssets = Utility::LoadFromFile<PlayerAssets>((dir / "packed" / "Bundles" / "playerassets.json").string());
        versions = Utility::LoadFromFile<Versions>((site() / "versions.json").string());
        for (const auto& entry : versions.data) entry->manifest = Utility::LoadFromFile<Manifest>((site() / entry->file).string());
    }

    // A bundle by its plain name, or a pack as "pack:Name".
    const content::FileInfo& File(const std::string& key) {
        return key.rfind("pack:", 0) == 0 ? published.packs.at(key.substr(5)) : published.Bundle(key);
    }
    std::shared_ptr<GetDownloadSizeRequest> Size(std::vector<std::string> paths) {
        auto request = Assets::GetDownloadSizeAsync(versions, std::move(paths));
        EXPECT_TRUE(Run(*request));
        EXPECT_EQ(request->result, Result::Success);
        return request;
    }

    content::Published published;
    Versions versions;
};

struct Expected {
    std::string file;  // a bundle's plain name or "pack:Name"
    bool present;
};

struct SizeCase {
    const char* name;
    std::vector<std::string> paths;
    std::vector<std::string> present;  // placed in the download folder first
    std::vector<Expected> contents;    // in the order considered
    bool twoSets = false;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class SizeCaseTest : public GetDownloadSizeRequestTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeCaseTest, ContentsAndSizes) {
    const SizeCase& c = GetParam();
    for (const auto& key : c.present) Place(File(key).name);
    auto request = c.twoSets ? Assets::GetDownloadSizeAsync(std::vector<Versions>{versions, versions}, c.paths)
                             : Assets::GetDownloadSizeAsync(versions, c.paths);
    ASSERT_TRUE(Run(*request));
    EXPECT_EQ(request->result, Result::Success);
    EXPECT_EQ(request->progress, 1.0f);

    std::uint64_t missing = 0, present = 0;
    ASSERT_EQ(request->_contents.size(), c.contents.size());
    for (size_t i = 0; i < c.contents.size(); ++i) {
        const auto& content = *request->_contents[i];
        const content::FileInfo& file = File(c.contents[i].file);
        EXPECT_EQ(content.url, Address(file.name)) << i;
        EXPECT_EQ(content.savePath, Local(file.name).string()) << i;
        EXPECT_EQ(content.hash, file.hash) << i;
        EXPECT_EQ(content.size, file.size) << i;
        EXPECT_EQ(content.status, c.contents[i].present ? DownloadContent::Status::Downloaded
                                                        : DownloadContent::Status::Default)
            << c.contents[i].file;
        const bool pack = c.contents[i].file.rfind("pack:", 0) == 0;
        EXPECT_EQ(content.assets, pack ? 2 - (c.contents[i].file == "pack:Main") : 1) << i;
        (c.contents[i].present ? present : missing) += file.size;
    }
    EXPECT_EQ(request->downloadSize, missing);
    EXPECT_EQ(request->downloadedSize, present);
}

const std::vector<Expected> kEverything = {
    {"ui/main.bundle", true}, {"ui/icons.bundle", false}, {"shared.bundle", false}, {"builtin.bundle", true},
    {"lvl/p1", false},        {"lvl/p2", false},          {"lvl/l1", false},        {"lvl/l2", false},
    {"lvl/m", false},         {"data.bytes", false},      {"banks/a.bank", false},  {"banks/b.bank", false},
};
const std::vector<Expected> kUIFolder = {
    {"ui/main.bundle", false}, {"shared.bundle", false}, {"ui/icons.bundle", false}, {"builtin.bundle", true}};

INSTANTIATE_TEST_SUITE_P(
    Cases, SizeCaseTest,
    ::testing::Values(
        // Packs are never fetched whole when everything is asked for.
        SizeCase{"EverythingBundleByBundle", {}, {"ui/main.bundle"}, kEverything},
        SizeCase{"PackedPackNothingPresent", {"BuildInPack"}, {}, {{"pack:BuildInPack", false}}},
        SizeCase{"PackedPackFilePresent", {"BuildInPack"}, {"pack:BuildInPack"}, {{"pack:BuildInPack", true}}},
        SizeCase{"PackedPackWithABundlePresent", {"BuildInPack"}, {"lvl/p1"}, {{"lvl/p1", true}, {"lvl/p2", false}}},
        SizeCase{"UnpackedPack", {"Loose"}, {}, {{"lvl/l1", false}, {"lvl/l2", false}}},
        SizeCase{"AssetWithItsDependency", {"Assets/UI/Main.prefab"}, {}, {{"ui/main.bundle", false}, {"shared.bundle", false}}},
        SizeCase{"FolderWithASharedDependencyOnce", {"Assets/UI"}, {}, kUIFolder},
        SizeCase{"PackNameWinsOverAnAssetName", {"Main"}, {}, {{"pack:Main", false}}},
        SizeCase{"SameBundlesThroughSeveralPathsAndSets",
                 {"Assets/UI/Main.prefab", "Assets/Shared/s.png", "Assets/UI", "Nothing/Here"},
                 {},
                 kUIFolder,
                 true},
        SizeCase{"WhatTheUpdateAsksFor",
                 {"BuildInPack", "sonvar"},
                 {"banks/a.bank"},
                 {{"pack:BuildInPack", false}, {"banks/a.bank", true}, {"banks/b.bank", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Stale files under plain names stay where they are while the sizes are worked out (a set that still uses them keeps
// them); none of their bytes count as present, and their transfers fetch them whole, never appending to them.
TEST_F(GetDownloadSizeRequestTest, StalePlainNamedFilesStayUntilTheirTransfersFetchThemWhole) {
    const auto& bankA = published.Bundle("banks/a.bank");
    const auto& bankB = published.Bundle("banks/b.bank");
    const auto& raw = published.Bundle("data.bytes");
    const auto& main = published.Bundle("ui/main.bundle");
    ASSERT_EQ(bankA.name, "banks/a.bank");  // plain names
    ASSERT_EQ(raw.name, "data.bytes");
    WriteLocal(bankB.name, "an older, shorter bank");
    WriteLocal(raw.name, "old raw");
    Place(bankA.name);                                                  // present: kept
    WriteLocal(main.name, ReadServed(main.name).substr(0, main.size / 2));  // a partial named by its hash: kept

    auto request = Size({"sonvar", "Assets/Raw/data.bytes", "Assets/UI/Main.prefab"});
    EXPECT_EQ(ReadLocal(bankB.name), "an older, shorter bank");
    EXPECT_EQ(ReadLocal(raw.name), "old raw");
    EXPECT_TRUE(LocalExists(bankA.name));
    EXPECT_TRUE(LocalExists(main.name));
    const auto& shared = published.Bundle("shared.bundle");
    EXPECT_EQ(request->downloadSize, bankB.size + raw.size + main.size + shared.size);
    EXPECT_EQ(request->downloadedSize, bankA.size);

    auto batch = request->DownloadAsync();
    ASSERT_TRUE(Run(*batch));
    ASSERT_EQ(batch->result, DownloadRequest::Result::Success) << batch->error();
    for (const auto* file : {&bankA, &bankB, &raw, &main, &shared})
        EXPECT_EQ(ReadLocal(file->name), ReadServed(file->name)) << file->name;
    EXPECT_EQ(GetRanges(bankB.name), std::vector<std::string>{""});
    EXPECT_EQ(GetRanges(raw.name), std::vector<std::string>{""});
    EXPECT_EQ(GetRanges(bankA.name), std::vector<std::string>{});
    EXPECT_EQ(GetRanges(main.name), std::vector<std::string>{"bytes=" + std::to_string(main.size / 2) + "-"});
}

// A bank kept under its plain name is fetched for a first set; a new set changes its bytes, with or without its size.
// The new set counts it as missing, whole, and its download replaces it. Until then the first set, which may still
// be the one in use, keeps its bank as it is; afterwards that set counts it as not downloaded, never as its own.
TEST_F(GetDownloadSizeRequestTest, APlainNamedFileOfANewSetIsVerifiedAgainstItsNewHash) {
    auto first = Size({"sonvar"});
    auto batch = first->DownloadAsync();
    ASSERT_TRUE(Run(*batch));
    ASSERT_EQ(batch->result, DownloadRequest::Result::Success) << batch->error();
    const Versions firstSet = versions;
    auto firstBank = [&]() -> const ManifestBundle& {
        const ManifestAsset* asset = nullptr;
        EXPECT_TRUE(firstSet.TryGetAsset("sonvar/b.bank", asset));
        return *asset->mainBundle();
    };
    ASSERT_TRUE(Assets::IsDownloaded(firstBank()));

    for (std::uint64_t size : {300u, 400u}) {  // the same size, then another one
        SCOPED_TRACE(size);
        auto newer = SampleSet();
        newer.Build("sonvarBanks").Bundle("banks/b.bank").revision = static_cast<std::int32_t>(size);
        newer.Build("sonvarBanks").Bundle("banks/b.bank").size = size;
        published = Publish(newer);
        versions = Utility::LoadFromFile<Versions>((site() / "versions.json").string());
        for (const auto& entry : versions.data)
            entry->manifest = Utility::LoadFromFile<Manifest>((site() / entry->file).string());
        const auto& bankB = published.Bundle("banks/b.bank");

        const std::string before = ReadLocal(bankB.name);
        auto second = Size({"sonvar"});
        EXPECT_EQ(second->downloadSize, bankB.size);
        EXPECT_EQ(ReadLocal(bankB.name), before);  // still the file of the set in use
        auto content = std::find_if(second->_contents.begin(), second->_contents.end(),
                                    [&](const auto& c) { return c->url == Address(bankB.name); });
        ASSERT_NE(content, second->_contents.end());
        EXPECT_EQ((*content)->hash, bankB.hash);
        EXPECT_EQ((*content)->size, bankB.size);
        auto again = second->DownloadAsync();
        ASSERT_TRUE(Run(*again));
        ASSERT_EQ(again->result, DownloadRequest::Result::Success) << again->error();
        EXPECT_EQ(ReadLocal(bankB.name), ReadServed(bankB.name));
        EXPECT_EQ(GetRanges(bankB.name).back(), "");  // fetched whole
        player().Step();  // the transfer is completed
        EXPECT_FALSE(Assets::IsDownloaded(firstBank()));
        EXPECT_EQ(Size({"sonvar"})->downloadSize, 0u);
    }
}

TEST_F(GetDownloadSizeRequestTest, DownloadAsyncFetchesExactlyWhatIsMissing) {
    Place(published.Bundle("banks/a.bank").name);
    auto first = Size({"BuildInPack", "sonvar"});
    auto batch = first->DownloadAsync();
    ASSERT_TRUE(Run(*batch));
    ASSERT_EQ(batch->result, DownloadRequest::Result::Success) << batch->error();
    EXPECT_EQ(batch->contents.size(), 2u);
    EXPECT_EQ(server->Count("GET", ServedPath(published.Bundle("banks/a.bank").name)), 0u);
    EXPECT_EQ(ReadLocal(published.packs.at("BuildInPack").name), ReadServed(published.packs.at("BuildInPack").name));

    // Nothing left: the contents are all present, and the download is an empty batch that succeeds.
    server->ClearLog();
    auto second = Size({"BuildInPack", "sonvar"});
    EXPECT_EQ(second->downloadSize, 0u);
    EXPECT_EQ(second->_contents.size(), 3u);
    auto empty = second->DownloadAsync();
    EXPECT_NE(empty, second->DownloadAsync());  // each call makes its own batch
    ASSERT_TRUE(Run(*empty));
    EXPECT_EQ(empty->result, DownloadRequest::Result::Success);
    EXPECT_TRUE(empty->contents.empty());
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(GetDownloadSizeRequestTest, RemainingSizeNeverWrapsBelowNothing) {
    // A content that recorded more bytes than expected (a longer file measured earlier) still counts as missing
    // whole, never as a huge remainder.
    const auto& shared = published.Bundle("shared.bundle");
    auto content = DownloadContent::Get(Address(shared.name), Local(shared.name).string(), shared.hash, shared.size,
                                        false);
    content->downloadedBytes = shared.size + 10;
    auto request = Size({"Assets/Shared/s.png"});
    EXPECT_EQ(request->downloadSize, shared.size);
}

TEST_F(GetDownloadSizeRequestTest, SizesThatSumPastTheLargestCountNeverLookLikeNothingToDownload) {
    // Two missing banks listed at 2^63 bytes each: a wrapping sum would be 0, and the update would skip them.
    for (auto& bundle : versions.Get("sonvarBanks")->manifest->bundles) bundle.size = std::uint64_t{1} << 63;
    auto request = Size({"sonvar"});
    EXPECT_EQ(request->downloadSize, UINT64_MAX);
    EXPECT_EQ(request->downloadedSize, 0u);
}

TEST_F(GetDownloadSizeRequestTest, ChecksOneItemPerFrameWhenTheSliceIsUsedUp) {
    Scheduler::MaxUpdateTimeSlice = -1;  // every check uses up the slice
    for (const bool packStep : {true, false}) {
        auto request = Assets::GetDownloadSizeAsync(versions, packStep ? std::vector<std::string>{"BuildInPack", "Loose"}
                                                                       : std::vector<std::string>{"Loose"});
        std::vector<float> progress;
        ASSERT_TRUE(player().RunUntil([&] { return progress.push_back(request->progress), request->isDone(); }));
        progress.erase(std::unique(progress.begin(), progress.end()), progress.end());
        progress.pop_back();  // the end
        // One pack, then the two bundles of the unpacked pack, one per frame. Without the pack step half of the
        // checks are never made, so the progress never passes one half before the end.
        const std::vector<float> expected = packStep ? std::vector<float>{0, 0.5f, 0.75f, 0.875f}
                                                     : std::vector<float>{0, 0.25f};
        EXPECT_EQ(progress, expected);
        EXPECT_EQ(request->progress, 1.0f);
        EXPECT_EQ(request->_contents.size(), packStep ? 3u : 2u);
    }
}

TEST_F(GetDownloadSizeRequestTest, SimulationAndOfflineModesCollectNothing) {
    for (bool simulation : {true, false}) {
        Assets::SimulationMode = simulation;
        Assets::OfflineMode = !simulation;
        auto request = Assets::GetDownloadSizeAsync(versions, {});
        player().Step();
        ASSERT_TRUE(request->isDone());
        EXPECT_EQ(request->result, Result::Success);
        EXPECT_TRUE(request->_contents.empty());
        EXPECT_EQ(request->downloadSize, 0u);
    }
}

}  // namespace
