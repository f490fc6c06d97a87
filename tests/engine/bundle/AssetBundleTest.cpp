#include "engine/bundle/AssetBundle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/BundleWriter.h"
#include "engine/io/Files.h"
#include "engine/scene/GameObject.h"
#include "engine/bundle/TextAsset.h"
#include "engine/image/Texture2D.h"
#include "support/PlayerTest.h"
#include "tools/content/Png.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

const std::string kTemplate = R"({"name": "Main", "children": [{"name": "Child"}]})";
const std::string kScene = R"({"roots": [{"name": "Level"}]})";

// A template and a text asset that share the short name "Main", a texture with two sub-objects, and a scene.
std::string Sample() {
    BundleWriter writer;
    writer.Add("Assets/UI/Main.prefab", BundleEntryType::Template, kTemplate);
    writer.Add("Assets/Data/Main.bytes", BundleEntryType::TextAsset, std::string("a\0b", 3));
    const auto icon = writer.Add("Assets/Tex/icon.png", BundleEntryType::Texture, content::MadePng(2, 3, 1));
    writer.AddSubObject(icon, "icon_small.png", BundleEntryType::Texture, content::MadePng(1, 1, 2));
    writer.AddSubObject(icon, "icon.txt", BundleEntryType::TextAsset, "about the icon");
    writer.Add("Assets/Lvl/level.vantor", BundleEntryType::Scene, kScene);
    return writer.Bytes();
}

// While it lives, no bundle keeps its file open: every read opens the file again.
struct NoFileKeptOpen {
    NoFileKeptOpen() : limit(BundleSource::KeptOpenLimit()) { BundleSource::SetKeptOpenLimit(0); }
    ~NoFileKeptOpen() { BundleSource::SetKeptOpenLimit(limit); }
    NoFileKeptOpen(const NoFileKeptOpen&) = delete;
    NoFileKeptOpen& operator=(const NoFileKeptOpen&) = delete;
    const std::size_t limit;
};

class AssetBundleTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        file = dir / "sample.bundle";
        ASSERT_TRUE(WriteFileAtomically(file, Sample()));
    }

    AssetBundle* Load() {
        std::string error;
        AssetBundle* bundle = AssetBundle::LoadFromFile(file, 0, &error);
        EXPECT_TRUE(bundle) << error;
        return bundle;
    }

    fs::path file;
};

