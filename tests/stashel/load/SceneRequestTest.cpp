// Scene loads: the main and additive bookkeeping, activation held back and given, one unload at a time, and the
// mends: a disposed request leaves `main` and `UnActives`, and a synchronous finish of a running engine load does not
// load the scene twice; a finish from inside the scene it replaces leaves its caller to the frame's end; an engine load
// that fails fails the request and leaves the scene before it with its load; what is loaded follows the bookkeeping
// whatever the order in which the loads are asked and ready. A strategy of the test stands in for the bundles: it is
// ready when the test says so and asks the engine's scene manager for the scene, which a bundle loaded by the test
// holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LoadFixture.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/io/Files.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "stashel/load/Scene.h"
#include "stashel/versions/Assets.h"

using namespace stashel;
namespace fs = std::filesystem;
using Result = Request::Result;

namespace {

bool strategiesReady = true;
std::set<std::string> notReady;  // paths whose strategy is not ready yet, as if their bundles were still coming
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
    bool IsReady() override { return strategiesReady && !notReady.count(request_.path); }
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

// Loads a scene from its own Update and, once the engine's load runs, finishes it within the call. What it notes after
// the call goes to `callerNotes`, not into itself, so that the test can tell whether it outlived the call.
struct CallerNote {
    bool alive;
    Result result;
};
std::vector<CallerNote>* callerNotes = nullptr;

class SceneCaller : public engine::Component {
public:
    std::string path;
    std::shared_ptr<SceneRequest> request;

protected:
    void Update() override {
        if (!request) request = Scene::LoadAsync(path);
        if (request->step() != SceneRequest::Step::Loading || request->isDone()) return;
        const int id = GetInstanceID();
        auto waited = request;
        waited->WaitForCompletion();
        callerNotes->push_back({engine::Object::IsAlive(id), waited->result});
    }
};

class SceneRequestTest : public probe::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        for (engine::GameObject* root : engine::GameObject::Roots())
            engine::Object::DontDestroyOnLoad(root);  // the asset system's components outlive single scene loads
        strategiesReady = true;
        notReady.clear();
        releases.clear();
        made.clear();
        strategyReleases = &releases;
        SceneRequest::CreateHandler = [](SceneRequest& r) { return std::make_unique<ProbeSceneHandler>(r); };
        // One manifest lists six scenes; the bundle of the test holds all but "Ghost", and "Broken" is no scene.
        const std::string json = R"({"build": "Base", "dirs": ["Assets/Scenes"],
            "assets": [{"name": "Battle.vantor", "dir": 0, "bundle": 0, "id": 0},
                       {"name": "Shop.vantor", "dir": 0, "bundle": 0, "id": 1},
                       {"name": "Inn.vantor", "dir": 0, "bundle": 0, "id": 2},
                       {"name": "Town.vantor", "dir": 0, "bundle": 0, "id": 3},
                       {"name": "Ghost.vantor", "dir": 0, "bundle": 0, "id": 4},
                       {"name": "Broken.vantor", "dir": 0, "bundle": 0, "id": 5}],
            "bundles": [{"name": "scenes.bundle", "hash": "h", "size": 1, "pack": -1}]})";
        auto versions = *Utility::LoadFromJson<Versions>(R"({"timestamp": 1, "data": [{"build": "Base"}]})");
        versions.data[0]->manifest = *Utility::LoadFromJson<Manifest>(json);
        Assets::Versions = versions;
        engine::BundleWriter writer;
        for (std::string name : {"Battle", "Shop", "Inn", "Town"})
            writer.Add("Assets/Scenes/" + name + ".vantor", engine::BundleEntryType::Scene,
                       R"({"roots": [{"name": ")" + name + R"(Root"}]})");
        writer.Add("Assets/Scenes/Broken.vantor", engine::BundleEntryType::Scene, R"({"roots": 5})");
        ASSERT_TRUE(engine::WriteFileAtomically(dir / "scenes.bundle", writer.Bytes()));
        bundle = engine::AssetBundle::LoadFromFile(dir / "scenes.bundle");
        ASSERT_TRUE(bundle);
    }
    void TearDown() override {
        LoadTest::TearDown();
        strategyReleases = nullptr;
    }

    static std::string PathOf(const std::string& name) { return "Assets/Scenes/" + name + ".vantor"; }
    std::shared_ptr<SceneRequest> Load(const std::string& name, bool additive = false) {
        auto request = Scene::LoadAsync(PathOf(name), additive);
        EXPECT_TRUE(request);
        made.push_back(request);
        return request;
    }
    std::shared_ptr<SceneRequest> LoadNow(const std::string& name, bool additive = false) {
        auto request = Scene::Load(PathOf(name), additive);
        EXPECT_TRUE(request);
        made.push_back(request);
        return request;
    }
    // Steps frames; after each, every loaded scene must have a load that is not torn down (its bundles held).
    void Frames(int frames) {
        std::set<std::string> orphans;
        for (int i = 0; i < frames; ++i) {
            player().Step();
            for (const std::string& scene : LoadedScenes()) {
                bool held = false;
                for (const auto& request : made) held = held || (request->path == scene && !Pooled(request.get()));
                if (!held) orphans.insert(scene);
            }
        }
        EXPECT_EQ(orphans, std::set<std::string>{}) << "loaded without a load";
    }
    // The loaded scenes' paths, in load order, without the untitled first scene.
    static std::vector<std::string> LoadedScenes() {
        std::vector<std::string> paths;
        for (int s = 0; s < engine::SceneManager::sceneCount(); ++s)
            if (auto path = engine::SceneManager::GetSceneAt(s).path(); !path.empty()) paths.push_back(path);
        return paths;
    }
    static std::vector<std::string> AdditivePaths() {
        std::vector<std::string> paths;
        for (const auto& request : SceneRequest::Additives) paths.push_back(request->path);
        return paths;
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
    std::vector<std::shared_ptr<SceneRequest>> made;
    engine::AssetBundle* bundle = nullptr;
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

// A component of the main scene loads another single scene and finishes it from its own Update once the engine's load
// runs: the finish replaces the caller's scene, and the caller goes at the end of the frame, not inside the call.
TEST_F(SceneRequestTest, AFinishFromInsideTheSceneItReplacesLeavesTheCallerToTheFrameEnd) {
    auto battle = Load("Battle");
    ASSERT_TRUE(Run(battle));
    std::vector<CallerNote> notes;
    callerNotes = &notes;
    engine::Ref<SceneCaller> caller = engine::GameObject::Create("Caller")->AddComponent<SceneCaller>();
    caller->path = PathOf("Town");
    player().StepFrames(3);
    callerNotes = nullptr;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].alive);
    EXPECT_EQ(notes[0].result, Result::Success);
    EXPECT_FALSE(caller);
    EXPECT_EQ(Count("TownRoot"), 1);
    EXPECT_EQ(Count("BattleRoot"), 0);
}

