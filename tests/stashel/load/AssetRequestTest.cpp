#include "stashel/load/AssetRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AssetFixture.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/scene/GameObject.h"
#include "engine/bundle/TextAsset.h"
#include "engine/image/Texture2D.h"
#include "engine/Time.h"
#include "stashel/core/Scheduler.h"
#include "stashel/load/BundleRequest.h"
#include "stashel/load/Dependencies.h"
#include "stashel/load/References.h"
#include "stashel/remote/Asset.h"

using namespace stashel;
namespace fs = std::filesystem;
using engine::TextAsset;

namespace {

class AssetRequestTest : public loadtest::AssetFixture {
protected:
    // "main.bundle" holds the asset "Assets/Data/main.bytes" (with two sub-objects) and the template
    // "Assets/UI/Panel.prefab", and depends on "a.bundle" and "b.bundle"; "other.bundle" holds "Assets/Data/other.bytes"
    // and depends on "a.bundle". Everything is on the server only.
    content::ContentSet MakeSet() {
        content::ContentSet set;
        auto& build = set.Build("BuildInPack");
        auto& main = build.Bundle("main.bundle");
        main.assets = {"Assets/Data/main.bytes", "Assets/UI/Panel.prefab"};
        main.deps = {"a.bundle", "b.bundle"};
        main.Asset("Assets/Data/main.bytes").subObjects = {{"first.bytes", "one"}, {"second.bytes", "two"}};
        build.Bundle("a.bundle").assets = {"Assets/Data/a.bytes"};
        build.Bundle("b.bundle").assets = {"Assets/Data/b.bytes"};
        auto& other = build.Bundle("other.bundle");
        other.assets = {"Assets/Data/other.bytes"};
        other.deps = {"a.bundle"};
        return set;
    }
    static std::string TextOf(engine::Object* object) {
        auto* text = dynamic_cast<TextAsset*>(object);
        return text ? text->bytes : "<none>";
    }
    static std::vector<std::string> BundlePaths(const Dependencies& set) {
        std::vector<std::string> paths;
        for (const auto& bundle : set.bundles()) paths.push_back(bundle->path);
        return paths;
    }
};

TEST_F(AssetRequestTest, APathThatTheVersionSetDoesNotListGivesNoRequest) {
    Install(MakeSet());
    EXPECT_FALSE(Asset::Load<TextAsset>("Assets/Data/missing.bytes"));
    EXPECT_FALSE(Asset::LoadAsync<TextAsset>("Assets/Data/missing.bytes"));
    EXPECT_TRUE(AssetRequest::Loaded.empty());
    EXPECT_TRUE(BundleRequest::Loaded.empty());
    EXPECT_TRUE(server->requests().empty());
}

// The asset's bundle is asked for first, then its dependencies in order; progress is 0.5 once they are in, then 1.
TEST_F(AssetRequestTest, TheBundlesComeFirstInOrderThenTheAsset) {
    Install(MakeSet());
    auto request = Asset::LoadAsync<TextAsset>("Assets/Data/main.bytes");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->path, "Assets/Data/main.bytes");
    std::vector<float> progress;
    bool sawHalf = false;
    std::vector<std::string> started;  // the bundle transfers in the order the downloader started them
    ASSERT_TRUE(player().RunUntil(
        [&] {
            progress.push_back(request->progress);
            if (started.empty() && Downloader::Progressing().size() == 3)
                for (const auto& transfer : Downloader::Progressing())
                    started.push_back(fs::path(transfer->content->savePath).filename().string());
            auto* set = Dependencies::Loaded.count(request->path) ? Dependencies::Loaded.at(request->path).get() : nullptr;
            if (set && set->isDone() && !request->isDone()) sawHalf = sawHalf || request->progress == 0.5f;
            return request->isDone();
        },
        20));
    ASSERT_EQ(request->result, Request::Result::Success) << request->error.value_or("");
    EXPECT_EQ(request->progress, 1.0f);
    EXPECT_TRUE(sawHalf);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(TextOf(request->asset.get()), "text asset Assets/Data/main.bytes");
    const Dependencies& set = *Dependencies::Loaded.at("Assets/Data/main.bytes");
    EXPECT_EQ(BundlePaths(set), (std::vector<std::string>{FileOf("main.bundle"), FileOf("a.bundle"), FileOf("b.bundle")}));
    EXPECT_EQ(started, (std::vector<std::string>{FileOf("main.bundle"), FileOf("a.bundle"), FileOf("b.bundle")}));
}