TEST_F(AssetBundleTest, TypeDescriptorsNameTheirTypeAndKnowTheirBases) {
    EXPECT_EQ(Type::Of<TextAsset>().Name(), "TextAsset");
    EXPECT_EQ(Type::Of<GameObject>().Name(), "GameObject");
    EXPECT_EQ(Type::Of<TextAsset>().BaseType(), &Type::Of<Object>());
    struct Case {
        const Type& type;
        const Type& other;
        bool isA;
    };
    const Case cases[] = {
        {Type::Of<TextAsset>(), Type::Of<Object>(), true},     {Type::Of<Texture2D>(), Type::Of<Texture2D>(), true},
        {Type::Of<Object>(), Type::Of<TextAsset>(), false},    {Type::Of<GameObject>(), Type::Of<Texture2D>(), false},
        {Type::Of<TextAsset>(), Type::Of<GameObject>(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.type.IsA(c.other), c.isA) << c.type.Name() << " " << c.other.Name();
    TextAsset text;
    EXPECT_TRUE(Type::Of<TextAsset>().IsInstance(&text));
    EXPECT_TRUE(Type::Of<Object>().IsInstance(&text));
    EXPECT_FALSE(Type::Of<Texture2D>().IsInstance(&text));
    EXPECT_FALSE(Type::Of<Object>().IsInstance(nullptr));
}

TEST_F(AssetBundleTest, AssetsLoadByPathOrShortNameWhenTheirTypeFits) {
    AssetBundle* bundle = Load();
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->GetAllAssetNames(),
              (std::vector<std::string>{"Assets/UI/Main.prefab", "Assets/Data/Main.bytes", "Assets/Tex/icon.png"}));
    EXPECT_EQ(bundle->GetAllScenePaths(), std::vector<std::string>{"Assets/Lvl/level.vantor"});

    struct Case {
        const char* name;
        const Type& type;
        const Type* gives;  // null: refused
        const char* reason;
    };
    const Case cases[] = {
        {"Main", Type::Of<Object>(), &Type::Of<GameObject>(), ""},  // the first asset with the short name
        {"Assets/UI/Main.prefab", Type::Of<GameObject>(), &Type::Of<GameObject>(), ""},
        {"Assets/Data/Main.bytes", Type::Of<TextAsset>(), &Type::Of<TextAsset>(), ""},
        {"Assets/Data/Main.bytes", Type::Of<Texture2D>(), nullptr, "is no Texture2D"},
        {"icon", Type::Of<Texture2D>(), &Type::Of<Texture2D>(), ""},
        {"icon", Type::Of<GameObject>(), nullptr, "is no GameObject"},
        {"icon_small", Type::Of<Object>(), nullptr, "no asset icon_small"},  // sub-objects have no name here
        {"level", Type::Of<Object>(), nullptr, "is no Object"},             // scenes are no assets
        {"missing", Type::Of<Object>(), nullptr, "no asset missing"},
    };
    for (const Case& c : cases) {
        std::string error;
        Object* object = bundle->LoadAsset(c.name, c.type, &error);
        if (!c.gives) {
            EXPECT_FALSE(object) << c.name;
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
            continue;
        }
        ASSERT_TRUE(object) << c.name << ": " << error;
        EXPECT_TRUE(c.gives->IsInstance(object)) << c.name;
        EXPECT_EQ(bundle->LoadAsset(c.name, Type::Of<Object>()), object) << "the same name gives the same object";
    }

    auto* root = bundle->LoadAsset<GameObject>("Main");
    EXPECT_EQ(root->name, "Main");
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("Assets/Data/Main.bytes")->bytes, std::string("a\0b", 3));
    auto* icon = bundle->LoadAsset<Texture2D>("icon");
    EXPECT_EQ(icon->width, 2);
    EXPECT_EQ(icon->height, 3);
    EXPECT_EQ(icon->pixels, content::MadePixels(2, 3, 1));
    EXPECT_EQ(*bundle->LoadSceneText("level"), kScene);
    EXPECT_FALSE(bundle->LoadSceneText("Main"));
    EXPECT_TRUE(bundle->Contains("Assets/Lvl/level.vantor"));
    EXPECT_FALSE(bundle->Contains("icon.txt"));
}

TEST_F(AssetBundleTest, ALoadWithSubObjectsHandsThemOutInOrderAndByType) {
    AssetBundle* bundle = Load();
    ASSERT_TRUE(bundle);
    auto all = bundle->LoadAssetWithSubAssets("icon", Type::Of<Object>());
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ((*all)[0], bundle->LoadAsset<Texture2D>("icon"));
    EXPECT_EQ(static_cast<Texture2D*>((*all)[1])->pixels, content::MadePixels(1, 1, 2));
    EXPECT_EQ(static_cast<TextAsset*>((*all)[2])->bytes, "about the icon");

    auto texts = bundle->LoadAssetWithSubAssets("icon", Type::Of<TextAsset>());
    ASSERT_TRUE(texts);
    EXPECT_EQ(*texts, std::vector<Object*>{(*all)[2]});
    std::string error;
    EXPECT_FALSE(bundle->LoadAssetWithSubAssets("icon", Type::Of<GameObject>(), &error));
    EXPECT_NE(error.find("has no GameObject"), std::string::npos) << error;
    EXPECT_FALSE(bundle->LoadAssetWithSubAssets("level", Type::Of<Object>()));
    auto single = bundle->LoadAssetWithSubAssets("Assets/Data/Main.bytes", Type::Of<Object>());
    ASSERT_TRUE(single);
    EXPECT_EQ(single->size(), 1u);
}

