#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "stashel/core/Utility.h"
#include "stashel/versions/Manifest.h"
#include "support/PlayerTest.h"

using namespace stashel;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<Manifest> Read(const std::string& json) {
    auto manifest = Utility::LoadFromJson<Manifest>(json);
    EXPECT_TRUE(manifest) << json;
    return manifest ? *manifest : std::make_shared<Manifest>();
}

class ManifestTest : public support::PlayerTest {
protected:
    std::vector<std::string> Errors() { return log->messages(engine::LogType::Warning); }
};

std::vector<std::string> Paths(const Manifest& m, const std::vector<std::int32_t>& ids) {
    std::vector<std::string> paths;
    for (auto id : ids) paths.emplace_back(m.assets[static_cast<size_t>(id)].path);
    return paths;
}

TEST(ManifestNames, BundleFileNamesCarryTheHash) {
    const std::pair<const char*, const char*> cases[] = {
        {"data", "data_h1"},
        {"a.b.c", "a.b_h1.c"},
        {"x.bundle.bundle", "x_h1.bundle"},
        {"end.", "end._h1"},
        {"ui/main.bundle", "ui/main_h1.bundle"},
        {"ui.v2/main", "ui.v2/main_h1"},          // a dot in a folder is no extension
        {"ui.c/main.c", "ui/main_h1.c"},          // every occurrence of the extension goes
    };
    for (auto [name, expected] : cases) EXPECT_EQ(Manifest::BundleFileName(name, "h1", false), expected) << name;
    EXPECT_EQ(Manifest::BundleFileName("a.b.c", "h1", true), "a.b.c");
    EXPECT_EQ(Manifest::PackFileName("level1.assets", "77aa"), "level1_77aa.assets");
}

TEST_F(ManifestTest, ReadsEveryFieldAndDerivesNames) {
    auto m = Read(R"({
        "build": "Base", "changes": [1], "dirs": ["Assets/UI", "Assets/UI/Icons"],
        "assets": [
            {"name": "main.prefab", "bundle": 0, "id": 0, "dir": 0, "auto": false},
            {"name": "a.png", "bundle": 1, "id": 1, "dir": 1}
        ],
        "bundles": [
            {"deps": [1], "hash": "9f0c", "name": "ui/main.bundle", "raw": false, "size": 5000000000, "pack": -1},
            {"hash": "77", "name": "icons", "size": 3, "pack": 0},
            {"hash": "88", "name": "movie.mp4", "raw": true, "size": 3, "pack": -1}
        ],
        "packs": [{"name": "icons", "file": "icons.assets", "desc": "d", "hash": "ab", "size": 10, "packed": true,
                   "assets": [{"id": 1, "size": 3, "offset": 4294967296}]}],
        "unknown": {"ignored": [1, 2]}
    })");
    ASSERT_EQ(m->assets.size(), 2u);
    EXPECT_EQ(m->build, "Base");
    EXPECT_EQ(m->assets[0].path, "Assets/UI/main.prefab");
    EXPECT_EQ(m->assets[0].manifest, m.get());
    EXPECT_EQ(m->assets[0].mainBundle(), &m->bundles[0]);
    EXPECT_EQ(m->bundles[0].size, 5000000000ull);
    EXPECT_EQ(m->bundles[0].nameWithAppendHash, "ui/main_9f0c.bundle");
    EXPECT_EQ(m->bundles[1].nameWithAppendHash, "icons_77");
    EXPECT_EQ(m->bundles[2].nameWithAppendHash, "movie.mp4");  // raw files keep their names
    EXPECT_EQ(m->packs[0].nameWithAppendHash, "icons_ab.assets");
    EXPECT_EQ(m->packs[0].assets[0].offset, 4294967296ull);

    const ManifestAsset* asset = nullptr;
    ASSERT_TRUE(m->TryGetAsset("main", asset));  // short name of a template
    EXPECT_EQ(asset, &m->assets[0]);
    EXPECT_TRUE(m->ContainsAsset("Assets/UI/Icons/a.png"));
    EXPECT_FALSE(m->ContainsAsset("a"));  // only templates and scenes get short names
    EXPECT_EQ(m->GetBundle("Assets/UI/Icons/a.png"), &m->bundles[1]);
    EXPECT_EQ(m->GetBundle("missing"), nullptr);
    auto deps = m->GetDependencies(m->bundles[0]);
    ASSERT_EQ(deps.size(), 1u);
    EXPECT_EQ(deps[0], &m->bundles[1]);
    EXPECT_TRUE(m->GetDependencies(m->bundles[1]).empty());
    EXPECT_EQ(m->GetChanges(), std::vector<std::string_view>{"icons_77"});

    std::vector<const AssetPack*> packs;
    ASSERT_TRUE(m->TryGetAssetPacks("icons", packs));
    EXPECT_EQ(packs, std::vector<const AssetPack*>{&m->packs[0]});
    EXPECT_FALSE(m->TryGetAssetPacks("nope", packs));
    const AssetLocation* location = nullptr;
    EXPECT_TRUE(m->packs[0].Contains("icons"));
    ASSERT_TRUE(m->packs[0].TryGetAsset("icons", location));
    EXPECT_EQ(location->size, 3u);
    EXPECT_FALSE(m->packs[0].TryGetAsset("ui/main.bundle", location));
    EXPECT_EQ(location, nullptr);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ManifestTest, EveryBundleIsAChangeWhenNoneAreListed) {
    auto m = Read(R"({"build": "B", "bundles": [{"name": "a", "hash": "1"}, {"name": "b.x", "hash": "2"}]})");
    EXPECT_EQ(m->GetChanges(), (std::vector<std::string_view>{"a_1", "b_2.x"}));
}