TEST_F(AssetRequestTest, AFailedDependencyFailsTheAssetWithItsError) {
    Install(MakeSet());
    server->SetScript("cdn/" + FileOf("b.bundle"), support::Script{.body = std::string(64, 'x')});
    Assets::FastVerifyMode = true;
    Downloader::MaxRetryTimes = 0;
    auto request = Asset::LoadAsync<TextAsset>("Assets/Data/main.bytes");
    ASSERT_TRUE(Run(*request));
    EXPECT_EQ(request->result, Request::Result::Failed);
    auto& b = BundleRequest::Loaded.at(FileOf("b.bundle"));
    EXPECT_EQ(b->result, Request::Result::Failed);
    EXPECT_FALSE(b->error.value_or("").empty());
    EXPECT_EQ(request->error, b->error);
    EXPECT_EQ(BundleRequest::Loaded.at(FileOf("main.bundle"))->result, Request::Result::Success);
    EXPECT_FALSE(request->asset);
}

// Two types of one path are two loads sharing one bundle set; the set's bundles are released once, when the last
// user goes, and a bundle that another live asset uses stays loaded.
TEST_F(AssetRequestTest, LoadsOfAPathShareOneBundleSetReleasedWithTheLastUser) {
    Install(MakeSet());
    auto text = Asset::LoadAsync<TextAsset>("Assets/Data/main.bytes");
    auto object = Asset::LoadAsync<engine::Object>("Assets/Data/main.bytes");
    auto other = Asset::LoadAsync<TextAsset>("Assets/Data/other.bytes");
    ASSERT_NE(text, object);
    ASSERT_TRUE(Run(*text));
    ASSERT_TRUE(Run(*object));
    ASSERT_TRUE(Run(*other));
    EXPECT_EQ(text->asset.get(), object->asset.get());  // one object per bundle entry
    const Dependencies& set = *Dependencies::Loaded.at("Assets/Data/main.bytes");
    EXPECT_EQ(set.refCount(), 2);
    auto& a = BundleRequest::Loaded.at(FileOf("a.bundle"));
    EXPECT_EQ(a->refCount(), 2);  // main's set and other's set
    EXPECT_EQ(BundleRequest::Loaded.at(FileOf("main.bundle"))->refCount(), 1);
    EXPECT_EQ(References::assetWithReferences.at("Assets/Data/main.bytes"), 2);

    engine::Ref<engine::Object> loaded = text->asset;
    text->Release();
    Recycle();
    EXPECT_EQ(set.refCount(), 1);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(BundleRequest::Loaded.count(FileOf("main.bundle")), 1u);

    object->Release();
    Recycle();
    EXPECT_EQ(set.refCount(), 0);
    EXPECT_TRUE(set.bundles().empty());
    EXPECT_FALSE(loaded);  // unloaded with its bundle
    EXPECT_EQ(BundleRequest::Loaded.count(FileOf("main.bundle")), 0u);
    EXPECT_EQ(BundleRequest::Loaded.count(FileOf("b.bundle")), 0u);
    ASSERT_EQ(BundleRequest::Loaded.count(FileOf("a.bundle")), 1u);
    EXPECT_EQ(BundleRequest::Loaded.at(FileOf("a.bundle"))->refCount(), 1);
    EXPECT_TRUE(BundleRequest::AssetBundles.count("a.bundle"));
    EXPECT_FALSE(BundleRequest::AssetBundles.count("main.bundle"));
    EXPECT_EQ(TextOf(other->asset.get()), "text asset Assets/Data/other.bytes");
}

TEST_F(AssetRequestTest, GetReadsAFinishedLoadWithoutCounting) {
    Install(MakeSet());
    EXPECT_FALSE(Asset::Get<TextAsset>("Assets/Data/main.bytes"));
    auto request = Asset::Load<TextAsset>("Assets/Data/main.bytes");
    ASSERT_TRUE(request && request->isDone());
    EXPECT_EQ(Asset::Get<TextAsset>("Assets/Data/main.bytes"), request->asset.get());
    EXPECT_EQ(Asset::Get<TextAsset>("main"), nullptr);  // a text asset has no short name in the manifest
    EXPECT_FALSE(Asset::Get<engine::Texture2D>("Assets/Data/main.bytes"));
    EXPECT_FALSE(Asset::Get<engine::Object>("Assets/Data/main.bytes"));  // another key
    EXPECT_FALSE(Asset::GetAll<TextAsset>("Assets/Data/main.bytes"));
    EXPECT_EQ(request->refCount(), 1);

    // A second load of the path and type is the same complete request with two references.
    auto again = Asset::Load<TextAsset>("Assets/Data/main.bytes");
    EXPECT_EQ(again, request);
    EXPECT_EQ(request->refCount(), 2);
    EXPECT_EQ(References::assetWithReferences.at("Assets/Data/main.bytes"), 2);
}