TEST_F(AssetBundleTest, AsyncLoadsFinishOnTheNextFrameOrWhenTheirResultIsRead) {
    AssetBundle* bundle = Load();
    ASSERT_TRUE(bundle);
    auto next = bundle->LoadAssetAsync("icon", Type::Of<Texture2D>());
    auto read = bundle->LoadAssetAsync("Assets/Data/Main.bytes", Type::Of<Object>());
    auto withSubs = bundle->LoadAssetWithSubAssetsAsync("icon", Type::Of<Object>());
    auto failing = bundle->LoadAssetAsync("icon", Type::Of<TextAsset>());
    EXPECT_FALSE(next->isDone());
    EXPECT_EQ(next->progress(), 0.0f);

    Object* text = read->asset();  // completes within the call
    EXPECT_TRUE(read->isDone());
    EXPECT_EQ(text, bundle->LoadAsset<TextAsset>("Assets/Data/Main.bytes"));
    EXPECT_FALSE(next->isDone());

    player().Step();
    EXPECT_TRUE(next->isDone());
    EXPECT_EQ(next->progress(), 1.0f);
    EXPECT_EQ(next->asset(), bundle->LoadAsset<Texture2D>("icon"));
    EXPECT_EQ(next->allAssets()->size(), 1u);
    ASSERT_TRUE(withSubs->isDone());
    ASSERT_TRUE(withSubs->allAssets());
    EXPECT_EQ(withSubs->allAssets()->size(), 3u);
    EXPECT_EQ(withSubs->asset(), next->asset());
    EXPECT_TRUE(failing->isDone());
    EXPECT_FALSE(failing->asset());
    EXPECT_FALSE(failing->allAssets());
    EXPECT_NE(failing->error().find("is no TextAsset"), std::string::npos) << failing->error();
}

TEST_F(AssetBundleTest, UnloadKeepsOrDestroysWhatWasLoaded) {
    AssetBundle* bundle = Load();
    ASSERT_TRUE(bundle);
    Ref<Object> root = bundle->LoadAsset<GameObject>("Main");
    Ref<Object> text = bundle->LoadAsset<TextAsset>("Assets/Data/Main.bytes");
    Ref<Object> icon = bundle->LoadAsset<Texture2D>("icon");
    Object::Destroy(text.get());  // assets are not destroyed one by one
    player().Step();
    EXPECT_TRUE(text);
    EXPECT_TRUE(log->Contains("Destroying assets is not permitted"));

    auto late = bundle->LoadAssetAsync("icon", Type::Of<Object>());
    bundle->Unload(false);
    EXPECT_FALSE(AssetBundle::IsLoaded(file));
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_TRUE(root && text && icon);  // kept
    EXPECT_FALSE(late->asset());
    EXPECT_NE(late->error().find("unloaded before"), std::string::npos) << late->error();

    AssetBundle* again = Load();
    ASSERT_TRUE(again);
    Ref<Object> newText = again->LoadAsset<TextAsset>("Assets/Data/Main.bytes");
    EXPECT_NE(newText.get(), text.get());  // a new copy makes new objects
    auto subs = again->LoadAssetWithSubAssets("icon", Type::Of<Object>());
    ASSERT_TRUE(subs);
    std::vector<Ref<Object>> loaded(subs->begin(), subs->end());
    loaded.emplace_back(again->LoadAsset<GameObject>("Main"));
    again->Unload(true);
    EXPECT_FALSE(newText);
    for (const Ref<Object>& object : loaded) EXPECT_FALSE(object);
    EXPECT_TRUE(root && text && icon);  // those of the first copy stay
}

