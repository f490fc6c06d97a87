#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/net/NetworkSettings.h"
#include "stashel/core/SafeName.h"
#include "stashel/download/VerifiedFiles.h"
#include "stashel/versions/Assets.h"
#include "support/PlayerTest.h"

using namespace stashel;
namespace fs = std::filesystem;

namespace {

class AssetsTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Assets::OfflineMode = false;
    }
    std::vector<std::string> Errors() { return log->messages(engine::LogType::Warning); }
    fs::path Download(const std::string& name) { return dir / "data" / "Bundles" / name; }
    void Put(const std::string& name, const std::string& bytes) {
        fs::create_directories(Download(name).parent_path());
        std::ofstream(Download(name), std::ios::binary) << bytes;
    }
    static std::string Md5(const std::string& bytes) { return Utility::ComputeHash(Utility::Bytes(bytes)); }

    // One manifest: "ui/main.bundle" (asset Assets/UI/main.prefab) depends on "shared"; "lvl/a" and "lvl/b" are
    // in the packed pack "level", "lvl/c" is listed by the pack but belongs to none.
    void LoadSet() {
        const std::string json = R"({"build": "Base", "dirs": ["Assets/UI", "Assets/Lvl"],
            "assets": [{"name": "main.prefab", "dir": 0, "bundle": 0, "id": 0},
                       {"name": "a.png", "dir": 1, "bundle": 2, "id": 1}],
            "bundles": [{"name": "ui/main.bundle", "hash": ")" + Md5("main") + R"(", "size": 4, "deps": [1], "pack": -1},
                        {"name": "shared", "hash": ")" + Md5("shared") + R"(", "size": 6, "pack": -1},
                        {"name": "lvl/a", "hash": "ha", "size": 1, "pack": 0},
                        {"name": "lvl/b", "hash": "hb", "size": 1, "pack": 1},
                        {"name": "lvl/c", "hash": "hc", "size": 1, "pack": -1}],
            "packs": [{"name": "level", "file": "level.assets", "hash": "pp", "size": 3, "packed": true,
                       "assets": [{"id": 2}, {"id": 4}]},
                      {"name": "loose", "file": "loose.assets", "packed": false, "assets": [{"id": 3}]}]})";
        auto versions = *Utility::LoadFromJson<Versions>(R"({"timestamp": 1, "data": [{"build": "Base"}]})");
        versions.data[0]->manifest = *Utility::LoadFromJson<Manifest>(json);
        Assets::Versions = versions;
    }
    const Manifest& manifest() { return *Assets::Versions.data[0]->manifest; }
    const ManifestBundle& bundle(size_t i) { return manifest().bundles[i]; }
};

TEST_F(AssetsTest, SettingsStartFromThePlayer) {
    EXPECT_EQ(Assets::Platform(), Platform::Linux);
    EXPECT_EQ(Assets::PlayerDataPath(), (dir / "packed" / "Bundles").string());
    EXPECT_EQ(Assets::DownloadDataPath(), (dir / "data" / "Bundles").string());
    EXPECT_EQ(Assets::Protocol(), "");
    EXPECT_FALSE(Assets::IsWebGLPlatform());
    EXPECT_EQ(Assets::APIVersion.ToString(), "2022.2.2");
    EXPECT_EQ(Assets::WriteOffset, 33u);
    EXPECT_EQ(Assets::HotUpdateBuild.front(), "UgcAvatarPart");
    EXPECT_EQ(Assets::HotUpdateBuild.back(), "Configs");
    EXPECT_EQ(Assets::Quality, "High");
    EXPECT_TRUE(Assets::FastVerifyMode);
    EXPECT_FALSE(Assets::SimulationMode);
}