// A load of all objects is its own load, also while the single load of the path and type is live.
TEST_F(AssetRequestTest, LoadAllIsNotAnsweredByALiveSingleLoad) {
    Install(MakeSet());
    auto single = Asset::LoadAsync<TextAsset>("Assets/Data/main.bytes");
    ASSERT_TRUE(Run(*single));
    auto all = Asset::LoadAllAsync<TextAsset>("Assets/Data/main.bytes");
    ASSERT_NE(all, single);
    ASSERT_TRUE(Run(*all));
    ASSERT_EQ(all->result, Request::Result::Success) << all->error.value_or("");
    EXPECT_TRUE(all->isAll);
    EXPECT_FALSE(single->isAll);
    EXPECT_FALSE(single->assets);
    const auto objects = all->allAssets();
    ASSERT_TRUE(objects);
    std::vector<std::string> texts;
    for (engine::Object* object : *objects) texts.push_back(TextOf(object));
    EXPECT_EQ(texts, (std::vector<std::string>{"text asset Assets/Data/main.bytes", "one", "two"}));
    auto typed = Asset::GetAll<TextAsset>("Assets/Data/main.bytes");
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->size(), 3u);
    EXPECT_EQ(Dependencies::Loaded.at("Assets/Data/main.bytes")->refCount(), 2);
}

TEST_F(AssetRequestTest, ASynchronousLoadDownloadsWithinTheCall) {
    Install(MakeSet());
    const int frame = engine::Time::frameCount();
    auto request = Asset::Load<engine::GameObject>("Assets/UI/Panel.prefab");
    ASSERT_TRUE(request);
    EXPECT_EQ(engine::Time::frameCount(), frame);
    ASSERT_TRUE(request->isDone());
    ASSERT_EQ(request->result, Request::Result::Success) << request->error.value_or("");
    ASSERT_TRUE(request->asset);
    EXPECT_EQ(request->asset->name, "Panel");
    EXPECT_EQ(Gets(FileOf("main.bundle")), 1u);
    EXPECT_TRUE(fs::exists(Local(FileOf("b.bundle"))));
    // Its queue still delivers the completion on its next pass.
    int delivered = 0;
    request->AddCompleted([&](Request&) { ++delivered; });
    player().StepFrames(2);
    EXPECT_EQ(delivered, 1);
}

// Bundles that do not open, however they are broken, fail the asset with the bundle's ordinary error.
TEST_F(AssetRequestTest, ABrokenBundleFailsTheAssetLoad) {
    auto set = MakeSet();
    Install(set);
    const std::string file = FileOf("b.bundle");
    const std::string whole = engine::ReadFile(site() / file).value();
    struct Case {
        const char* name;
        std::string bytes;
    };
    // A copy of the right size whose bundle claims one byte more than the file has: cut short, as the reader sees it.
    std::string truncated = whole;
    const std::uint64_t claimed = whole.size() + 1;
    for (int i = 0; i < 8; ++i) truncated[16 + i] = static_cast<char>((claimed >> (8 * i)) & 0xff);
    const Case cases[] = {
        {"truncated", truncated},
        {"garbage", std::string(whole.size(), '\x5a')},
        {"header only", whole.substr(0, 32) + std::string(whole.size() - 32, '\0')},
        {"shifted by a byte", "\n" + whole.substr(0, whole.size() - 1)},
    };
    Assets::FastVerifyMode = true;  // a local copy of the right size counts as downloaded
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.bytes.size(), whole.size());
        for (const char* name : {"main.bundle", "a.bundle"}) Place(FileOf(name));
        fs::create_directories(Local(file).parent_path());
        ASSERT_TRUE(engine::WriteFileAtomically(Local(file), c.bytes));
        auto request = Asset::Load<TextAsset>("Assets/Data/main.bytes");
        ASSERT_TRUE(request->isDone());
        EXPECT_EQ(request->result, Request::Result::Failed);
        EXPECT_EQ(request->error, "assetBundle == null, " + file);
        EXPECT_FALSE(fs::exists(Local(file)));  // deleted, so the next load fetches it again
        request->Release();
        Recycle();
        EXPECT_TRUE(BundleRequest::Loaded.empty());
    }
}