TEST_F(AssetBundleTest, OneBundleFileIsLoadedOnceAtATime) {
    AssetBundle* bundle = Load();
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(AssetBundle::IsLoaded(file));
    EXPECT_FALSE(AssetBundle::IsLoaded(file, 1));
    EXPECT_FALSE(AssetBundle::IsLoaded(dir / "missing"));
    std::string error;
    EXPECT_FALSE(AssetBundle::LoadFromFile(file, 0, &error));
    EXPECT_NE(error.find("loaded already"), std::string::npos) << error;
    fs::create_hard_link(file, dir / "other-name.bundle");  // the same file under another name
    EXPECT_FALSE(AssetBundle::LoadFromFile(dir / "other-name.bundle", 0, &error));
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles(), std::vector<AssetBundle*>{bundle});

    AssetBundle* memory = AssetBundle::LoadFromMemory(Sample(), &error);
    ASSERT_TRUE(memory) << error;  // bytes in memory are no file
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 2u);
    bundle->Unload(true);
    EXPECT_TRUE(Load());
}

// Many loads at once spread over frames: each frame finishes loads, in the order asked, while its budget lasts (at
// least one, and on the manual clock no time passes within a frame, so a budget of 0 finishes exactly one).
TEST_F(AssetBundleTest, AsyncLoadsPastTheFramesBudgetFinishInLaterFrames) {
    AssetBundle* bundle = Load();
    ASSERT_TRUE(bundle);
    EXPECT_EQ(AssetBundle::AsyncLoadBudget(), AssetBundle::kDefaultAsyncLoadBudget);
    AssetBundle::SetAsyncLoadBudget(0);
    auto first = bundle->LoadAssetAsync("Main", Type::Of<GameObject>());
    auto read = bundle->LoadAssetAsync("Assets/Data/Main.bytes", Type::Of<TextAsset>());
    auto second = bundle->LoadAssetWithSubAssetsAsync("icon", Type::Of<Object>());
    auto third = bundle->LoadAssetAsync("icon", Type::Of<TextAsset>());  // fails when its turn comes
    EXPECT_EQ(AssetBundle::QueuedAsyncLoads(), 4u);
    ASSERT_TRUE(read->asset());  // read early: done, and its turn costs no frame

    const std::vector<std::vector<bool>> doneAfterFrame = {{true, false, false}, {true, true, false}, {true, true, true}};
    for (const auto& expected : doneAfterFrame) {
        player().Step();
        EXPECT_EQ((std::vector<bool>{first->isDone(), second->isDone(), third->isDone()}), expected);
    }
    EXPECT_EQ(AssetBundle::QueuedAsyncLoads(), 0u);
    EXPECT_EQ(second->allAssets()->size(), 3u);
    EXPECT_FALSE(third->asset());

    AssetBundle::SetAsyncLoadBudget(1);  // past the budget only after a second of real time: all in one frame
    auto again = bundle->LoadAssetAsync("icon", Type::Of<Texture2D>());
    auto other = bundle->LoadAssetAsync("Main", Type::Of<Object>());
    player().Step();
    EXPECT_TRUE(again->isDone() && other->isDone());
    EXPECT_EQ(other->asset(), first->asset());
}

// Text assets "Assets/T/tN.txt" with the payloads "payload N", each placed at the given place from the end of the
// table instead of back to back; the bytes between are filler that no entry names.
std::string TextsAt(const std::vector<std::uint64_t>& places) {
    BundleWriter writer;
    for (std::size_t i = 0; i < places.size(); ++i)
        writer.Add("Assets/T/t" + std::to_string(i) + ".txt", BundleEntryType::TextAsset,
                   "payload " + std::to_string(i));
    std::string bytes = writer.Bytes();
    auto le = [&](std::size_t at, int count) {
        std::uint64_t value = 0;
        for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    auto put = [&](std::size_t at, std::uint64_t value, int count) {
        for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
    };
    const std::size_t payloads = 32 + le(24, 8);
    std::string region;
    std::size_t record = 32;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const std::string payload = "payload " + std::to_string(i);
        if (region.size() < places[i] + payload.size()) region.resize(places[i] + payload.size(), '.');
        region.replace(places[i], payload.size(), payload);
        put(record + 16, payloads + places[i], 8);
        record += 32 + le(record + 4, 4) + le(record + 8, 4);
    }
    bytes.resize(payloads);
    bytes += region;
    put(16, bytes.size(), 8);
    return bytes;
}