TEST_F(ManifestTest, SonvarBuildsKeepPlainNames) {
    auto m = Read(R"({"build": "sonvar_bank", "bundles": [{"name": "bank.bundle", "hash": "1"}]})");
    EXPECT_EQ(m->bundles[0].nameWithAppendHash, "bank.bundle");
    auto other = Read(R"({"build": "Sonvar", "bundles": [{"name": "bank.bundle", "hash": "1"}]})");
    EXPECT_EQ(other->bundles[0].nameWithAppendHash, "bank_1.bundle");  // the prefix is case-sensitive
}

TEST_F(ManifestTest, ShortNamesGoToTheFirstTemplateOrScene) {
    auto m = Read(R"({"build": "B", "dirs": ["Assets/A", "Assets/B"], "bundles": [{"name": "b"}],
        "assets": [
            {"name": "main.vantor", "dir": 0, "id": 0},
            {"name": "main.vantor", "dir": 1, "id": 1},
            {"name": "menu.vantor", "dir": 1, "id": 2, "auto": true},
            {"name": "menu.prefab.txt", "dir": 1, "id": 3}
        ]})");
    const ManifestAsset* asset = nullptr;
    ASSERT_TRUE(m->TryGetAsset("main", asset));
    EXPECT_EQ(asset->path, "Assets/A/main.vantor");
    ASSERT_TRUE(m->TryGetAsset("Assets/B/main.vantor", asset));
    EXPECT_EQ(asset, &m->assets[1]);
    EXPECT_FALSE(m->TryGetAsset("menu", asset));  // auto: full path only
    EXPECT_TRUE(m->TryGetAsset("Assets/B/menu.vantor", asset));
    EXPECT_FALSE(m->TryGetAsset("menu.prefab", asset));
}

TEST_F(ManifestTest, DirectoryQueriesWithAndWithoutRecursion) {
    auto m = Read(R"({"build": "B", "bundles": [{"name": "b"}],
        "dirs": ["Assets/UI", "Assets/UIKit", "Assets/UI/Icons", "Assets/Deep/Only/Here"],
        "assets": [
            {"name": "a.png", "dir": 0, "id": 0}, {"name": "k.png", "dir": 1, "id": 1},
            {"name": "i.png", "dir": 2, "id": 2}, {"name": "b.png", "dir": 0, "id": 3},
            {"name": "d.png", "dir": 3, "id": 4}
        ]})");
    EXPECT_EQ(Paths(*m, m->GetAssets("Assets/UI", false)),
              (std::vector<std::string>{"Assets/UI/a.png", "Assets/UI/b.png"}));
    EXPECT_EQ(Paths(*m, m->GetAssets("Assets/UI", true)),
              (std::vector<std::string>{"Assets/UI/a.png", "Assets/UI/b.png", "Assets/UI/Icons/i.png"}));
    EXPECT_TRUE(m->GetAssets("Assets/U", true).empty());
    EXPECT_TRUE(m->GetAssets("Nothing", false).empty());
    // Ancestors are directories too, in the order they were first registered.
    EXPECT_TRUE(m->IsDirectory("Assets"));
    EXPECT_TRUE(m->IsDirectory("Assets/Deep/Only"));
    EXPECT_FALSE(m->IsDirectory("Assets/UI/a.png"));
    EXPECT_EQ(Paths(*m, m->GetAssets("Assets/Deep", true)), std::vector<std::string>{"Assets/Deep/Only/Here/d.png"});
    std::vector<std::string_view> order;
    for (const auto& directory : m->directoryWithAssets()) order.push_back(directory.path);
    EXPECT_EQ(order, (std::vector<std::string_view>{"Assets/UI", "Assets", "Assets/UIKit", "Assets/UI/Icons",
                                                    "Assets/Deep/Only/Here", "Assets/Deep/Only", "Assets/Deep"}));
}