// A build-in bundle whose list gives the wrong start offset does not open.
TEST_F(AssetRequestTest, AMisplacedBuildInBundleFailsTheAssetLoad) {
    auto set = MakeSet();
    set.encryption = true;
    for (auto& bundle : set.Build("BuildInPack").bundles) {
        bundle.buildIn = true;
        bundle.offset = 40;
    }
    Install(set);
    for (auto& entry : Assets::PlayerAssets.data)
        if (entry.key == FileOf("a.bundle")) entry.offset = 41;
    Assets::PlayerAssets.OnDeserialize();
    auto request = Asset::Load<TextAsset>("Assets/Data/main.bytes");
    ASSERT_TRUE(request->isDone());
    EXPECT_EQ(request->result, Request::Result::Failed);
    EXPECT_EQ(request->error, "assetBundle == null, " + FileOf("a.bundle"));
    EXPECT_TRUE(fs::exists(packed() / FileOf("a.bundle")));  // never deleted from the build-in folder
    auto other = Asset::Load<TextAsset>("Assets/Data/b.bytes");
    EXPECT_EQ(other->result, Request::Result::Success) << other->error.value_or("");
}

// A path loaded again after a new version set loads the new set's bundles; the old manifest is freed once no load
// holds it.
TEST_F(AssetRequestTest, APathLoadedAgainAfterAnUpdateLoadsTheNewBundles) {
    auto set = MakeSet();
    Install(set);
    auto first = Asset::Load<TextAsset>("Assets/Data/main.bytes");
    ASSERT_EQ(first->result, Request::Result::Success);
    const std::string oldMain = FileOf("main.bundle");
    std::weak_ptr<Manifest> oldManifest = Assets::Versions.data[0]->manifest;

    set.timestamp = 2;
    set.Build("BuildInPack").Bundle("main.bundle").Asset("Assets/Data/main.bytes").content = "version two";
    Install(set);
    ASSERT_NE(FileOf("main.bundle"), oldMain);
    EXPECT_FALSE(oldManifest.expired());  // the live load keeps it
    EXPECT_EQ(TextOf(first->asset.get()), "text asset Assets/Data/main.bytes");

    first->Release();
    Recycle();
    EXPECT_TRUE(oldManifest.expired());
    auto second = Asset::Load<TextAsset>("Assets/Data/main.bytes");
    ASSERT_EQ(second->result, Request::Result::Success) << second->error.value_or("");
    EXPECT_EQ(TextOf(second->asset.get()), "version two");
    EXPECT_EQ(BundlePaths(*Dependencies::Loaded.at("Assets/Data/main.bytes"))[0], FileOf("main.bundle"));
}

// The scheduler tests its slice only after starts and completions; an asset whose bundles are in starts its object
// load only while the slice lasts, and otherwise on a later pass.
TEST_F(AssetRequestTest, AnAssetStartWaitsForAPassWithTimeLeft) {
    Install(MakeSet());
    auto first = Asset::Load<TextAsset>("Assets/Data/main.bytes");  // its bundles are loaded and stay
    ASSERT_EQ(first->result, Request::Result::Success) << first->error.value_or("");
    const float slice = Scheduler::MaxUpdateTimeSlice;
    Scheduler::MaxUpdateTimeSlice = -1;  // used up from the start of every pass
    auto panel = Asset::LoadAsync<engine::GameObject>("Assets/UI/Panel.prefab");
    ASSERT_TRUE(panel);
    player().StepFrames(4);
    EXPECT_FALSE(panel->isDone());
    EXPECT_EQ(panel->progress, 0.5f);  // the bundles are in
    EXPECT_EQ(engine::AssetBundle::QueuedAsyncLoads(), 0u);

    Scheduler::MaxUpdateTimeSlice = slice;
    player().Step();
    EXPECT_EQ(engine::AssetBundle::QueuedAsyncLoads(), 1u);
    ASSERT_TRUE(Run(*panel));
    EXPECT_EQ(panel->result, Request::Result::Success) << panel->error.value_or("");
    EXPECT_TRUE(panel->asset);
}