// Queued loads of one bundle are read together where their payloads lie close together in the file; wherever they
// lie, each load gets its own payload, also when asked in another order than the file's or when one was read early.
TEST_F(AssetBundleTest, QueuedLoadsOfOneBundleEachGetTheirOwnPayload) {
    struct Layout {
        const char* name;
        std::vector<std::uint64_t> places;
    };
    const Layout layouts[] = {
        {"back to back", {0, 9, 18, 27, 36, 45}},
        {"a few bytes apart", {0, 12, 24, 36, 48, 60}},
        {"far apart", {0, 100, 200, 300, 400, 500}},
        {"in reverse order", {45, 36, 27, 18, 9, 0}},
        {"two sharing their bytes", {0, 9, 9, 27, 36, 45}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const fs::path path = dir / (std::string(layout.name) + ".bundle");
        ASSERT_TRUE(WriteFileAtomically(path, TextsAt(layout.places)));
        std::string error;
        AssetBundle* bundle = AssetBundle::LoadFromFile(path, 0, &error);
        ASSERT_TRUE(bundle) << error;
        const int order[] = {4, 0, 1, 5, 2, 3};
        std::vector<std::shared_ptr<AssetBundleRequest>> loads;
        for (int i : order) {
            const std::string name = std::string(1, 't').append(std::to_string(i));
            loads.push_back(bundle->LoadAssetAsync(name, Type::Of<TextAsset>()));
        }
        ASSERT_TRUE(loads[3]->asset());  // t5, read early
        player().Step();
        for (std::size_t k = 0; k < loads.size(); ++k) {
            ASSERT_TRUE(loads[k]->isDone());
            auto* text = static_cast<TextAsset*>(loads[k]->asset());
            ASSERT_TRUE(text) << loads[k]->error();
            // Entries that share their place hold the payload written there last.
            const auto place = layout.places[static_cast<std::size_t>(order[k])];
            const auto last = std::find(layout.places.rbegin(), layout.places.rend(), place) - layout.places.rbegin();
            const auto holder = layout.places.size() - 1 - static_cast<std::size_t>(last);
            EXPECT_EQ(text->bytes, "payload " + std::to_string(holder)) << "t" << order[k];
        }
        bundle->Unload(true);
    }
}

// A load that reads its bundle's file again (past the limit of kept files) fails on its own when the file changed,
// also where the loads of its bundle are read together.
TEST_F(AssetBundleTest, QueuedLoadsReadTogetherFromAChangedFileEachFailWithTheReason) {
    NoFileKeptOpen noFileKeptOpen;
    const fs::path path = dir / "texts.bundle";
    ASSERT_TRUE(WriteFileAtomically(path, TextsAt({0, 9, 18})));
    AssetBundle* bundle = AssetBundle::LoadFromFile(path, 0);
    ASSERT_TRUE(bundle);
    std::vector<std::shared_ptr<AssetBundleRequest>> loads;
    for (const char* name : {"t0", "t1", "t2"}) loads.push_back(bundle->LoadAssetAsync(name, Type::Of<TextAsset>()));
    ASSERT_TRUE(WriteFileAtomically(path, TextsAt({0, 9, 18, 27})));
    player().Step();
    for (const auto& load : loads) {
        ASSERT_TRUE(load->isDone());
        EXPECT_FALSE(load->asset());
        EXPECT_NE(load->error().find("changed"), std::string::npos) << load->error();
    }
}

// A loaded bundle keeps its file open and reads the file it opened, also once another file took its name (as a
// download or an update writes them) or the name was deleted.
TEST_F(AssetBundleTest, ALoadedBundleReadsTheFileItOpenedAfterItsNameIsReplaced) {
    const std::size_t keptBefore = BundleSource::KeptOpenCount();
    AssetBundle* bundle = Load();
    ASSERT_TRUE(bundle);
    EXPECT_EQ(BundleSource::KeptOpenCount(), keptBefore + 1);
    ASSERT_TRUE(WriteFileAtomically(file, "something else entirely"));
    std::string error;
    auto* icon = bundle->LoadAsset<Texture2D>("icon", &error);
    ASSERT_TRUE(icon) << error;
    EXPECT_EQ(icon->width, 2);
    fs::remove(file);
    auto* text = bundle->LoadAsset<TextAsset>("Assets/Data/Main.bytes", &error);
    ASSERT_TRUE(text) << error;
    EXPECT_EQ(text->bytes, std::string("a\0b", 3));
    EXPECT_FALSE(AssetBundle::IsLoaded(file));
    bundle->Unload(true);
    EXPECT_EQ(BundleSource::KeptOpenCount(), keptBefore);
}

// Past the limit of kept files a bundle opens its file for each read, and refuses to read another file that took
// its name.
TEST_F(AssetBundleTest, AFileChangedUnderALoadedBundleFailsItsLoadsButKeepsWhatWasLoaded) {
    NoFileKeptOpen noFileKeptOpen;
    const std::size_t keptBefore = BundleSource::KeptOpenCount();
    AssetBundle* bundle = Load();
    EXPECT_EQ(BundleSource::KeptOpenCount(), keptBefore);
    ASSERT_TRUE(bundle);
    Ref<Object> text = bundle->LoadAsset<TextAsset>("Assets/Data/Main.bytes");
    ASSERT_TRUE(WriteFileAtomically(file, "something else entirely"));
    std::string error;
    EXPECT_FALSE(bundle->LoadAsset<Texture2D>("icon", &error));
    EXPECT_NE(error.find("changed"), std::string::npos) << error;
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("Assets/Data/Main.bytes"), text.get());
    EXPECT_FALSE(AssetBundle::IsLoaded(file));  // the file there now is another one
}

