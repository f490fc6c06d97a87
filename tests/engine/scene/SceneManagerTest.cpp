// The scene manager: scenes from bundles and packed files, single and additive loads over later frames, the
// activation flag holding a load (and those behind it) at 0.9, unloads, and the immediate destroy it uses.
#include "engine/scene/SceneManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/scene/Component.h"
#include "engine/io/Files.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerTest.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

std::vector<std::string>* ended = nullptr;

// Notes its object's name when it is destroyed.
class EndProbe : public Component {
protected:
    void OnDestroy() override {
        if (ended) ended->push_back(gameObject()->name);
    }
};

// Asks for scene operations from its own Update and finishes the last one within the call. What it notes after the
// call goes to `finishes`, not into itself, so that the test can tell whether it outlived the call.
struct Finish {
    bool callerAlive, finished;
};
std::vector<Finish>* finishes = nullptr;

class Finisher : public Component {
public:
    std::function<std::shared_ptr<AsyncOperation>()> ask;

protected:
    void Update() override {
        if (!ask) return;
        auto operation = std::exchange(ask, nullptr)();
        ASSERT_TRUE(operation);
        const int id = GetInstanceID();
        const bool finished = SceneManager::FinishNow(*operation);
        finishes->push_back({Object::IsAlive(id), finished});
    }
};

// Finishes a scene operation from its end callback.
class EndFinisher : public Component {
public:
    std::shared_ptr<AsyncOperation> next;
    std::vector<bool>* answers = nullptr;

protected:
    void OnDestroy() override {
        if (next) answers->push_back(SceneManager::FinishNow(*next));
    }
};

class SceneManagerTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        ended = &ends;
        BundleWriter writer;
        writer.Add("Assets/Scenes/Battle.vantor", BundleEntryType::Scene, R"({"roots": [{"name": "BattleRoot"}]})");
        writer.Add("Assets/Scenes/Shop.vantor", BundleEntryType::Scene,
                   R"({"roots": [{"name": "ShopRoot"}, {"name": "ShopSky"}]})");
        writer.Add("Assets/Scenes/Inn.vantor", BundleEntryType::Scene, R"({"roots": [{"name": "InnRoot"}]})");
        ASSERT_TRUE(WriteFileAtomically(dir / "scenes.bundle", writer.Bytes()));
        bundle = AssetBundle::LoadFromFile(dir / "scenes.bundle");
        ASSERT_TRUE(bundle);
        ASSERT_TRUE(WriteFileAtomically(dir / "packed" / "Resources" / "Title.json", R"({"roots": [{"name": "TitleRoot"}]})"));
        kept = GameObject::Create("Kept");
        kept->AddComponent<EndProbe>();
        Object::DontDestroyOnLoad(kept.get());
        first = GameObject::Create("First");
        first->AddComponent<EndProbe>();
    }
    void TearDown() override {
        PlayerTest::TearDown();
        ended = nullptr;
    }
    static std::vector<std::string> Names(const Scene& scene) {
        std::vector<std::string> names;
        for (GameObject* root : scene.GetRootGameObjects()) names.push_back(root->name);
        return names;
    }
    static std::vector<std::string> RootNames() {
        std::vector<std::string> names;
        for (GameObject* root : GameObject::Roots()) names.push_back(root->name);
        return names;
    }

    std::vector<std::string> ends;
    AssetBundle* bundle = nullptr;
    Ref<GameObject> kept, first;
};

TEST_F(SceneManagerTest, ASingleLoadReadsThenReplacesEveryRootThatIsNotKept) {
    const Scene untitled = SceneManager::GetActiveScene();
    EXPECT_TRUE(untitled.IsValid());
    EXPECT_EQ(Names(untitled), (std::vector<std::string>{"Kept", "First"}));

    auto load = SceneManager::LoadSceneAsync("Battle");
    ASSERT_TRUE(load);
    EXPECT_FALSE(load->isDone());
    EXPECT_EQ(load->progress(), 0.0f);
    player().Step();  // read
    EXPECT_FALSE(load->isDone());
    EXPECT_FLOAT_EQ(load->progress(), 0.9f);
    EXPECT_TRUE(first);
    player().Step();  // built
    EXPECT_TRUE(load->isDone());
    EXPECT_EQ(load->progress(), 1.0f);
    EXPECT_FALSE(first);
    EXPECT_EQ(ends, (std::vector<std::string>{"First"}));
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"Kept", "BattleRoot"}));

    EXPECT_FALSE(untitled.IsValid());
    const Scene battle = SceneManager::GetSceneByPath("Assets/Scenes/Battle.vantor");
    ASSERT_TRUE(battle.IsValid());
    EXPECT_EQ(battle, SceneManager::GetActiveScene());
    EXPECT_EQ(battle.name(), "Battle");
    EXPECT_EQ(Names(battle), std::vector<std::string>{"BattleRoot"});
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    EXPECT_EQ(GameObject::Create("Later")->sceneHandle(), battle.handle);  // new roots join the active scene
}