TEST_F(ManifestTest, DirectoriesListedAfterTheAssetsOrTwiceHoldTheirAssets) {
    // The second "dirs" adds to the first; its "A" is a second entry for a known directory.
    auto m = Read(R"({"build": "B", "bundles": [{"name": "b", "pack": -1}], "dirs": ["A"],
        "assets": [{"name": "x.png", "dir": 0, "id": 0}, {"name": "y.png", "dir": 1, "id": 1},
                   {"name": "z.png", "dir": 2, "id": 2}, {"name": "w.png", "dir": 1, "id": 3}],
        "dirs": ["A/B", "A"]})");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(m->GetAssets("A", false), (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(m->GetAssets("A/B", false), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(m->GetAssets("A", true), (std::vector<std::int32_t>{0, 2, 1, 3}));
    EXPECT_EQ(m->assets[2].path, "A/z.png");
}

TEST_F(ManifestTest, RecursiveQueriesListDirectoriesInRegistrationOrder) {
    // Registered: A/B/C, A/B, A, A/D, A/B/E; the tree's own order below A would be A, A/B, A/B/C, A/B/E, A/D.
    auto m = Read(R"({"build": "B", "bundles": [{"name": "b", "pack": -1}], "dirs": ["A/B/C", "A/D", "A/B/E", "A"],
        "assets": [{"name": "d.png", "dir": 1, "id": 0}, {"name": "e.png", "dir": 2, "id": 1},
                   {"name": "a.png", "dir": 3, "id": 2}, {"name": "c.png", "dir": 0, "id": 3}]})");
    EXPECT_EQ(Paths(*m, m->GetAssets("A", true)),
              (std::vector<std::string>{"A/B/C/c.png", "A/a.png", "A/D/d.png", "A/B/E/e.png"}));
    EXPECT_EQ(Paths(*m, m->GetAssets("A/B", true)), (std::vector<std::string>{"A/B/C/c.png", "A/B/E/e.png"}));
    EXPECT_EQ(Paths(*m, m->GetAssets("A/D", true)), std::vector<std::string>{"A/D/d.png"});
}

TEST_F(ManifestTest, DeepFoldersCostWhatTheirTextCosts) {
    // One path of 40,000 levels (80 KB): every level is a directory. Registering each level in the lists of all
    // its ancestors, or hashing each ancestor anew, took seconds and gigabytes; the read takes milliseconds.
    constexpr int kLevels = 40000;
    std::string deep = "d";
    for (int i = 1; i < kLevels; ++i) deep += "/d";
    const std::string json = R"({"build": "B", "bundles": [{"name": "b", "pack": -1}], "dirs": [")" + deep +
                             R"(", "d/e"], "assets": [{"name": "leaf.png", "dir": 0, "id": 0},
                             {"name": "top.png", "dir": 1, "id": 1}]})";
    const auto start = std::chrono::steady_clock::now();
    auto m = Read(json);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(3));  // a bound on the read, far above what it takes

    ASSERT_EQ(m->directoryWithAssets().size(), static_cast<size_t>(kLevels + 1));
    EXPECT_EQ(m->directoryWithAssets().front().path, deep);
    EXPECT_EQ(m->directoryWithAssets().back().path, "d/e");
    for (size_t length : {size_t{1}, size_t{3}, deep.size() / 2, deep.size() - 2})
        EXPECT_TRUE(m->IsDirectory(std::string_view(deep).substr(0, length))) << length;
    EXPECT_FALSE(m->IsDirectory(deep + "/d"));
    EXPECT_EQ(Paths(*m, m->GetAssets("d", true)), (std::vector<std::string>{deep + "/leaf.png", "d/e/top.png"}));
    EXPECT_EQ(m->GetAssets(std::string_view(deep).substr(0, 999), true), std::vector<std::int32_t>{0});
    EXPECT_EQ(m->GetAssets("d", false), std::vector<std::int32_t>{});
}

TEST_F(ManifestTest, LongAndRepeatedIndexListsReadWhole) {
    std::string many;
    std::vector<std::int32_t> expected;
    for (int i = 0; i < 40; ++i) {
        many.append(i ? "," : "").append(std::to_string(i % 3));
        expected.push_back(i % 3);
    }
    std::string json = R"({"build": "B", "bundles": [{"name": "a", "deps": [)";
    json.append(many).append(R"(]}, {"name": "b", "deps": [2], "deps": [1, 0]}, {"name": "c", "deps": []}],)");
    json.append(R"("changes": [)").append(many).append("]}");
    auto m = Read(json);
    EXPECT_EQ(m->bundles[0].deps, expected);
    EXPECT_EQ(m->bundles[1].deps, (std::vector<std::int32_t>{2, 1, 0}));  // a repeated key adds to the list
    EXPECT_TRUE(m->bundles[2].deps.empty());
    EXPECT_EQ(m->changes, expected);
}

