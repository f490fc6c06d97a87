#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/io/Files.h"
#include "stashel/core/Utility.h"
#include "stashel/versions/PlayerAssets.h"
#include "stashel/versions/UpdateInfo.h"
#include "stashel/versions/Versions.h"
#include "support/PlayerTest.h"

using namespace stashel;
namespace fs = std::filesystem;

namespace {

class VersionsTest : public support::PlayerTest {
protected:
    std::string File(const std::string& name) { return (dir / "data" / name).string(); }
    std::vector<std::string> Errors() { return log->messages(engine::LogType::Warning); }
};

Versions ReadVersions(const std::string& json) {
    auto versions = Utility::LoadFromJson<Versions>(json);
    EXPECT_TRUE(versions) << json;
    return versions ? *versions : Versions{};
}

std::shared_ptr<Manifest> ReadManifest(const std::string& json) { return *Utility::LoadFromJson<Manifest>(json); }

std::vector<std::string> Builds(const Versions& versions) {
    std::vector<std::string> builds;
    for (const auto& version : versions.data) builds.push_back(version->build);
    return builds;
}

TEST_F(VersionsTest, ReadsTheSetAndItsTable) {
    auto v = ReadVersions(R"({"timestamp": 1700000000123, "versionCode": "1.2", "encryption": true,
        "preloadAssetPacks": ["a", "b"], "extra": 1,
        "data": [{"build": "B", "file": "b.json", "size": 8589934592, "hash": "hh", "ver": 3}, {"build": "C"}]})");
    EXPECT_EQ(v.timestamp, 1700000000123);
    EXPECT_EQ(v.versionCode, "1.2");
    EXPECT_TRUE(v.encryption);
    EXPECT_EQ(v.preloadAssetPacks, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(v.data.size(), 2u);
    EXPECT_EQ(v.data[0]->size, 8589934592ull);
    EXPECT_EQ(v.data[0]->ver, 3);
    std::shared_ptr<Version> entry;
    ASSERT_TRUE(v.TryGetVersion("B", entry));
    EXPECT_EQ(entry, v.data[0]);
    EXPECT_FALSE(v.TryGetVersion("X", entry));
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(v.ToString(), "1700000000123");
    EXPECT_EQ(v.GetFilename(), "versions_v1700000000123.json");

    auto missing = v.Get("X");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->build.empty());
    EXPECT_FALSE(v.TryGetVersion("X", entry));  // Get stores nothing
}

TEST_F(VersionsTest, ARepeatedBuildKeepsItsLastEntryAndSavesOnce) {
    auto v = ReadVersions(R"({"timestamp": 5, "data": [
        {"build": "sonvar_x", "file": "s.json"}, {"build": "Configs", "file": "c1.json"},
        {"build": "BuildInPack", "file": "b.json"}, {"build": "Configs", "file": "c2.json"}]})");
    EXPECT_EQ(v.Get("Configs")->file, "c2.json");
    EXPECT_EQ(v.data.size(), 4u);  // walks of the list still see both until saved

    ASSERT_TRUE(v.Save(File("versions.json")));
    EXPECT_EQ(Builds(v), (std::vector<std::string>{"BuildInPack", "Configs", "sonvar_x"}));
    const std::string text = *engine::ReadFile(File("versions.json"));
    EXPECT_EQ(text.rfind("{\n    \"timestamp\": 5,\n    \"versionCode\": \"\",\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n        {\n            \"build\": \"BuildInPack\",\n            \"file\": \"b.json\""),
              std::string::npos)
        << text;
    EXPECT_FALSE(fs::exists(File("versions.json.tmp")));

    auto again = Utility::LoadFromFile<Versions>(File("versions.json"));
    EXPECT_EQ(Builds(again), (std::vector<std::string>{"BuildInPack", "Configs", "sonvar_x"}));
    EXPECT_EQ(again.Get("Configs")->file, "c2.json");
    EXPECT_EQ(again.timestamp, 5);
}

