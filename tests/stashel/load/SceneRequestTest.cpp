// Scene loads: the main and additive bookkeeping, activation held back and given, one unload at a time, and the
// mends: a disposed request leaves `main` and `UnActives`, and a synchronous finish of a running engine load does not
// load the scene twice. A strategy of the test stands in for the bundles: it is ready when the test says so and asks
// the engine's scene manager for the scene, which a bundle loaded by the test holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "LoadFixture.h"
#include "engine/AssetBundle.h"
#include "engine/BundleWriter.h"
#include "engine/Files.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "stashel/core/Assets.h"
#include "stashel/load/Scene.h"

using namespace stashel;
namespace fs = std::filesystem;
using Result = Request::Result;

namespace {

bool strategiesReady = true;
std::map<std::string, int>* strategyReleases = nullptr;

class ProbeSceneHandler final : public SceneRequestHandler {
public:
    explicit ProbeSceneHandler(SceneRequest& request) : request_(request) {}
    float progressRate() const override { return 0.5f; }
    void OnStart() override {}
    void Update() override {}
    void Release() override {
        if (strategyReleases) ++(*strategyReleases)[request_.path];
    }
    std::shared_ptr<engine::AsyncOperation> LoadSceneAsync() override {
        return engine::SceneManager::LoadSceneAsync(Name(), Mode());
    }
    bool IsReady() override { return strategiesReady; }
    void WaitForCompletion() override {
        if (engine::SceneManager::LoadScene(Name(), Mode()).IsValid())
            request_.SetResult(Request::Result::Success);
        else
            request_.SetResult(Request::Result::Failed, "no scene");
    }

private:
    std::string Name() const { return fs::path(request_.path).stem().string(); }
    engine::LoadSceneMode Mode() const {
        return request_.withAdditive ? engine::LoadSceneMode::Additive : engine::LoadSceneMode::Single;
    }
    SceneRequest& request_;
};

class SceneRequestTest : public probe::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        for (engine::GameObject* root : engine::GameObject::Roots())
            engine::Object::DontDestroyOnLoad(root);  // the asset system's components outlive single scene loads
        strategiesReady = true;
        strategyReleases = &releases;
        SceneRequest::CreateHandler = [](SceneRequest& r) { return std::make_unique<ProbeSceneHandler>(r); };
        // One manifest lists five scenes; the bundle of the test holds all but "Ghost".
        const std::string json = R"({"build": "Base", "dirs": ["Assets/Scenes"],
            "assets": [{"name": "Battle.vantor", "dir": 0, "bundle": 0, "id": 0},
                       {"name": "Shop.vantor", "dir": 0, "bundle": 0, "id": 1},
                       {"name": "Inn.vantor", "dir": 0, "bundle": 0, "id": 2},
                       {"name": "Town.vantor", "dir": 0, "bundle": 0, "id": 3},
                       {"name": "Ghost.vantor", "dir": 0, "bundle": 0, "id": 4}],
            "bundles": [{"name": "scenes.bundle", "hash": "h", "size": 1, "pack": -1}]})";
        auto versions = *Utility::LoadFromJson<Versions>(R"({"timestamp": 1, "data": [{"build": "Base"}]})");
        versions.data[0]->manifest = *Utility::LoadFromJson<Manifest>(json);
        Assets::Versions = versions;
        engine::BundleWriter writer;
        for (std::string name : {"Battle", "Shop", "Inn", "Town"})
            writer.Add("Assets/Scenes/" + name + ".vantor", engine::BundleEntryType::Scene,
                       R"({"roots": [{"name": ")" + name + R"(Root"}]})");
        ASSERT_TRUE(engine::WriteFileAtomically(dir / "scenes.bundle", writer.Bytes()));
        ASSERT_TRUE(engine::AssetBundle::LoadFromFile(dir / "scenes.bundle"));
    }
    void TearDown() override {
        LoadTest::TearDown();
        strategyReleases = nullptr;
    }

    static std::string PathOf(const std::string& name) { return "Assets/Scenes/" + name + ".vantor"; }
    std::shared_ptr<SceneRequest> Load(const std::string& name, bool additive = false) {
        auto request = Scene::LoadAsync(PathOf(name), additive);
        EXPECT_TRUE(request);
        return request;
    }
    bool Run(const std::shared_ptr<SceneRequest>& request) {
        return player().StepUntil([&] { return request->isDone(); }, 60);
    }
    static bool Pooled(const SceneRequest* request) {
        auto& pool = SceneRequest::Unused;
        for (size_t i = 0; i < pool.size(); ++i)
            if (pool[i].get() == request) return true;
        return false;
    }
    static int Count(const std::string& rootName) {
        int n = 0;
        for (engine::GameObject* root : engine::GameObject::Roots()) n += root->name == rootName;
        return n;
    }
    bool TooManyReleases() const { return log->Contains("too many times"); }

    std::map<std::string, int> releases;
};