TEST_F(SceneManagerTest, AdditiveScenesStandBesideAndUnloadOneByOne) {
    auto shop = SceneManager::LoadSceneAsync("Assets/Scenes/Shop.vantor", LoadSceneMode::Additive);
    auto inn = SceneManager::LoadSceneAsync("Inn", LoadSceneMode::Additive);
    ASSERT_TRUE(player().StepUntil([&] { return shop->isDone() && inn->isDone(); }, 10));
    EXPECT_EQ(SceneManager::sceneCount(), 3);
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"Kept", "First", "ShopRoot", "ShopSky", "InnRoot"}));
    EXPECT_EQ(SceneManager::GetActiveScene(), SceneManager::GetSceneAt(0));  // additive loads leave it alone

    auto unloadShop = SceneManager::UnloadSceneAsync("Shop");
    auto unloadInn = SceneManager::UnloadSceneAsync("Assets/Scenes/Inn.vantor");
    ASSERT_TRUE(unloadShop && unloadInn);
    player().Step();
    EXPECT_TRUE(unloadShop->isDone());
    EXPECT_FALSE(unloadInn->isDone());  // one operation per frame
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"Kept", "First", "InnRoot"}));
    EXPECT_FALSE(SceneManager::GetSceneByName("Shop").IsValid());
    player().Step();
    EXPECT_TRUE(unloadInn->isDone());
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"Kept", "First"}));
    EXPECT_TRUE(ends.empty());  // the kept root and the first scene's are untouched

    EXPECT_FALSE(SceneManager::UnloadSceneAsync("Shop"));  // not loaded
    EXPECT_FALSE(SceneManager::UnloadSceneAsync(""));       // the untitled scene, the only one left
}

// A load held back stays at 0.9 with its scene read but not built, and holds up the load behind it.
TEST_F(SceneManagerTest, AHeldBackLoadStaysAtNinetyPercentAndHoldsUpTheNext) {
    auto held = SceneManager::LoadSceneAsync("Shop", LoadSceneMode::Additive);
    held->allowSceneActivation = false;
    auto next = SceneManager::LoadSceneAsync("Inn", LoadSceneMode::Additive);
    player().StepFrames(5);
    EXPECT_FLOAT_EQ(held->progress(), 0.9f);
    EXPECT_FALSE(held->isDone());
    EXPECT_EQ(next->progress(), 0.0f);
    EXPECT_FALSE(SceneManager::GetSceneByName("Shop").IsValid());
    EXPECT_FALSE(SceneManager::FinishNow(*next));  // cannot pass the held one
    held->allowSceneActivation = true;
    player().Step();
    EXPECT_TRUE(held->isDone());
    EXPECT_TRUE(SceneManager::GetSceneByName("Shop").IsValid());
    EXPECT_TRUE(SceneManager::FinishNow(*next));  // within the call
    EXPECT_TRUE(next->isDone());
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"Kept", "First", "ShopRoot", "ShopSky", "InnRoot"}));
}

// The synchronous load builds within the call; what a single one replaces goes at the end of the frame.
TEST_F(SceneManagerTest, ASynchronousLoadBuildsWithinTheCall) {
    const Scene title = SceneManager::LoadScene("Title");  // a packed scene file
    ASSERT_TRUE(title.IsValid());
    EXPECT_EQ(title.path(), "Title");
    EXPECT_EQ(Names(title), std::vector<std::string>{"TitleRoot"});
    EXPECT_EQ(SceneManager::GetActiveScene(), title);
    EXPECT_TRUE(first && first->IsMarkedForDestroy());
    player().Step();
    EXPECT_FALSE(first);
    EXPECT_TRUE(kept);
    const Scene shop = SceneManager::LoadScene("Shop", LoadSceneMode::Additive);
    EXPECT_EQ(Names(shop), (std::vector<std::string>{"ShopRoot", "ShopSky"}));
    EXPECT_EQ(SceneManager::sceneCount(), 2);
}