std::string PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    std::string png = content::MadePng(1, 1, 3);
    for (int i = 0; i < 4; ++i) {
        png[16 + static_cast<size_t>(i)] = static_cast<char>(width >> (24 - 8 * i));
        png[20 + static_cast<size_t>(i)] = static_cast<char>(height >> (24 - 8 * i));
    }
    return png;
}

// Payloads that do not hold what their type says fail their load with a reason, and the bundle stays usable.
TEST_F(AssetBundleTest, PayloadsThatDoNotHoldTheirTypeFailTheirLoad) {
    std::string cut = content::MadePng(8, 8, 4);
    cut.resize(cut.size() / 2);
    struct Case {
        BundleEntryType type;
        std::string payload;
        const char* reason;
    };
    const Case cases[] = {
        {BundleEntryType::Texture, "not a picture at all", "not a PNG image"},
        {BundleEntryType::Texture, PngHeaderOnly(100000, 1), "out of range"},
        {BundleEntryType::Texture, PngHeaderOnly(0, 5), "out of range"},
        {BundleEntryType::Texture, cut, ""},
        {BundleEntryType::Template, "{\"name\": ", "not JSON"},
        {BundleEntryType::Template, std::string(5000, '[') + std::string(5000, ']'), "deeper than"},
        {BundleEntryType::Template, "[1, 2]", ""},
        {BundleEntryType::Template, R"({"name": "X", "colour": 1})", "unknown key"},
    };
    for (const Case& c : cases) {
        BundleWriter writer;
        writer.Add("Assets/Bad/bad.x", c.type, c.payload);
        writer.Add("Assets/Good/good.txt", BundleEntryType::TextAsset, "good");
        std::string error;
        AssetBundle* bundle = AssetBundle::LoadFromMemory(writer.Bytes(), &error);
        ASSERT_TRUE(bundle) << error;
        EXPECT_FALSE(bundle->LoadAsset("bad", Type::Of<Object>(), &error)) << c.payload.substr(0, 40);
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(bundle->LoadAsset<TextAsset>("good"));
        bundle->Unload(true);
    }

    BundleWriter scene;
    scene.Add("Assets/Lvl/deep.vantor", BundleEntryType::Scene, std::string(5000, '{'));
    AssetBundle* bundle = AssetBundle::LoadFromMemory(scene.Bytes());
    ASSERT_TRUE(bundle);
    std::string error;
    EXPECT_FALSE(bundle->LoadSceneText("deep", &error));
    EXPECT_FALSE(error.empty());
}