TEST_F(SceneRequestTest, ASingleLoadReplacesMainAndReleasesEachAdditiveOnce) {
    auto battle = Load("Battle");
    ASSERT_TRUE(Run(battle));
    auto shop = Load("Shop", true);
    auto inn = Load("Inn", true);
    EXPECT_EQ(SceneRequest::main, battle);  // additive loads leave it alone
    ASSERT_TRUE(Run(shop) && Run(inn));
    EXPECT_EQ(SceneRequest::Additives, (std::vector<std::shared_ptr<SceneRequest>>{shop, inn}));
    EXPECT_EQ(Count("ShopRoot") + Count("InnRoot"), 2);

    auto town = Load("Town");
    EXPECT_EQ(SceneRequest::main, town);
    EXPECT_TRUE(SceneRequest::Additives.empty());
    for (auto* released : {battle.get(), shop.get(), inn.get()}) {
        EXPECT_EQ(released->refCount(), 0);
        EXPECT_TRUE(WaitsForRecycling(released));
    }
    ASSERT_TRUE(Run(town));
    ASSERT_TRUE(player().StepUntil([&] { return Pooled(battle.get()) && Pooled(shop.get()) && Pooled(inn.get()); }, 60));
    EXPECT_FALSE(TooManyReleases());
    EXPECT_EQ((std::map<std::string, int>{{PathOf("Battle"), 1}, {PathOf("Shop"), 1}, {PathOf("Inn"), 1}}), releases);
    EXPECT_EQ(engine::SceneManager::sceneCount(), 1);  // the engine's single load replaced them all
    EXPECT_EQ(Count("TownRoot"), 1);
    EXPECT_EQ(town->refCount(), 1);
}

TEST_F(SceneRequestTest, HeldBackActivationCompletesAtNinetyPercentAndActivatesWhenSet) {
    auto shop = Load("Shop", true);
    shop->allowSceneActivation(false);
    ASSERT_TRUE(Run(shop));
    EXPECT_EQ(shop->result, Result::Success);
    EXPECT_EQ(shop->step(), SceneRequest::Step::Loading);
    EXPECT_FALSE(engine::SceneManager::GetSceneByPath(PathOf("Shop")).IsValid());  // loaded, not active
    EXPECT_EQ(SceneRequest::UnActives, std::vector<std::shared_ptr<SceneRequest>>{shop});
    player().StepFrames(3);
    EXPECT_EQ(Count("ShopRoot"), 0);
    shop->allowSceneActivation(true);
    ASSERT_TRUE(player().StepUntil([&] { return shop->loadOperation()->isDone(); }, 5));
    EXPECT_EQ(Count("ShopRoot"), 1);
}

// The progress reported on the way: half for the strategy's part, the engine's share after, 0.95 at the threshold.
TEST_F(SceneRequestTest, ProgressRunsFromTheStrategysHalfToOne) {
    strategiesReady = false;
    auto shop = Load("Shop", true);
    shop->allowSceneActivation(false);
    player().StepFrames(2);
    EXPECT_EQ(shop->step(), SceneRequest::Step::Waiting);
    strategiesReady = true;
    player().Step();  // the engine load starts
    EXPECT_EQ(shop->step(), SceneRequest::Step::Loading);
    ASSERT_TRUE(Run(shop));
    EXPECT_FLOAT_EQ(shop->progress, 1.0f);  // complete
    shop->allowSceneActivation(true);
}

// A second load with activation on activates what waits before it starts its own engine load.
TEST_F(SceneRequestTest, ASecondLoadActivatesWhatWaits) {
    auto shop = Load("Shop", true);
    shop->allowSceneActivation(false);
    ASSERT_TRUE(Run(shop));
    auto inn = Load("Inn", true);
    ASSERT_TRUE(Run(inn));
    EXPECT_TRUE(shop->allowSceneActivation());
    EXPECT_TRUE(SceneRequest::UnActives.empty());
    EXPECT_EQ(Count("ShopRoot"), 1);
    EXPECT_EQ(Count("InnRoot"), 1);
}