TEST_F(SceneManagerTest, AnUnknownOrUnreadableSceneLoadsNothing) {
    EXPECT_FALSE(SceneManager::LoadSceneAsync("Nowhere"));
    EXPECT_FALSE(SceneManager::LoadScene("Nowhere").IsValid());
    EXPECT_FALSE(SceneManager::LoadSceneAsync("../Title"));
    EXPECT_TRUE(log->Contains("Scene 'Nowhere' cannot be loaded"));

    auto load = SceneManager::LoadSceneAsync("Battle");  // its bundle goes before the scene is read
    bundle->Unload(true);
    player().Step();
    EXPECT_TRUE(load->isDone());
    EXPECT_FALSE(load->error().empty());
    EXPECT_TRUE(first);  // nothing replaced
    EXPECT_EQ(SceneManager::sceneCount(), 1);
}

// A finish asked from a component of a scene that the finished operations remove (the waited one, or one queued ahead
// of it) leaves the component to the end of the frame, as Destroy does.
TEST_F(SceneManagerTest, AFinishFromInsideTheSceneItRemovesLeavesTheCallerToTheEndOfTheFrame) {
    struct Case {
        const char* name;
        bool inShop;  // the caller's root belongs to an additive scene "Shop" instead of the untitled one
        std::function<std::shared_ptr<AsyncOperation>()> ask;
        std::vector<std::string> rootsAfter;
    };
    const std::vector<Case> cases = {
        {"a single load of another scene", false, [] { return SceneManager::LoadSceneAsync("Battle"); },
         {"Kept", "BattleRoot"}},
        {"an unload of its own scene ahead of an additive load", true,
         [] {
             SceneManager::UnloadSceneAsync("Shop");
             return SceneManager::LoadSceneAsync("Inn", LoadSceneMode::Additive);
         },
         {"Kept", "First", "InnRoot"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases.front()) {
            TearDown();
            SetUp();
        }
        if (c.inShop) {
            SceneManager::LoadScene("Shop", LoadSceneMode::Additive);
            ASSERT_TRUE(SceneManager::SetActiveScene(SceneManager::GetSceneByName("Shop")));
        }
        std::vector<Finish> noted;
        finishes = &noted;
        Ref<Finisher> caller = GameObject::Create("Caller")->AddComponent<Finisher>();
        caller->ask = c.ask;
        player().Step();
        finishes = nullptr;
        ASSERT_EQ(noted.size(), 1u);
        EXPECT_TRUE(noted[0].callerAlive);  // marked, and destroyed with the frame's end
        EXPECT_TRUE(noted[0].finished);
        EXPECT_FALSE(caller);
        EXPECT_EQ(RootNames(), c.rootsAfter);
    }
}

// A synchronous load comes after the operations asked before it: they run first, within the call.
TEST_F(SceneManagerTest, ASynchronousLoadRunsTheOperationsAskedBeforeIt) {
    auto battle = SceneManager::LoadSceneAsync("Battle");
    auto inn = SceneManager::LoadSceneAsync("Inn", LoadSceneMode::Additive);
    const Scene shop = SceneManager::LoadScene("Shop");
    EXPECT_TRUE(battle->isDone() && inn->isDone());
    player().StepFrames(2);
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"Kept", "ShopRoot", "ShopSky"}));
    EXPECT_EQ(SceneManager::GetActiveScene(), shop);
    EXPECT_EQ(SceneManager::sceneCount(), 1);
}

// While the frame's turn builds a single scene, a root that it destroys asks from its end callback to finish the
// next operation: that waits for the frames, and the scenes load once each, in order.
TEST_F(SceneManagerTest, AFinishAskedWhileAnOperationRunsWaitsForTheFrames) {
    auto battle = SceneManager::LoadSceneAsync("Battle");
    auto* finisher = first->AddComponent<EndFinisher>();
    std::vector<bool> answers;
    finisher->answers = &answers;
    finisher->next = SceneManager::LoadSceneAsync("Inn", LoadSceneMode::Additive);
    auto inn = finisher->next;
    ASSERT_TRUE(player().StepUntil([&] { return inn->isDone(); }, 10));
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_TRUE(battle->isDone());
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"Kept", "BattleRoot", "InnRoot"}));
    EXPECT_EQ(SceneManager::sceneCount(), 2);
}

TEST_F(SceneManagerTest, DestroyImmediateEndsTheObjectWithinTheCall) {
    GameObject* child = GameObject::Create("Child", first.get());
    child->AddComponent<EndProbe>();
    Object::DestroyImmediate(first.get());
    EXPECT_FALSE(first);
    EXPECT_EQ(ends, (std::vector<std::string>{"First", "Child"}));
    EXPECT_EQ(RootNames(), std::vector<std::string>{"Kept"});
    player().StepFrames(2);  // the frame loop carries on over the freed components
    EXPECT_TRUE(kept);
}

}  // namespace