// A refused bundle is an ordinary failure with the reason, whatever its bytes.
TEST_F(AssetBundleTest, BrokenOrMisplacedBundleFilesAreRefused) {
    const std::string bytes = Sample();
    struct Case {
        const char* name;
        std::string contents;
        std::uint64_t offset;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"truncated", bytes.substr(0, bytes.size() - 1), 0},
        {"header only", bytes.substr(0, 32), 0},
        {"garbage", std::string(4096, '\xee'), 0},
        {"misplaced", "x" + bytes, 0},
        {"offset past its start", bytes, 1},
        {"offset past the end", bytes, bytes.size() + 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileAtomically(dir / "broken", c.contents));
        std::string error;
        EXPECT_FALSE(AssetBundle::LoadFromFile(dir / "broken", c.offset, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

// Bundles that once crashed the reader or made it allocate gigabytes, kept as the fuzzer found them: the all-types
// seed of the fuzz corpus with bytes of its names, template and textures changed. Each loads, every asset in it
// loads or fails with a reason, and the broken texture's refusal says what is wrong with it.
TEST_F(AssetBundleTest, BundlesTheFuzzerFoundLoadOrFailWithAReason) {
    const fs::path kept = fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "crashers" / "bundle";
    // What the decoder did with each before: a chunk length past 2^31 made it give up without a reason (read as a
    // null string), a data chunk stating a gigabyte made it allocate that much before it found the bytes missing,
    // and an empty first data chunk made it copy out of a buffer not allocated yet.
    const char* const files[] = {
        "png-chunk-length-past-int-max-cec1", "png-chunk-length-past-int-max-dc69",
        "png-data-chunk-of-a-gigabyte-4ba5",  "png-empty-first-data-chunk-2595",
        "png-empty-first-data-chunk-de35",    "png-empty-first-data-chunk-then-long-0bfc",
    };
    for (const char* file : files) {
        std::string error;
        AssetBundle* bundle = AssetBundle::LoadFromFile(kept / file, 0, &error);
        ASSERT_TRUE(bundle) << file << ": " << error;
        std::vector<std::string> refusals;
        size_t loaded = 0;
        for (const std::string& name : bundle->GetAllAssetNames()) {
            error.clear();
            if (bundle->LoadAsset(name, Type::Of<Object>(), &error))
                ++loaded;
            else
                refusals.push_back(error);
            error.clear();
            if (bundle->LoadAssetWithSubAssets(name, Type::Of<Object>(), &error))
                ++loaded;
            else
                refusals.push_back(error);
        }
        EXPECT_GE(loaded, 2u) << file;  // the text asset, alone and with its (no) sub-objects
        bool texture = false;
        for (const std::string& refusal : refusals) {
            EXPECT_FALSE(refusal.empty()) << file;
            texture = texture || refusal == "cannot decode image: a PNG chunk runs past the end of the image";
        }
        EXPECT_TRUE(texture) << file;
        bundle->Unload(true);
    }
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

}  // namespace