// A single load whose engine load fails (the scene's data cannot be read) fails with the engine's reason, the
// synchronous one as before; either way the scene before it stays, with its load, as `main`, and the failed load
// is torn down. A later single load replaces that scene as usual.
TEST_F(SceneRequestTest, AFailedSingleLoadFailsAndLeavesTheSceneBeforeItWithItsLoad) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<SceneRequest>()> load;
        const char* error;  // none: the engine's reason
    };
    const std::vector<Case> cases = {
        {"a scene file whose roots are no list", [this] { return Load("Broken"); }, nullptr},
        {"a scene whose bundle is unloaded before the engine reads it",
         [this] {
             auto town = Load("Town");
             player().StepUntil([&] { return town->step() == SceneRequest::Step::Loading; }, 5);
             bundle->Unload(false);
             bundle = nullptr;
             return town;
         },
         nullptr},
        {"a synchronous load of a scene file whose roots are no list", [this] { return LoadNow("Broken"); },
         "no scene"},  // the strategy's own
        {"a single load that calls off the one before it and fails",
         [this] {
             Load("Broken");
             return Load("Ghost");
         },
         "_loadAsync == null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases.front()) {
            TearDown();
            SetUp();
        }
        auto battle = Load("Battle");
        ASSERT_TRUE(Run(battle));
        auto failed = c.load();
        ASSERT_TRUE(Run(failed));
        EXPECT_EQ(failed->result, Result::Failed);
        if (c.error) {
            EXPECT_EQ(failed->error, c.error);
        } else {
            ASSERT_TRUE(failed->loadOperation());
            EXPECT_FALSE(failed->loadOperation()->error().empty());
            EXPECT_EQ(failed->error, failed->loadOperation()->error());
        }
        EXPECT_EQ(SceneRequest::main, battle);
        EXPECT_EQ(battle->refCount(), 1);
        Frames(30);
        EXPECT_TRUE(Pooled(failed.get()));
        EXPECT_EQ(LoadedScenes(), std::vector<std::string>{PathOf("Battle")});

        if (!bundle) bundle = engine::AssetBundle::LoadFromFile(dir / "scenes.bundle");
        auto inn = Load("Inn");
        ASSERT_TRUE(Run(inn));
        Frames(30);
        EXPECT_TRUE(Pooled(battle.get()));
        EXPECT_EQ(LoadedScenes(), std::vector<std::string>{PathOf("Inn")});
        EXPECT_FALSE(TooManyReleases());
    }
}