TEST_F(AssetsTest, PathsAndAddresses) {
    Assets::DownloadURL = "http://127.0.0.1:1/cdn";
    EXPECT_EQ(Assets::GetDownloadURL("a/b.bundle"), "http://127.0.0.1:1/cdn/a/b.bundle");
    const std::string packed = (dir / "packed" / "Bundles").string();
    EXPECT_EQ(Assets::GetPlayerDataPath("x.json"), packed + "/x.json");
    EXPECT_EQ(Assets::GetTopPlayerDataPath("x.json"), packed + "/x.json");
    EXPECT_EQ(Assets::GetBundlePath("x.json"), packed + "/x.json");
    EXPECT_EQ(Assets::GetPlayerDataURl("x.json"), packed + "/x.json");  // no protocol on Linux
    EXPECT_EQ(Assets::GetTopPlayerDataURl("x.json"), packed + "/x.json");

    EXPECT_EQ(Assets::GetDownloadDataPath("one/two/f.bundle"), Download("one/two/f.bundle").string());
    EXPECT_TRUE(fs::is_directory(Download("one/two")));
    EXPECT_EQ(Assets::GetTemporaryCachePath("t/versions.json"), (dir / "cache" / "t" / "versions.json").string());
    EXPECT_TRUE(fs::is_directory(dir / "cache" / "t"));

    Assets::PlayerDataPath() = "/elsewhere";
    EXPECT_EQ(Assets::GetBundlePath("x"), "/elsewhere/x");
    Assets::Dispose();
    EXPECT_EQ(Assets::PlayerDataPath(), packed);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AssetsTest, NamesThatWouldLeaveTheirFolderOrNotFitAreRefused) {
    const std::string leaving[] = {
        "/etc/passwd", "..", "../x", "a/../../x", "a/..", "./a", "a/./b", "a/.", "a\\b", "..\\x",
        std::string("a\0b", 3),
    };
    // Longer than a file system allows: one component, or the whole path.
    const std::string tooLong[] = {std::string(5000, 'b') + ".bundle", "a/" + std::string(256, 'b'),
                                   [] {
                                       std::string name;
                                       while (name.size() < 4100) name += std::string(200, 'c') + "/";
                                       return name + "x";
                                   }()};
    auto refusedWithOneLineEach = [&](const std::string& name, const std::string& why) {
        log->Clear();
        EXPECT_FALSE(Assets::GetDownloadDataPath(name)) << name;
        EXPECT_FALSE(Assets::GetTemporaryCachePath(name)) << name;
        EXPECT_FALSE(Assets::GetBundlePath(name)) << name;
        EXPECT_FALSE(Assets::GetPlayerDataURl(name)) << name;
        auto errors = Errors();
        ASSERT_EQ(errors.size(), 4u) << name;  // one line per refusal
        EXPECT_EQ(errors[0].rfind("[stashel] <Error> Refused file name ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(why), std::string::npos) << errors[0];
        EXPECT_EQ(errors[0].find('\n'), std::string::npos);
        EXPECT_LT(errors[0].size(), 300u);  // the name is cut short in the line
    };
    for (const std::string& name : leaving) refusedWithOneLineEach(name, "it would leave its folder");
    for (const std::string& name : tooLong) refusedWithOneLineEach(name, "it is longer than a file system allows");

    // An absent name is the empty name: no path, and no line.
    log->Clear();
    EXPECT_FALSE(Assets::GetDownloadDataPath(""));
    EXPECT_FALSE(Assets::GetPlayerDataURl(""));
    EXPECT_TRUE(Errors().empty());

    for (const std::string name : {"a", "a/b/c.bundle", "a..b", ".hidden/x", "x.", "a//b"})
        EXPECT_TRUE(SafeName::IsValid(name)) << name;
    const std::string longest = "a/" + std::string(255, 'b');  // a component as long as allowed
    EXPECT_TRUE(SafeName::IsValid(longest));
    EXPECT_EQ(Assets::GetDownloadDataPath(longest), Download(longest).string());
    EXPECT_EQ(SafeName::Printable(std::string("a\nb\0", 4)), "\"a?b?\"");
    // Nothing was created outside the folders on the way.
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_FALSE(fs::exists(dir / "data" / "x"));
}

TEST_F(AssetsTest, VersionEntriesAndPacksByListedSizeOrHash) {
    const std::string named = "m_" + Md5("abc") + ".json";  // named by its hash: no other version has that name
    Version version{"B", named, 3, Md5("abc"), 0, nullptr};
    EXPECT_FALSE(Assets::IsDownloaded(version));
    Put(named, "xyz");  // right size, other content
    EXPECT_TRUE(Assets::IsDownloaded(version));
    Assets::FastVerifyMode = false;
    EXPECT_FALSE(Assets::IsDownloaded(version));
    Put(named, "abc");
    EXPECT_TRUE(Assets::IsDownloaded(version));
    Put(named, "abcd");  // wrong size: only a matching hash would do
    EXPECT_FALSE(Assets::IsDownloaded(version));
    // A file longer than its listed size and than any transfer writes without one is not read to be hashed.
    const std::string big(2000, 'b');
    Put(named, big);
    Version listedShort{"B", named, 3, Md5(big), 0, nullptr};
    EXPECT_TRUE(Assets::IsDownloaded(listedShort));  // a wrong size, but the hash matches
    const auto bound = engine::NetworkSettings::maxFileBodyBytes;
    engine::NetworkSettings::maxFileBodyBytes = 1000;
    EXPECT_FALSE(Assets::IsDownloaded(listedShort));
    engine::NetworkSettings::maxFileBodyBytes = bound;

    // An entry without a hash counts as downloaded even when its file is missing, and so does a refused name.
    EXPECT_TRUE(Assets::IsDownloaded(Version{"B", "missing.json", 3, "", 0, nullptr}));
    EXPECT_TRUE(Assets::IsDownloaded(Version{"B", "", 0, "", 0, nullptr}));
    EXPECT_FALSE(Assets::IsDownloaded(Version{"B", "../m.json", 3, Md5("abc"), 0, nullptr}));
    // Asking is no change: a file in a folder that is not there leaves it not there.
    EXPECT_FALSE(Assets::IsDownloaded(Version{"B", "sub/m.json", 3, Md5("abc"), 0, nullptr}));
    EXPECT_FALSE(fs::exists(fs::path(Assets::DownloadDataPath()) / "sub"));

    LoadSet();
    const AssetPack& pack = manifest().packs[0];
    EXPECT_FALSE(Assets::IsDownloaded(pack));
    Put("level_pp.assets", "123");
    Assets::FastVerifyMode = true;
    EXPECT_TRUE(Assets::IsDownloaded(pack));
}

// A plain name (a sound bank, a raw file, a manifest listed without its hash) is reused by every version, so the
// listed length counts only when the record of plain-named files confirms the listed hash; a file it does not know
// as whole is hashed once, and what it holds is recorded.
TEST_F(AssetsTest, APlainNamedFileOfTheListedLengthCountsOnlyForTheHashItHolds) {
    using Entry = VerifiedFiles::Entry;
    const std::string listed = "LISTED", other = "OTHER!";  // one length, two versions
    struct Case {
        std::string name;
        std::optional<Entry> recorded;  // the record's entry before the check
        std::string bytes;
        bool downloaded;
        std::optional<Entry> after;  // the record's entry after it
    };
    const Case cases[] = {
        {"unknown, the listed bytes", std::nullopt, listed, true, Entry{Md5(listed), true}},
        {"unknown, another version's bytes", std::nullopt, other, false, Entry{Md5(other), true}},
        // What the record knows as whole is taken as it says, without reading the file.
        {"whole with the listed hash", Entry{Md5(listed), true}, other, true, Entry{Md5(listed), true}},
        {"whole with another hash", Entry{Md5(other), true}, listed, false, Entry{Md5(other), true}},
        // A transfer towards the listed hash began and may not have finished: only the file's hash can tell.
        {"being written, finished", Entry{Md5(listed), false}, listed, true, Entry{Md5(listed), true}},
        {"being written, cut short at the old bytes", Entry{Md5(listed), false}, other, false, Entry{Md5(other), true}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string name = "banks/" + std::to_string(i) + ".bank";
        Put(name, c.bytes);
        if (c.recorded) {
            ASSERT_TRUE(VerifiedFiles::Set(name, *c.recorded));
        }
        EXPECT_EQ(Assets::IsDownloaded(Version{"sonvar", name, listed.size(), Md5(listed), 0, nullptr}), c.downloaded);
        EXPECT_EQ(VerifiedFiles::Find(name), c.after);
    }
    // A name that carries its hash cannot be another version's: its length is enough, and nothing is recorded.
    const std::string named = "banks/b_" + Md5(listed) + ".bank";
    Put(named, other);
    EXPECT_TRUE(Assets::IsDownloaded(Version{"sonvar", named, listed.size(), Md5(listed), 0, nullptr}));
    EXPECT_FALSE(VerifiedFiles::Find(named));
}

TEST_F(AssetsTest, BundlesBuildInDownloadedOrNot) {
    LoadSet();
    const ManifestBundle& main = bundle(0);
    EXPECT_FALSE(Assets::IsDownloaded(main));
    Put("ui/main_" + std::string(main.hash) + ".bundle", "mai");  // short
    EXPECT_FALSE(Assets::IsDownloaded(main));
    Put("ui/main_" + std::string(main.hash) + ".bundle", "MAIN");
    EXPECT_TRUE(Assets::IsDownloaded(main));  // the size is trusted
    Assets::FastVerifyMode = false;
    log->Clear();
    EXPECT_FALSE(Assets::IsDownloaded(main));
    EXPECT_EQ(log->messages(engine::LogType::Log),
              std::vector<std::string>{"IsDownloaded Hash Not Same, file=ui/main.bundle"});
    Put("ui/main_" + std::string(main.hash) + ".bundle", "main");
    EXPECT_TRUE(Assets::IsDownloaded(main));

    // Listed as build-in: present whatever the download folder holds.
    Assets::PlayerAssets = *Utility::LoadFromJson<PlayerAssets>(R"({"data": [{"key": "lvl/a_ha", "offset": 33}]})");
    EXPECT_TRUE(Assets::IsDownloaded(bundle(2)));
    EXPECT_TRUE(Assets::IsPlayerAsset("lvl/a_ha"));
    EXPECT_FALSE(Assets::IsPlayerAsset("lvl/b_hb"));
    const PlayerAsset* entry = nullptr;
    ASSERT_TRUE(Assets::TryGetPlayerAsset("lvl/a_ha", entry));
    EXPECT_EQ(entry->offset, 33u);
    EXPECT_FALSE(Assets::TryGetPlayerAsset("lvl/b_hb", entry));

    Assets::OfflineMode = true;  // everything counts as build-in
    EXPECT_TRUE(Assets::IsPlayerAsset("anything"));
    EXPECT_TRUE(Assets::IsDownloaded(bundle(4)));
    EXPECT_FALSE(Assets::TryGetPlayerAsset("anything", entry));
}

TEST_F(AssetsTest, AnAssetNeedsItsBundleAndDirectDependencies) {
    LoadSet();
    EXPECT_TRUE(Assets::IsDownloaded("Assets/UI/unlisted.png"));
    EXPECT_TRUE(Assets::Contains("Assets/UI/main.prefab"));
    EXPECT_TRUE(Assets::Contains("main"));
    EXPECT_FALSE(Assets::Contains("Assets/UI/unlisted.png"));

    EXPECT_FALSE(Assets::IsDownloaded("main"));
    Put(std::string(bundle(0).nameWithAppendHash), "main");
    EXPECT_FALSE(Assets::IsDownloaded("Assets/UI/main.prefab"));
    Put(std::string(bundle(1).nameWithAppendHash), "shared");
    EXPECT_TRUE(Assets::IsDownloaded("Assets/UI/main.prefab"));
}

TEST_F(AssetsTest, APackedPackThatListsTheBundle) {
    LoadSet();
    const AssetPack* pack = nullptr;
    EXPECT_TRUE(Assets::TryGetAssetPack(bundle(2), pack));  // in "level", which is packed
    EXPECT_EQ(pack, &manifest().packs[0]);
    EXPECT_FALSE(Assets::TryGetAssetPack(bundle(3), pack));  // in "loose", which is not packed
    EXPECT_EQ(pack, &manifest().packs[1]);
    EXPECT_FALSE(Assets::TryGetAssetPack(bundle(4), pack));  // listed by "level" but in no pack
    EXPECT_EQ(pack, nullptr);
    EXPECT_FALSE(Assets::TryGetAssetPack(bundle(0), pack));
}

TEST_F(AssetsTest, HostileBundleNamesCountAsMissing) {
    auto versions = *Utility::LoadFromJson<Versions>(R"({"data": [{"build": "Evil"}]})");
    versions.data[0]->manifest = *Utility::LoadFromJson<Manifest>(
        R"({"build": "sonvar_evil", "dirs": ["D"], "assets": [{"name": "x", "dir": 0, "bundle": 0}],
            "bundles": [{"name": "../../escape", "size": 0, "pack": -1}]})");
    Assets::Versions = versions;
    log->Clear();
    EXPECT_FALSE(Assets::IsDownloaded(versions.data[0]->manifest->bundles[0]));
    EXPECT_FALSE(Assets::IsDownloaded("D/x"));
    EXPECT_EQ(Errors().size(), 2u);
    EXPECT_FALSE(fs::exists(dir / "escape"));
}

TEST_F(AssetsTest, HotUpdateSwapsTheBuildsBothSetsHave) {
    auto current = *Utility::LoadFromJson<Versions>(R"({"data": [
        {"build": "PGCRes", "file": "old-pgc", "ver": 1}, {"build": "Configs", "file": "old-cfg", "ver": 1},
        {"build": "BuildInPack", "file": "old-bip", "ver": 1}]})");
    auto next = *Utility::LoadFromJson<Versions>(R"({"data": [
        {"build": "Configs", "file": "new-cfg", "size": 9, "hash": "h", "ver": 2},
        {"build": "BuildInPack", "file": "new-bip", "ver": 2}, {"build": "Languages", "file": "new-lang"}]})");
    next.data[0]->manifest = std::make_shared<Manifest>();
    Assets::Versions = current;
    Assets::HotUpdateVersions(next);
    EXPECT_EQ(Assets::Versions.Get("PGCRes")->file, "old-pgc");
    auto configs = Assets::Versions.Get("Configs");
    EXPECT_EQ(configs->file, "new-cfg");
    EXPECT_EQ(configs->size, 9u);
    EXPECT_EQ(configs->hash, "h");
    EXPECT_EQ(configs->ver, 2);
    EXPECT_EQ(configs->build, "Configs");
    EXPECT_EQ(configs->manifest, next.data[0]->manifest);
    EXPECT_EQ(Assets::Versions.data[1]->file, "new-cfg");  // swapped in place: the list sees it too
    EXPECT_EQ(Assets::Versions.Get("BuildInPack")->file, "old-bip");  // not a hot-update build
    std::shared_ptr<Version> none;
    EXPECT_FALSE(Assets::Versions.TryGetVersion("Languages", none));
}

}  // namespace