TEST_F(ManifestTest, OutOfRangeIndicesAreDroppedWithOneErrorLine) {
    auto m = Read(R"({"build": "Hostile", "dirs": ["D"], "changes": [0, 7, -1],
        "assets": [
            {"name": "ok.png", "dir": 0, "bundle": 0, "id": 0},
            {"name": "baddir.png", "dir": 3, "bundle": 0, "id": 1},
            {"name": "badbundle.png", "dir": 0, "bundle": 9, "id": 2},
            {"name": "badid.png", "dir": 0, "bundle": 0, "id": 99}
        ],
        "bundles": [{"name": "b", "hash": "h", "deps": [0, 5, -2], "pack": 4}],
        "packs": [{"name": "p", "file": "p.assets", "assets": [{"id": 0}, {"id": 12}]}]
    })");
    auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("[stashel] <Error> Manifest Hostile: skipped 9 out-of-range indices"), std::string::npos)
        << errors[0];
    EXPECT_EQ(m->changes, std::vector<std::int32_t>{0});
    EXPECT_EQ(m->bundles[0].deps, std::vector<std::int32_t>{0});
    EXPECT_EQ(m->bundles[0].pack, -1);
    EXPECT_EQ(m->packs[0].assets.size(), 1u);
    const ManifestAsset* asset = nullptr;
    EXPECT_TRUE(m->TryGetAsset("D/ok.png", asset));
    EXPECT_FALSE(m->TryGetAsset("D/badbundle.png", asset));
    EXPECT_TRUE(m->assets[1].path.empty());
    EXPECT_EQ(m->assets[2].mainBundle(), nullptr);
    EXPECT_TRUE(m->TryGetAsset("D/badid.png", asset));  // reachable by path, left out of its directory
    EXPECT_EQ(m->GetAssets("D", true), std::vector<std::int32_t>{0});
}

TEST_F(ManifestTest, BrokenFilesGiveAnEmptyManifestAndAreDeleted) {
    const char* texts[] = {
        "",
        "not json",
        "[]",
        R"({"build": "B", "assets": [{"name": "a", "dir": 0)",          // cut short
        R"({"build": "B", "assets": [{"name": 5}]})",                  // a number for a text
        R"({"build": "B", "bundles": [{"size": -1}]})",                // a negative size
        R"({"build": "B", "assets": [{"bundle": 4294967296}]})",       // beyond 32 bits
        R"({"build": "B"} {"build": "C"})",                            // a second document
    };
    const std::string file = (dir / "data" / "m.json").string();
    for (const char* text : texts) {
        log->Clear();
        std::ofstream(file, std::ios::binary) << text;
        auto m = Utility::LoadFromFile<Manifest>(file);
        ASSERT_TRUE(m) << text;
        EXPECT_TRUE(m->build.empty() && m->assets.empty() && m->bundles.empty()) << text;
        EXPECT_FALSE(fs::exists(file)) << text;
        EXPECT_EQ(Errors().size(), 1u) << text;
    }
    EXPECT_TRUE(Utility::LoadFromFile<Manifest>(file)->assets.empty());  // missing: empty, nothing logged
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(ManifestTest, KeysInAnyOrderReadTheSame) {
    // Directories after the assets, and fields in another order: the paths are made after reading instead.
    auto m = Read(R"({"assets": [{"id": 0, "dir": 0, "name": "main.prefab", "bundle": 0},
                                 {"auto": true, "name": "x\u0041.vantor", "dir": 0, "id": 1}],
                     "bundles": [{"name": "b"}], "dirs": ["Assets/UI"], "build": "B"})");
    EXPECT_EQ(m->assets[0].path, "Assets/UI/main.prefab");
    EXPECT_EQ(m->assets[0].name, "main.prefab");
    EXPECT_EQ(m->assets[1].path, "Assets/UI/xA.vantor");
    const ManifestAsset* asset = nullptr;
    EXPECT_TRUE(m->TryGetAsset("main", asset));
    EXPECT_FALSE(m->TryGetAsset("xA", asset));
    EXPECT_EQ(m->GetAssets("Assets", true), (std::vector<std::int32_t>{0, 1}));
}

TEST_F(ManifestTest, EscapedTextsAndNullsRead) {
    auto m = Read(R"({"build": null, "dirs": ["A\/B"], "bundles": [{"name": "caf\u00e9", "hash": null, "deps": null}],
                     "assets": [{"name": "x\"y.png", "dir": 0, "bundle": 0}]})");
    EXPECT_EQ(m->assets[0].path, "A/B/x\"y.png");
    EXPECT_EQ(m->bundles[0].name, "caf\xc3\xa9");
    EXPECT_EQ(m->bundles[0].nameWithAppendHash, "caf\xc3\xa9_");
}

}  // namespace