TEST_F(VersionsTest, SetRenewsTheTimestampAndReachesTheListOnSave) {
    auto v = ReadVersions(R"({"timestamp": 5, "data": [{"build": "A", "file": "a1"}]})");
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    v.Set(Version{"Z", "z.json", 1, "h", 0, nullptr});
    v.Set(Version{"A", "a2", 2, "h", 0, nullptr});
    EXPECT_GE(v.timestamp, before);
    EXPECT_EQ(v.Get("A")->file, "a2");
    EXPECT_EQ(Builds(v), std::vector<std::string>{"A"});
    EXPECT_EQ(v.data[0]->file, "a1");
    ASSERT_TRUE(v.Save(File("v.json")));
    EXPECT_EQ(Builds(v), (std::vector<std::string>{"A", "Z"}));
    EXPECT_EQ(v.data[0]->file, "a2");
}

TEST_F(VersionsTest, SaveThatCannotWriteKeepsTheOldFile) {
    std::ofstream(File("blocker")) << "a file where a folder should be";
    Versions v;
    EXPECT_FALSE(v.Save(File("blocker/versions.json")));
    EXPECT_EQ(Errors().size(), 1u);

    ASSERT_TRUE(v.Save(File("versions.json")));
    fs::create_directory(File("versions.json.tmp"));  // the temporary file cannot be made
    v.timestamp = 9;
    EXPECT_FALSE(v.Save(File("versions.json")));
    EXPECT_EQ(Utility::LoadFromFile<Versions>(File("versions.json")).timestamp, 0);
}

TEST_F(VersionsTest, BrokenVersionFilesGiveAnEmptySet) {
    for (const char* text : {"{", R"({"timestamp": "soon"})", R"({"data": [{"build": 1}]})", R"({"data": {}})",
                             R"({"timestamp": 1.5})"}) {
        log->Clear();
        std::ofstream(File("versions.json"), std::ios::binary) << text;
        auto v = Utility::LoadFromFile<Versions>(File("versions.json"));
        EXPECT_EQ(v.timestamp, 0) << text;
        EXPECT_TRUE(v.data.empty()) << text;
        EXPECT_FALSE(fs::exists(File("versions.json"))) << text;
        EXPECT_EQ(Errors().size(), 1u) << text;
    }
}

// Every entry names a manifest that is read and held whole: a set may list only so many.
TEST_F(VersionsTest, ASetListsAtMostSoManyEntries) {
    auto set = [](std::size_t entries) {
        std::string text = R"({"timestamp": 5, "data": [)";
        for (std::size_t i = 0; i < entries; ++i)
            text += std::string(i ? "," : "") + R"({"build": "B)" + std::to_string(i) + R"(", "file": "m.json"})";
        return text + "]}";
    };
    auto most = Utility::LoadFromJson<Versions>(set(Versions::kMaxEntries));
    ASSERT_TRUE(most);
    EXPECT_EQ(most->data.size(), Versions::kMaxEntries);
    EXPECT_FALSE(Utility::LoadFromJson<Versions>(set(Versions::kMaxEntries + 1)));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("more than 256 entries"), std::string::npos) << Errors()[0];
}

