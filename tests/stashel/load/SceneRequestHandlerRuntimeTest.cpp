// The default strategy of scene loads against real bundles: the scene's bundle set first, then the engine's load;
// a failed bundle fails a synchronous load with its error and an asynchronous one with "_loadAsync == null"; a scene
// that the engine cannot read fails with the engine's reason, and the scene before it keeps its bundles.
#include "stashel/load/SceneRequestHandlerRuntime.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "AssetFixture.h"
#include "engine/scene/SceneManager.h"
#include "stashel/load/BundleRequest.h"
#include "stashel/load/Scene.h"

using namespace stashel;
namespace fs = std::filesystem;
using Result = Request::Result;

namespace {

constexpr const char* kBattle = "Assets/Scenes/Battle.vantor";
constexpr const char* kShop = "Assets/Scenes/Shop.vantor";
constexpr const char* kBroken = "Assets/Scenes/Broken.vantor";

class SceneRequestHandlerRuntimeTest : public loadtest::AssetFixture {
protected:
    void SetUp() override {
        AssetFixture::SetUp();
        engine::Object::DontDestroyOnLoad(engine::GameObject::Find("Stashel"));
        auto& build = set.Build("BuildInPack");
        build.Bundle("battle.bundle").assets = {kBattle};
        build.Bundle("battle.bundle").deps = {"shared.bundle"};
        build.Bundle("shop.bundle").assets = {kShop};
        build.Bundle("shop.bundle").deps = {"shared.bundle"};
        build.Bundle("shared.bundle").assets = {"Assets/Data/shared.bytes"};
        build.Bundle("broken.bundle").assets = {kBroken};
        build.Bundle("broken.bundle").Asset(kBroken).content = R"({"roots": 5})";
    }
    content::ContentSet set;
};

TEST_F(SceneRequestHandlerRuntimeTest, BundlesFirstThenTheSceneByName) {
    Install(set);
    auto battle = Scene::LoadAsync(kBattle);
    ASSERT_TRUE(battle);
    float beforeScene = 0;
    ASSERT_TRUE(player().RunUntil([&] {
        if (battle->step() == SceneRequest::Step::Waiting) beforeScene = std::max(beforeScene, battle->progress);
        return battle->isDone();
    }, 20));
    EXPECT_EQ(battle->result, Result::Success) << battle->error.value_or("");
    EXPECT_LE(beforeScene, 0.5f);
    const engine::Scene scene = engine::SceneManager::GetSceneByPath(kBattle);
    ASSERT_TRUE(scene.IsValid());
    EXPECT_EQ(scene.name(), "Battle");
    EXPECT_EQ(scene, engine::SceneManager::GetActiveScene());

    auto shop = Scene::Load(kShop, true);  // within the call: the bundles are read, then the scene
    ASSERT_TRUE(shop);
    EXPECT_TRUE(shop->isDone());
    EXPECT_EQ(shop->result, Result::Success) << shop->error.value_or("");
    EXPECT_TRUE(engine::SceneManager::GetSceneByPath(kShop).IsValid());
    EXPECT_EQ(Gets(FileOf("shared.bundle")), 1u);  // one bundle load for both scenes

    shop->Release();  // the additive scene goes, and its own bundle with it
    Recycle();
    EXPECT_FALSE(engine::SceneManager::GetSceneByPath(kShop).IsValid());
    EXPECT_EQ(BundleRequest::Loaded.count(FileOf("shop.bundle")), 0u);
    EXPECT_EQ(BundleRequest::Loaded.count(FileOf("shared.bundle")), 1u);  // still the main scene's
}

TEST_F(SceneRequestHandlerRuntimeTest, AFailedBundleFailsBothWays) {
    Install(set);
    fs::remove(site() / FileOf("battle.bundle"));
    Downloader::MaxRetryTimes = 0;
    auto async = Scene::LoadAsync(kBattle, true);
    ASSERT_TRUE(Run(*async));
    EXPECT_EQ(async->result, Result::Failed);
    EXPECT_EQ(async->error, "_loadAsync == null");  // the scene was asked for by name all the same

    auto sync = Scene::Load(kBattle, true);  // the failed bundle load is shared: its error comes back
    ASSERT_TRUE(sync->isDone());
    EXPECT_EQ(sync->result, Result::Failed);
    EXPECT_EQ(sync->error, BundleRequest::Loaded.at(FileOf("battle.bundle"))->error);
    EXPECT_FALSE(engine::SceneManager::GetSceneByPath(kBattle).IsValid());
}

TEST_F(SceneRequestHandlerRuntimeTest, ASceneThatTheEngineCannotReadFailsAndTheSceneBeforeKeepsItsBundles) {
    Install(set);
    auto battle = Scene::LoadAsync(kBattle);
    ASSERT_TRUE(Run(*battle));
    ASSERT_EQ(battle->result, Result::Success);
    auto broken = Scene::LoadAsync(kBroken);
    ASSERT_TRUE(Run(*broken));
    EXPECT_EQ(broken->result, Result::Failed);
    EXPECT_EQ(broken->error, "a scene is {\"roots\": [...]}");  // the engine's reason
    EXPECT_EQ(SceneRequest::main, battle);
    Recycle();
    EXPECT_TRUE(engine::SceneManager::GetSceneByPath(kBattle).IsValid());
    EXPECT_EQ(BundleRequest::Loaded.count(FileOf("battle.bundle")), 1u);
    EXPECT_EQ(BundleRequest::Loaded.count(FileOf("broken.bundle")), 0u);
}

}  // namespace
