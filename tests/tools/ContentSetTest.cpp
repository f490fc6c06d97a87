/*
 * Checks the content set tool by writing sets to disk and reading them back with the runtime's own
 * loaders. Most tests describe a set, write it as a server folder or as packed content, and
 * compare the manifests with the real files; others only compile a set in memory. The fixture
 * supplies a shared sample set and a temporary folder, whose "packed" part is also the player's
 * streaming assets folder. The last tests load the produced bundles through the engine, at the
 * offsets that leading blocks and packs give them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/bundle/AssetBundle.h"
#include "engine/io/Files.h"
#include "engine/scene/GameObject.h"
#include "engine/bundle/TextAsset.h"
#include "engine/image/Texture2D.h"
#include "stashel/core/Utility.h"
#include "stashel/versions/Assets.h"
#include "stashel/versions/PlayerAssets.h"
#include "stashel/versions/Versions.h"
#include "support/PlayerTest.h"
#include "tools/content/ContentSet.h"
#include "tools/content/Png.h"

using namespace stashel;
using engine::AssetBundle;
namespace fs = std::filesystem;

namespace {

// Runs with a live player from PlayerTest, whose log capture lets a test assert that nothing was
// logged.
class ContentSetTest : public support::PlayerTest {
protected:
    // Two builds: a base with a dependency, a packed pack and a raw file; a sonvar group.
    content::ContentSet Sample() {
        // The order of the Bundle calls fixes the indexes the tests use: ui/main 0, shared 1,
        // lvl/a 2, lvl/b 3, movie.mp4 4. Adding a bundle in between would shift them. Asking for
        // the same name again returns the same entry, as the bank's two lines below rely on.
        content::ContentSet set;
        set.timestamp = 100;
        set.versionCode = "1.0";
        auto& base = set.Build("BuildInPack");
        auto& main = base.Bundle("ui/main.bundle");
        main.assets = {"Assets/UI/Main.prefab", "Assets/UI/Icons/a.png"};
        main.deps = {"shared.bundle"};
        main.payload = "main bytes";
        base.Bundle("shared.bundle").buildIn = true;
        base.Bundle("lvl/a.bundle").assets = {"Assets/Lvl/a.vantor"};
        base.Bundle("lvl/b.bundle").autoAssets = {"Assets/Lvl/b.vantor"};
        base.Bundle("movie.mp4").raw = true;
        base.Pack("level").bundles = {"lvl/a.bundle", "lvl/b.bundle"};
        base.changes = {"ui/main.bundle"};
        auto& sonvar = set.Build("sonvar_banks");
        sonvar.Bundle("banks/music.bank").assets = {"Assets/sonvar/music.bank"};
        sonvar.Bundle("banks/music.bank").size = 3000;
        return set;
    }

    // Given a path, ComputeHash hashes the file behind it; for bytes already in memory the tests
    // wrap them in Utility::Bytes.
    static std::string FileMd5(const fs::path& path) { return Utility::ComputeHash(path.string()); }

    // Reads the version set and its manifests back from a written folder, as the asset system does.
    static Versions ReadBack(const fs::path& folder) {
        // The manifests hang from the returned version set, so a reference to one is good only
        // while that set lives.
        auto versions = Utility::LoadFromFile<Versions>((folder / "versions.json").string());
        for (auto& version : versions.data) {
            version->manifest = Utility::LoadFromFile<Manifest>((folder / version->file).string());
            version->manifest->build = version->build;
        }
        return versions;
    }
};

// Follows the chain from the published result to versions.json, from there to the manifests, and
// from those to the bundle and pack files, comparing sizes and hashes at each step.
TEST_F(ContentSetTest, TheServerFolderMatchesItsManifests) {
    const fs::path cdn = dir / "cdn";
    auto published = Sample().WriteServer(cdn);
    auto versions = ReadBack(cdn);
    EXPECT_EQ(versions.timestamp, 100);
    EXPECT_EQ(versions.versionCode, "1.0");
    ASSERT_EQ(versions.data.size(), 2u);
    EXPECT_EQ(published.versions.hash, FileMd5(cdn / "versions.json"));
    EXPECT_EQ(published.versions.size, fs::file_size(cdn / "versions.json"));
    // Writing and reading back must not have logged anything, not even a warning.
    EXPECT_TRUE(log->lines().empty());

    for (const auto& version : versions.data) {
        EXPECT_EQ(version->hash, FileMd5(cdn / version->file));
        EXPECT_EQ(version->size, fs::file_size(cdn / version->file));
        EXPECT_EQ(version->ver, 1);
        for (const ManifestBundle& bundle : version->manifest->bundles) {
            // The name with the hash is the file's path below the server folder.
            const fs::path file = cdn / std::string(bundle.nameWithAppendHash);
            ASSERT_TRUE(fs::exists(file)) << file;
            EXPECT_EQ(bundle.size, fs::file_size(file));
            EXPECT_EQ(bundle.hash, FileMd5(file));
        }
    }

    const Manifest& base = *versions.Get("BuildInPack")->manifest;
    EXPECT_EQ(*engine::ReadFile(published.PathOf("ui/main.bundle")), "main bytes");
    // An asset's full path leads to the bundle that lists it, here the second asset of
    // ui/main.bundle.
    const ManifestBundle* main = base.GetBundle("Assets/UI/Icons/a.png");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->name, "ui/main.bundle");
    auto deps = base.GetDependencies(*main);
    ASSERT_EQ(deps.size(), 1u);
    EXPECT_EQ(deps[0]->name, "shared.bundle");
    // The set names the changed bundle plainly, while the manifest reports it under its hashed
    // file name.
    EXPECT_EQ(base.GetChanges(), std::vector<std::string_view>{main->nameWithAppendHash});
    const ManifestAsset* asset = nullptr;
    // The short name "a" fits both Assets/UI/Icons/a.png and Assets/Lvl/a.vantor; the test asks
    // only that one is found. "b" comes from autoAssets alone, and those are not offered by name.
    EXPECT_TRUE(base.TryGetAsset("a", asset));
    EXPECT_FALSE(base.TryGetAsset("b", asset));  // auto
    // A raw bundle keeps its plain name, with no hash added.
    EXPECT_EQ(base.bundles[4].nameWithAppendHash, "movie.mp4");
    // The bank's name stays plain too, although the sample does not mark it raw. It has no
    // payload, so its 3000 bytes are made up to the size asked for.
    EXPECT_EQ(versions.Get("sonvar_banks")->manifest->bundles[0].nameWithAppendHash, "banks/music.bank");
    EXPECT_EQ(versions.Get("sonvar_banks")->manifest->bundles[0].size, 3000u);

    // The packed pack holds its bundles' files at their locations.
    std::vector<const AssetPack*> packs;
    ASSERT_TRUE(base.TryGetAssetPacks("level", packs));
    const AssetPack& pack = *packs[0];
    EXPECT_TRUE(pack.packed);
    const std::string packBytes = *engine::ReadFile(cdn / std::string(pack.nameWithAppendHash));
    EXPECT_EQ(pack.size, packBytes.size());
    // Hashes the bytes just read; without the Bytes wrapper the text would be taken for a path.
    EXPECT_EQ(pack.hash, Utility::ComputeHash(Utility::Bytes(packBytes)));
    ASSERT_EQ(pack.assets.size(), 2u);
    for (const AssetLocation& location : pack.assets) {
        // A location's id is the bundle's index in the manifest, here 2 and 3.
        const ManifestBundle& bundle = base.bundles[static_cast<size_t>(location.id)];
        EXPECT_EQ(bundle.pack, 0);
        // The slice of the pack from offset to offset + size must equal the bundle's own file,
        // which is on the server as well.
        EXPECT_EQ(packBytes.substr(location.offset, location.size),
                  *engine::ReadFile(cdn / std::string(bundle.nameWithAppendHash)));
    }
    const AssetPack* found = nullptr;
    EXPECT_TRUE(Assets::TryGetAssetPack(base.bundles[2], found));
    // -1 marks a bundle that is in no pack; the 0 above is the index of the pack "level".
    EXPECT_EQ(base.bundles[0].pack, -1);
}

// Only shared.bundle is marked buildIn in the sample, so it is the one bundle shipped and the one
// entry in playerassets.json.
TEST_F(ContentSetTest, ThePackedContentShipsTheBuildInBundles) {
    auto published = Sample().WritePacked(dir / "packed");
    const fs::path bundles = dir / "packed" / "Bundles";
    EXPECT_EQ(published.folder, bundles);
    auto list = Utility::LoadFromFile<PlayerAssets>((bundles / "playerassets.json").string());
    ASSERT_EQ(list.data.size(), 1u);
    EXPECT_EQ(list.data[0].key, published.Bundle("shared.bundle").name);
    // Without encryption the bundle starts at the first byte of its file; the encrypted test
    // expects another offset here.
    EXPECT_EQ(list.data[0].offset, 0u);
    EXPECT_TRUE(fs::exists(bundles / list.data[0].key));
    EXPECT_THROW(published.Bundle("ui/main.bundle"), std::out_of_range);  // not shipped

    // Read as the asset system reads its packed content: the shipped bundle counts as present, others do not.
    Assets::OfflineMode = false;
    // IsDownloaded and GetBundlePath get only a bundle or a key, so the shipped list and the
    // versions have to be in these statics before they are called.
    Assets::PlayerAssets = list;
    Assets::Versions = ReadBack(bundles);
    const Manifest& base = *Assets::Versions.Get("BuildInPack")->manifest;
    // Index 1 is shared.bundle, which ships; index 0 is ui/main.bundle, which does not.
    EXPECT_TRUE(Assets::IsDownloaded(base.bundles[1]));
    EXPECT_FALSE(Assets::IsDownloaded(base.bundles[0]));
    EXPECT_EQ(*Assets::GetBundlePath(list.data[0].key), (bundles / list.data[0].key).string());
}

// Writes the sample, changes two bundles and writes again into the same folder, as a server gets a
// new release on top of the old one.
TEST_F(ContentSetTest, ASecondVersionChangesOnlyWhatChanged) {
    const fs::path cdn = dir / "cdn";
    auto set = Sample();
    auto v1 = set.WriteServer(cdn);
    set.timestamp = 200;
    ++set.Build("BuildInPack").Bundle("ui/main.bundle").revision;  // a payload that is given stays as it is
    // New bytes give a new hash and so a new file name, which the first comparison below relies
    // on.
    set.Build("BuildInPack").Bundle("ui/main.bundle").payload = "main bytes, version 2";
    set.Build("sonvar_banks").Bundle("banks/music.bank").size = 10;
    auto v2 = set.WriteServer(cdn);

    EXPECT_NE(v1.Bundle("ui/main.bundle").name, v2.Bundle("ui/main.bundle").name);
    EXPECT_TRUE(fs::exists(v1.PathOf("ui/main.bundle")));  // the old file stays, as on a real server
    // Unchanged content keeps its name, so a client that has the file need not fetch it again.
    EXPECT_EQ(v1.Bundle("shared.bundle").name, v2.Bundle("shared.bundle").name);
    // The manifest lists the new bundle name, so its own content and file name change too.
    EXPECT_NE(v1.manifests[0].name, v2.manifests[0].name);
    EXPECT_EQ(v2.Bundle("banks/music.bank").name, "banks/music.bank");  // plain name, new bytes
    EXPECT_EQ(fs::file_size(cdn / "banks/music.bank"), 10u);
    auto versions = ReadBack(cdn);
    EXPECT_EQ(versions.timestamp, 200);
    // versions.json is replaced in place and now points at the second manifest.
    EXPECT_EQ(versions.Get("BuildInPack")->file, v2.manifests[0].name);

    // Made bytes follow the revision.
    content::ContentSet a, b;
    // Neither bundle has a payload, so the bytes are made: revision 0 here against revision 1
    // below.
    a.Build("B").Bundle("x");
    b.Build("B").Bundle("x").revision = 1;
    EXPECT_NE(a.Compile().builds[0].bundles[0].info.hash, b.Compile().builds[0].bundles[0].info.hash);
    // Compiling the same description twice must give the same bytes, or unchanged bundles would
    // get new names with each release.
    EXPECT_EQ(a.Compile().builds[0].bundles[0].info.hash, a.Compile().builds[0].bundles[0].info.hash);
}

// With encryption on, a bundle file is a block of WriteOffset bytes followed by the payload as it
// was given, so "main bytes" makes a file of WriteOffset + 10 bytes.
TEST_F(ContentSetTest, EncryptedSetsLeadEveryBundleFileWithABlock) {
    auto set = Sample();
    set.encryption = true;
    auto server = set.WriteServer(dir / "cdn");
    auto packed = set.WritePacked(dir / "packed");
    const std::string main = *engine::ReadFile(server.PathOf("ui/main.bundle"));
    ASSERT_EQ(main.size(), Assets::WriteOffset + std::string("main bytes").size());
    EXPECT_EQ(main.substr(Assets::WriteOffset), "main bytes");
    auto list = Utility::LoadFromFile<PlayerAssets>((packed.folder / "playerassets.json").string());
    // The shipped list must tell the loader to skip the block, so the offset is WriteOffset and
    // not 0.
    EXPECT_EQ(list.data[0].offset, Assets::WriteOffset);
    EXPECT_TRUE(ReadBack(dir / "cdn").encryption);
}

// Names that climb out of the folder stay in the lists, so the asset system can be tested against
// them, but no file is made for them.
TEST_F(ContentSetTest, HostileNamesAreListedButNeverWritten) {
    content::ContentSet set;
    // Raw keeps the name as given, so the climbing path reaches the manifest without a hash.
    set.Build("Evil").Bundle("../../escape.bundle").raw = true;
    set.Build("Evil").file = "../evil.json";
    auto published = set.WriteServer(dir / "cdn");
    EXPECT_FALSE(fs::exists(dir / "escape.bundle"));
    EXPECT_FALSE(fs::exists(dir / "evil.json"));
    // Neither the bundle nor the manifest counts as written; the version list is the one file
    // left.
    EXPECT_EQ(published.written, std::vector<std::string>{"versions.json"});
    EXPECT_EQ(ReadBack(dir / "cdn").data[0]->file, "../evil.json");
}

// Compile rejects four kinds of description before anything reaches the disk: a dependency on an
// unknown bundle, a pack with an unknown bundle, an asset path without a folder, and two bundles
// of the same name.
TEST_F(ContentSetTest, DescriptionsThatDoNotHoldTogetherAreRejected) {
    content::ContentSet unknownDep;
    unknownDep.Build("B").Bundle("a").deps = {"nope"};
    EXPECT_THROW(unknownDep.Compile(), std::invalid_argument);
    content::ContentSet unknownPackBundle;
    unknownPackBundle.Build("B").Pack("p").bundles = {"nope"};
    EXPECT_THROW(unknownPackBundle.Compile(), std::invalid_argument);
    content::ContentSet noFolder;
    noFolder.Build("B").Bundle("a").assets = {"loose.png"};
    EXPECT_THROW(noFolder.Compile(), std::invalid_argument);
    content::ContentSet twice;
    // The list is assigned directly because calling Bundle("a") twice would return the same entry
    // and make no duplicate.
    twice.Build("B").bundles = {content::BundleSpec{.name = "a"}, content::BundleSpec{.name = "a"}};
    EXPECT_THROW(twice.Compile(), std::invalid_argument);
}

TEST_F(ContentSetTest, DescriptionsReadFromJson) {
    // Fields the text leaves out, such as versionCode, need not be given for the set to compile.
    auto set = engine::ParseRecord<content::ContentSet>(R"({"timestamp": 7, "builds": [
        {"build": "B", "bundles": [{"name": "a.bundle", "assets": ["Assets/a.png"], "buildIn": true}],
         "packs": [{"name": "p", "bundles": ["a.bundle"]}]}]})");
    ASSERT_TRUE(set);
    auto compiled = set->Compile();
    // A real bundle of the listed texture, more than the default least size.
    EXPECT_GT(compiled.builds[0].bundles[0].info.size, 64u);
    EXPECT_TRUE(AssetBundle::LoadFromMemory(compiled.builds[0].bundles[0].bytes)->LoadAsset<engine::Texture2D>("a"));
    // rfind with position 0 matches only at the start, so this asks that the pack's file name
    // begins with "p_".
    EXPECT_EQ(compiled.builds[0].packs[0].info.name.rfind("p_", 0), 0u);
    // a.bundle is marked buildIn, so the shipped list must name it, in the form that starts with
    // "a_".
    EXPECT_NE(compiled.playerAssets.bytes.find("a_"), std::string::npos);
}

}  // namespace

namespace {

// Covers the kinds of content a bundle can hold: a prefab, a texture with sub-objects, raw bytes
// and a scene, loaded both by full path and by short name.
TEST_F(ContentSetTest, BundlesHoldTheirListedAssetsAsTheEngineLoadsThem) {
    content::ContentSet set;
    auto& ui = set.Build("BuildInPack").Bundle("ui/main.bundle");
    ui.assets = {"Assets/UI/Main.prefab", "Assets/UI/Icons/a.png", "Assets/Data/table.bytes"};
    ui.autoAssets = {"Assets/Lvl/start.vantor"};
    // The length 13 is needed because of the zero byte inside: 5 + 1 + 5 + 2 characters. Without
    // it the string would end after "exact".
    ui.Asset("Assets/Data/table.bytes").content = std::string("exact\0bytes\r\n", 13);
    // The first sub-object is a single pixel whose four channel values are checked below, which
    // shows that given bytes arrive unchanged.
    ui.Asset("Assets/UI/Icons/a.png").subObjects = {{"a_small.png", content::EncodePng(1, 1, {1, 2, 3, 4})},
                                                    {"a_notes.txt", ""}};
    // Asks for more than the content needs; the file must be exactly this long and still load.
    ui.size = 3000;
    auto server = set.WriteServer(dir / "cdn");
    EXPECT_EQ(fs::file_size(server.PathOf("ui/main.bundle")), 3000u);

    std::string error;
    AssetBundle* bundle = AssetBundle::LoadFromFile(server.PathOf("ui/main.bundle"), 0, &error);
    ASSERT_TRUE(bundle) << error;
    // Scenes are kept apart from assets: the .vantor file is missing from this list and shows up
    // among the scene paths.
    EXPECT_EQ(bundle->GetAllAssetNames(),
              (std::vector<std::string>{"Assets/UI/Main.prefab", "Assets/UI/Icons/a.png", "Assets/Data/table.bytes"}));
    EXPECT_EQ(bundle->GetAllScenePaths(), std::vector<std::string>{"Assets/Lvl/start.vantor"});

    auto* root = bundle->LoadAsset<engine::GameObject>("Assets/UI/Main.prefab", &error);
    ASSERT_TRUE(root) << error;
    EXPECT_EQ(root->name, "Main");
    auto* table = bundle->LoadAsset<engine::TextAsset>("table", &error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(table->bytes, std::string("exact\0bytes\r\n", 13));
    auto* icon = bundle->LoadAsset<engine::Texture2D>("Assets/UI/Icons/a.png", &error);
    ASSERT_TRUE(icon) << error;
    EXPECT_EQ(icon->width, 4);
    // MadeContent gives the same bytes for the same path, so decoding them here yields the pixels
    // the bundle must return.
    engine::Texture2D made;
    ASSERT_TRUE(made.LoadImage(content::MadeContent("Assets/UI/Icons/a.png")));
    EXPECT_EQ(icon->pixels, made.pixels);
    auto scene = bundle->LoadSceneText("Assets/Lvl/start.vantor", &error);
    ASSERT_TRUE(scene) << error;
    EXPECT_NE(scene->find("\"start\""), std::string::npos);

    // The main asset comes first, then its sub-objects in the order they were listed, three
    // objects in total.
    auto all = bundle->LoadAssetWithSubAssets("a", engine::Type::Of<engine::Object>(), &error);
    ASSERT_TRUE(all) << error;
    ASSERT_EQ(all->size(), 3u);
    // The same pointer as before: loading the asset again returns the object already loaded.
    EXPECT_EQ((*all)[0], icon);
    // The casts are unchecked and rest on that order, the texture second and the text third.
    EXPECT_EQ(static_cast<engine::Texture2D*>((*all)[1])->pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(static_cast<engine::TextAsset*>((*all)[2])->bytes, content::MadeContent("a_notes.txt"));
}

// Two cases where a bundle does not start at byte 0: a shipped file with its own offset, and
// bundles joined in a pack, each with its block in front.
TEST_F(ContentSetTest, BundlesLoadAfterTheirLeadingBlockAndInsideTheirPack) {
    content::ContentSet set;
    set.encryption = true;
    auto& base = set.Build("BuildInPack");
    base.Bundle("shipped.bundle").assets = {"Assets/A/shipped.bytes"};
    base.Bundle("shipped.bundle").buildIn = true;
    // An offset given for one bundle replaces the default block length in its shipped copy, so the
    // list below shows 100 and not WriteOffset.
    base.Bundle("shipped.bundle").offset = 100;
    base.Bundle("lvl/a.bundle").assets = {"Assets/Lvl/a.bytes"};
    base.Bundle("lvl/b.bundle").assets = {"Assets/Lvl/b.bytes"};
    base.Pack("level").bundles = {"lvl/a.bundle", "lvl/b.bundle"};
    auto server = set.WriteServer(dir / "cdn");
    auto packed = set.WritePacked(dir / "packed");

    auto list = Utility::LoadFromFile<PlayerAssets>((packed.folder / "playerassets.json").string());
    ASSERT_EQ(list.data.size(), 1u);
    EXPECT_EQ(list.data[0].offset, 100u);
    std::string error;
    AssetBundle* shipped = AssetBundle::LoadFromFile(packed.folder / list.data[0].key, 100, &error);
    ASSERT_TRUE(shipped) << error;
    // A .bytes asset without content of its own gets the text "text asset " followed by its path.
    EXPECT_EQ(shipped->LoadAsset<engine::TextAsset>("shipped")->bytes, "text asset Assets/A/shipped.bytes");
    // Read from byte 0, the loader meets the leading block instead of a bundle and has to fail.
    EXPECT_FALSE(AssetBundle::LoadFromFile(packed.folder / list.data[0].key, 0, &error));

    auto versions = ReadBack(dir / "cdn");
    std::vector<const AssetPack*> packs;
    ASSERT_TRUE(versions.Get("BuildInPack")->manifest->TryGetAssetPacks("level", packs));
    const fs::path packFile = dir / "cdn" / std::string(packs[0]->nameWithAppendHash);
    for (const AssetLocation& location : packs[0]->assets) {
        // The location points at the start of the bundle's file inside the pack, block included,
        // so both offsets add up to where the bundle begins.
        AssetBundle* bundle = AssetBundle::LoadFromFile(packFile, location.offset + Assets::WriteOffset, &error);
        ASSERT_TRUE(bundle) << error;
        EXPECT_EQ(bundle->GetAllAssetNames().size(), 1u);
        // Ids follow the order in which the bundles were added: shipped is 0, lvl/a is 1 and lvl/b
        // is 2.
        EXPECT_EQ(bundle->GetAllAssetNames()[0], location.id == 1 ? "Assets/Lvl/a.bytes" : "Assets/Lvl/b.bytes");
    }
    // The separate copy of the same bundle has just its block in front, so WriteOffset alone is
    // enough.
    EXPECT_TRUE(AssetBundle::LoadFromFile(server.PathOf("lvl/a.bundle"), Assets::WriteOffset, &error)) << error;
}

}  // namespace