// A strategy factory may look up or load other assets itself; the load it serves is filed under its own key all the
// same, and leaves the table when it is recycled. One other path has a shorter key than the load's, the other a key
// that needs more room than any formed before it.
TEST_F(AssetRequestTest, AFactoryThatLooksUpOtherAssetsLeavesTheKeyOfItsLoadAlone) {
    const std::string longPath = "Assets/Data/" + std::string(400, 'l') + ".bytes";
    auto set = MakeSet();
    set.Build("BuildInPack").Bundle("other.bundle").assets.push_back(longPath);
    Install(set);
    const engine::Type& text = engine::Type::Of<TextAsset>();
    const std::string mainKey = AssetRequest::KeyOf("Assets/Data/main.bytes", text, false);
    enum class Inside { Get, GetAll, LoadAsync, LoadAllAsync };
    for (const std::string& other : {std::string("Assets/Data/a.bytes"), longPath}) {
        for (Inside inside : {Inside::Get, Inside::GetAll, Inside::LoadAsync, Inside::LoadAllAsync}) {
            SCOPED_TRACE(other.substr(0, 24) + " " + std::to_string(static_cast<int>(inside)));
            std::shared_ptr<AssetRequest> inner;
            AssetRequest::CreateHandler = [&](AssetRequest& request) {
                if (request.path == "Assets/Data/main.bytes") {
                    switch (inside) {
                        case Inside::Get: Asset::Get<TextAsset>(other); break;
                        case Inside::GetAll: Asset::GetAll<TextAsset>(other); break;
                        case Inside::LoadAsync: inner = Asset::LoadAsync<TextAsset>(other); break;
                        case Inside::LoadAllAsync: inner = Asset::LoadAllAsync<TextAsset>(other); break;
                    }
                }
                return AssetRequestState::MakeRuntimeHandler(request);
            };
            auto request = Asset::LoadAsync<TextAsset>("Assets/Data/main.bytes");
            ASSERT_TRUE(request);
            std::vector<std::string> keys, expected{mainKey};
            for (const auto& [key, live] : AssetRequest::Loaded) keys.push_back(key);
            if (inner) expected.push_back(AssetRequest::KeyOf(other, text, inside == Inside::LoadAllAsync));
            std::sort(keys.begin(), keys.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(keys, expected);
            ASSERT_TRUE(Run(*request));
            EXPECT_EQ(request->result, Request::Result::Success) << request->error.value_or("");
            request->Release();
            if (inner) {
                ASSERT_TRUE(Run(*inner));
                inner->Release();
            }
            request.reset();
            inner.reset();
            AssetRequest::CreateHandler = &AssetRequestState::MakeRuntimeHandler;
            Recycle();
            EXPECT_TRUE(AssetRequest::Loaded.empty());
        }
    }
}

// Reference counts: each load counts one; releases give them back; one release too many changes nothing.
TEST_F(AssetRequestTest, ReferenceCountSequences) {
    Install(MakeSet());
    const std::string path = "Assets/Data/other.bytes";
    auto one = Asset::LoadAsync<TextAsset>(path);
    auto two = Asset::LoadAsync<TextAsset>(path);
    ASSERT_EQ(one, two);
    ASSERT_TRUE(Run(*one));
    EXPECT_EQ(one->refCount(), 2);
    one->Release();
    one->Release();
    EXPECT_EQ(one->refCount(), 0);
    EXPECT_EQ(References::assetWithReferences.at(path), 0);
    one->Release();  // too many: logged, nothing changes
    EXPECT_EQ(one->refCount(), 0);
    EXPECT_EQ(References::assetWithReferences.at(path), 0);
    EXPECT_TRUE(log->Contains("Release " + path + " too many times 0."));

    // Loaded again before the recycler's turn: the same request, still complete, delivered again.
    auto back = Asset::LoadAsync<TextAsset>(path);
    EXPECT_EQ(back, one);
    EXPECT_TRUE(back->isDone());
    bool delivered = false;
    back->AddCompleted([&](Request&) { delivered = true; });
    ASSERT_TRUE(player().RunUntil([&] { return delivered; }, 5));
    EXPECT_EQ(back->asset.get(), one->asset.get());

    // Released and recycled: the next load takes the object from the pool and loads anew.
    AssetRequest* address = back.get();
    back->Release();
    one.reset();
    two.reset();
    back.reset();
    Recycle();
    EXPECT_TRUE(AssetRequest::Loaded.empty());
    EXPECT_EQ(AssetRequest::Unused.size(), 1u);
    auto pooled = Asset::LoadAsync<TextAsset>(path);
    EXPECT_EQ(pooled.get(), address);
    EXPECT_FALSE(pooled->isDone());
    ASSERT_TRUE(Run(*pooled));
    EXPECT_EQ(TextOf(pooled->asset.get()), "text asset Assets/Data/other.bytes");
}

}  // namespace