// Released alone, additive scenes are unloaded by recycling, one unload at a time.
TEST_F(SceneRequestTest, AdditivesReleasedAloneAreUnloadedOneAtATime) {
    auto shop = Load("Shop", true);
    auto inn = Load("Inn", true);
    ASSERT_TRUE(Run(shop) && Run(inn));
    shop->Release();
    inn->Release();
    size_t most = 0;
    ASSERT_TRUE(player().StepUntil([&] {
        most = std::max(most, SceneRequest::Unloading.size());
        return Pooled(shop.get()) && Pooled(inn.get());
    }, 60));
    EXPECT_EQ(most, 1u);
    EXPECT_EQ(Count("ShopRoot") + Count("InnRoot"), 0);
    EXPECT_TRUE(SceneRequest::Additives.empty());
    EXPECT_EQ(engine::SceneManager::sceneCount(), 1);
}

// Recycling a held-back request switches activation on and waits for the engine load before unloading.
TEST_F(SceneRequestTest, RecyclingAHeldBackRequestActivatesItFirst) {
    auto shop = Load("Shop", true);
    shop->allowSceneActivation(false);
    ASSERT_TRUE(Run(shop));
    shop->Release();
    bool seenBuilt = false;
    ASSERT_TRUE(player().StepUntil([&] {
        seenBuilt = seenBuilt || Count("ShopRoot") == 1;
        return Pooled(shop.get());
    }, 60));
    EXPECT_TRUE(seenBuilt);
    EXPECT_EQ(Count("ShopRoot"), 0);
    EXPECT_TRUE(SceneRequest::UnActives.empty());  // and a disposed request waits in it no more
}

// The caller gives back the main request's reference itself: once disposed it is no longer `main`, so the next single
// load (which may take the same pooled object) releases nothing of another load.
TEST_F(SceneRequestTest, ADisposedMainRequestIsNoLongerMain) {
    auto battle = Load("Battle");
    ASSERT_TRUE(Run(battle));
    battle->Release();
    ASSERT_TRUE(player().StepUntil([&] { return Pooled(battle.get()); }, 60));
    EXPECT_EQ(SceneRequest::main, nullptr);
    auto town = Load("Town");
    EXPECT_EQ(town, battle);  // the pooled object again
    EXPECT_EQ(town->refCount(), 1);
    ASSERT_TRUE(Run(town));
    EXPECT_EQ(town->result, Result::Success);
    EXPECT_FALSE(TooManyReleases());
}

// A synchronous finish of a request whose engine load runs already completes that load, activating it, and does not
// load the scene a second time.
TEST_F(SceneRequestTest, WaitingForARunningEngineLoadFinishesItOnce) {
    auto shop = Load("Shop", true);
    shop->allowSceneActivation(false);
    player().Step();
    ASSERT_EQ(shop->step(), SceneRequest::Step::Loading);
    ASSERT_FALSE(shop->isDone());
    shop->WaitForCompletion();
    EXPECT_TRUE(shop->isDone());
    EXPECT_EQ(shop->result, Result::Success);
    EXPECT_TRUE(shop->loadOperation()->isDone());
    EXPECT_EQ(Count("ShopRoot"), 1);
    player().StepFrames(3);
    EXPECT_EQ(Count("ShopRoot"), 1);
}

TEST_F(SceneRequestTest, SynchronousLoadsAndFailures) {
    EXPECT_FALSE(Scene::LoadAsync("Assets/Scenes/Missing.vantor"));
    EXPECT_FALSE(Scene::Load("Assets/Scenes/Missing.vantor"));

    auto inn = Scene::Load(PathOf("Inn"), true);  // within the call, without an engine load
    ASSERT_TRUE(inn);
    EXPECT_TRUE(inn->isDone());
    EXPECT_EQ(inn->result, Result::Success);
    EXPECT_EQ(inn->loadOperation(), nullptr);
    EXPECT_EQ(Count("InnRoot"), 1);

    auto ghost = Load("Ghost", true);  // listed, but the engine knows no such scene
    ASSERT_TRUE(Run(ghost));
    EXPECT_EQ(ghost->result, Result::Failed);
    EXPECT_EQ(ghost->error, "_loadAsync == null");
}

}  // namespace