TEST_F(VersionsTest, LookupsWalkTheManifestsInListOrder) {
    auto v = ReadVersions(R"({"data": [{"build": "One"}, {"build": "Two"}, {"build": "Three"}]})");
    v.data[0]->manifest = ReadManifest(R"({"build": "One", "dirs": ["Assets/UI"], "bundles": [{"name": "b1"}],
        "assets": [{"name": "shared.png", "dir": 0, "id": 0}, {"name": "main.prefab", "dir": 0, "id": 1}],
        "packs": [{"name": "lvl", "file": "l1.assets"}]})");
    v.data[1]->manifest = ReadManifest(R"({"build": "Two", "dirs": ["Assets/UI/Icons", "Assets/Sfx"],
        "bundles": [{"name": "b2"}],
        "assets": [{"name": "shared.png", "dir": 0, "id": 0}, {"name": "boom.wav", "dir": 1, "id": 1}],
        "packs": [{"name": "lvl", "file": "l2.assets"}, {"name": "lvl", "file": "l3.assets"}]})");
    // "Three" has no manifest loaded: lookups pass it by.

    const ManifestAsset* asset = nullptr;
    ASSERT_TRUE(v.TryGetAsset("main", asset));
    EXPECT_EQ(asset->manifest, v.data[0]->manifest.get());
    ASSERT_TRUE(v.TryGetScene("Assets/Sfx/boom.wav", asset));
    EXPECT_EQ(asset->manifest, v.data[1]->manifest.get());
    EXPECT_FALSE(v.TryGetAsset("nothing", asset));
    EXPECT_EQ(asset, nullptr);

    // A directory is answered by the first manifest that knows it, subdirectories of other manifests aside.
    std::vector<const ManifestAsset*> assets;
    ASSERT_TRUE(v.TryGetAssets("Assets/UI", assets));
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_EQ(assets[0]->path, "Assets/UI/shared.png");
    ASSERT_TRUE(v.TryGetAssets("Assets/UI/Icons", assets));
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0]->manifest, v.data[1]->manifest.get());
    ASSERT_TRUE(v.TryGetAssets("Assets/Sfx/boom.wav", assets));
    EXPECT_EQ(assets.size(), 1u);
    EXPECT_FALSE(v.TryGetAssets("Assets/None", assets));
    EXPECT_TRUE(assets.empty());

    std::vector<const AssetPack*> packs;
    ASSERT_TRUE(v.TryGetAssetPacks("lvl", packs));
    ASSERT_EQ(packs.size(), 3u);
    EXPECT_EQ(packs[0]->file, "l1.assets");
    EXPECT_EQ(packs[2]->file, "l3.assets");
    EXPECT_FALSE(v.TryGetAssetPacks("other", packs));
}

TEST_F(VersionsTest, PlayerAssetsLookUpByKeyAndSurviveCopies) {
    auto list = *Utility::LoadFromJson<PlayerAssets>(
        R"({"data": [{"key": "a_1.bundle", "offset": 33}, {"key": "b_2"}, {"key": "a_1.bundle", "offset": 7}]})");
    PlayerAssets copy = list;
    list = PlayerAssets{};
    const PlayerAsset* entry = nullptr;
    ASSERT_TRUE(copy.TryGetValue("a_1.bundle", entry));
    EXPECT_EQ(entry->offset, 7u);  // a later entry wins
    EXPECT_TRUE(copy.Contains("b_2"));
    EXPECT_FALSE(copy.Contains("c"));
    EXPECT_FALSE(copy.TryGetValue("c", entry));
    EXPECT_EQ(PlayerAssets::Filename, "playerassets.json");
    auto written = *Utility::LoadFromJson<PlayerAssets>(copy.ToJson());
    EXPECT_EQ(written.data.size(), 3u);

    EXPECT_FALSE(Utility::LoadFromJson<PlayerAssets>(R"({"data": [{"key": 1}]})"));
}

TEST(UpdateInfoRecords, DefaultsAndFileNames) {
    EXPECT_EQ(UpdateInfo::Filename, "updateinfo.json");
    EXPECT_EQ(UpdateInfoConfig::Filename, "updateinfoconfig.json");
    EXPECT_EQ(UpdateInfoConfig{}.file, "updateinfo.json");
    auto info = engine::ParseRecord<UpdateInfo>(R"({"versionsInfo": {"quality": 2, "size": 5}, "downloadURL": "u"})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->versionsInfo.quality, 2);
    EXPECT_EQ(info->versionsInfo.size, 5u);
}

}  // namespace