// Whatever the order in which loads are asked and become ready, and whether they are finished within a call, what is
// loaded at the end is what the bookkeeping says (the newest single load and the additive loads asked after it), and
// at no frame is a scene loaded whose load is torn down.
TEST_F(SceneRequestTest, WhatIsLoadedFollowsTheBookkeepingWhateverTheOrder) {
    struct Case {
        const char* name;
        std::function<void()> steps;
        std::vector<std::string> loaded;  // the scenes at the end: the main one, then the additive ones
    };
    const std::vector<Case> cases = {
        {"a held-back single load, then a synchronous single load of another scene",
         [this] {
             auto shop = Load("Shop");
             shop->allowSceneActivation(false);
             ASSERT_TRUE(Run(shop));
             Frames(3);
             LoadNow("Town");
         },
         {"Town"}},
        {"a single load whose engine load waits, then a synchronous single load of another scene",
         [this] {
             auto shop = Load("Shop");
             Frames(1);
             ASSERT_EQ(shop->step(), SceneRequest::Step::Loading);
             ASSERT_FALSE(shop->loadOperation()->isDone());
             LoadNow("Town");
         },
         {"Town"}},
        {"a single load whose bundles still load, then a synchronous single load of another scene",
         [this] {
             notReady = {PathOf("Shop")};
             auto shop = Load("Shop");
             auto ended = std::make_shared<Result>(Result::Default);
             shop->AddCompleted([ended](Request& request) { *ended = request.result; });
             Frames(1);
             LoadNow("Town");
             notReady.clear();
             Frames(5);
             EXPECT_EQ(*ended, Result::Cancelled);  // called off: the later load replaced it
         },
         {"Town"}},
        {"an additive load, then a single load in the same frame, the additive's bundles arriving later",
         [this] {
             notReady = {PathOf("Shop")};
             auto shop = Load("Shop", true);
             Load("Town");
             Frames(3);
             notReady.clear();
         },
         {"Town"}},
        {"a single load, then an additive load in the same frame, the single's bundles arriving later",
         [this] {
             notReady = {PathOf("Town")};
             Load("Town");
             Load("Shop", true);
             Frames(3);
             notReady.clear();
         },
         {"Town", "Shop"}},
        {"a single load whose bundles still load, then a synchronous additive load",
         [this] {
             notReady = {PathOf("Town")};
             Load("Town");
             LoadNow("Shop", true);
         },
         {"Town", "Shop"}},
        {"an additive load, then a synchronous single load, then a finish of the additive load",
         [this] {
             auto shop = Load("Shop", true);
             LoadNow("Town");
             shop->WaitForCompletion();
             EXPECT_EQ(shop->result, Result::Cancelled);
         },
         {"Town"}},
        {"a held-back single load while the scene before it stays",
         [this] {
             auto shop = Load("Shop");
             shop->allowSceneActivation(false);
             ASSERT_TRUE(Run(shop));
             Frames(30);
             EXPECT_EQ(LoadedScenes(), std::vector<std::string>{PathOf("Battle")});
             shop->allowSceneActivation(true);
         },
         {"Shop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases.front()) {
            TearDown();
            SetUp();
        }
        auto battle = Load("Battle");
        ASSERT_TRUE(Run(battle));
        c.steps();
        Frames(60);
        std::vector<std::string> expected;
        for (const std::string& name : c.loaded) expected.push_back(PathOf(name));
        EXPECT_EQ(LoadedScenes(), expected);
        ASSERT_TRUE(SceneRequest::main);
        EXPECT_EQ(SceneRequest::main->path, expected.front());
        EXPECT_EQ(engine::SceneManager::GetActiveScene().path(), expected.front());
        EXPECT_EQ(AdditivePaths(), std::vector<std::string>(expected.begin() + 1, expected.end()));
        EXPECT_FALSE(TooManyReleases());
    }
}

// A completion callback of an additive load gives it back and asks for a single load: the single load does not give
// back the additive's reference a second time, and the additive's scene goes with the single load.
TEST_F(SceneRequestTest, ACompletionThatGivesBackAnAdditiveAndLoadsAgain) {
    auto shop = Load("Shop", true);
    std::shared_ptr<SceneRequest> town;
    shop->AddCompleted([&](Request& request) {
        static_cast<SceneRequest&>(request).Release();
        town = Load("Town");
    });
    ASSERT_TRUE(player().StepUntil([&] { return town && town->isDone(); }, 10));
    Frames(30);
    EXPECT_FALSE(TooManyReleases());
    EXPECT_TRUE(Pooled(shop.get()));
    EXPECT_EQ(LoadedScenes(), std::vector<std::string>{PathOf("Town")});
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
