/*
 * Checks the object tree, component lifecycle, delayed calls and named messages by driving a
 * player one frame at a time. A probe component writes each callback as its tag, a dot and the
 * event name into a list owned by the running test. Tests usually clear that list after setting
 * up, then compare it with the exact order expected from the next step. The probe reaches the list
 * through a file-wide pointer, which the fixture sets before a test and clears after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerTest.h"

using namespace engine;

namespace {

// Points at the running test's trace, and is null outside a test, when probes note nothing.
std::vector<std::string>* events = nullptr;

class Probe : public Component {
    ENGINE_COMPONENT(Probe)
public:
    std::string tag = "p";
    bool spawnInUpdate = false;
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override {
        Note("Update");
        if (spawnInUpdate) {
            // Cleared before the new probe is added, so this spawns once and not on every frame.
            // The new probe gets its tag only after AddComponent returns, so its Awake and
            // OnEnable are noted under the default "p".
            spawnInUpdate = false;
            gameObject()->AddComponent<Probe>()->tag = tag + "+";
        }
    }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void Ping() { Note("Ping"); }
    void Say(const std::string& text) { Note("Say:" + text); }
    bool CallMethod(std::string_view method, const std::string& argument) override {
        static const MethodTable<Probe> table{{"Ping", &Probe::Ping}, {"Say", &Probe::Say}};
        // The probe's own methods are tried first, and a name not in the table goes on to the base
        // class.
        return table.Call(*this, method, argument) || Component::CallMethod(method, argument);
    }

private:
    void Note(const std::string& what) {
        if (events) events->push_back(tag + "." + what);
    }
};

class SceneTest : public support::PlayerTest {
protected:
    std::vector<std::string> trace;
    void SetUp() override {
        PlayerTest::SetUp();
        events = &trace;
    }
    void TearDown() override {
        // The base teardown runs while the pointer is still set, so any callback it causes has a
        // live list to write to.
        PlayerTest::TearDown();
        events = nullptr;
    }
};

TEST_F(SceneTest, FindsByNameAndPathAmongActiveObjectsOnly) {
    auto* ui = GameObject::Create("UIRoot");
    auto* canvas = GameObject::Create("Canvas", ui);
    auto* camera = GameObject::Create("Camera");
    auto* cameraCanvas = GameObject::Create("Canvas", camera);
    auto* hidden = GameObject::Create("Hidden", camera);
    hidden->SetActive(false);
    GameObject::Create("Inner", hidden);

    // Two objects have this name; the one under the first root is found.
    EXPECT_EQ(GameObject::Find("Canvas"), canvas);
    EXPECT_EQ(GameObject::Find("UIRoot/Canvas"), canvas);
    EXPECT_EQ(GameObject::Find("Camera/Canvas"), cameraCanvas);
    // Both Canvas objects have a parent, so a path that begins with a slash matches neither.
    EXPECT_EQ(GameObject::Find("/Canvas"), nullptr);
    // Inner was never switched off itself; its inactive parent is enough to hide it.
    EXPECT_EQ(GameObject::Find("Inner"), nullptr);
    EXPECT_EQ(GameObject::Find("Hidden"), nullptr);
    EXPECT_NE(camera->FindChild("Hidden/Inner"), nullptr);  // child paths include inactive objects
    EXPECT_EQ(cameraCanvas->GetPath(), "Camera/Canvas");
}

TEST_F(SceneTest, SiblingOrderAndReparenting) {
    auto* root = GameObject::Create("root");
    auto* a = GameObject::Create("a", root);
    auto* b = GameObject::Create("b", root);
    auto* c = GameObject::Create("c", root);
    // The order goes from a, b, c to c, a, b, which puts b at index 2. Moving a to the end then
    // gives c, b, a.
    c->SetAsFirstSibling();
    EXPECT_EQ(root->GetChild(0), c);
    EXPECT_EQ(b->GetSiblingIndex(), 2);
    a->SetAsLastSibling();
    EXPECT_EQ(root->GetChild(2), a);
    b->SetParent(nullptr);
    EXPECT_EQ(root->childCount(), 2);
    EXPECT_EQ(b->parent(), nullptr);
    // Child 0 is c, so this would close a loop in the tree; the call leaves root without a parent.
    root->SetParent(root->GetChild(0));  // never under its own descendant
    EXPECT_EQ(root->parent(), nullptr);
}

TEST_F(SceneTest, DestroyTakesEffectAtTheEndOfTheFrameAndIdsAreNeverReused) {
    auto* object = GameObject::Create("gone");
    GameObject::Create("child", object)->AddComponent<Probe>()->tag = "child";
    Ref<GameObject> ref(object);
    int id = object->GetInstanceID();
    Object::Destroy(object);
    EXPECT_TRUE(ref);  // still there until the frame ends
    player().Step();
    EXPECT_FALSE(ref);
    EXPECT_TRUE(ref == nullptr);
    EXPECT_EQ(GameObject::Find("gone"), nullptr);
    // Only the parent was destroyed, yet the child's component gets its OnDestroy too.
    EXPECT_NE(trace.end(), std::find(trace.begin(), trace.end(), "child.OnDestroy"));
    for (int i = 0; i < 100; ++i) EXPECT_NE(GameObject::Create("new")->GetInstanceID(), id);
}

TEST_F(SceneTest, LifecycleOrderOfComponents) {
    auto* active = GameObject::Create("active");
    active->AddComponent<Probe>()->tag = "a";
    auto* inactive = GameObject::Create("inactive");
    inactive->SetActive(false);
    auto* late = inactive->AddComponent<Probe>();
    late->tag = "b";
    EXPECT_EQ(trace, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));  // inside AddComponent, before the caller sets fields

    trace.clear();
    player().Step();
    EXPECT_EQ(trace, (std::vector<std::string>{"a.Start", "a.Update"}));

    trace.clear();
    // Awake and OnEnable run inside this call, while Start waits for the next step. By now the tag
    // is set, so they are noted under "b".
    inactive->SetActive(true);  // first activation wakes it
    active->GetComponent<Probe>()->SetEnabled(false);
    player().Step();
    EXPECT_EQ(trace, (std::vector<std::string>{"b.Awake", "b.OnEnable", "a.OnDisable", "b.Start", "b.Update"}));
}

TEST_F(SceneTest, ComponentsAddedDuringUpdateStartNextFrameInCreationOrder) {
    auto* object = GameObject::Create("o");
    auto* first = object->AddComponent<Probe>();
    first->tag = "1";
    first->spawnInUpdate = true;
    object->AddComponent<Probe>()->tag = "2";
    // In this frame the first probe spawns "1+", whose Start is still to come. In the next frame
    // that Start runs ahead of all updates, and its Update comes last because it was created
    // third.
    player().Step();
    trace.clear();
    player().Step();
    EXPECT_EQ(trace, (std::vector<std::string>{"1+.Start", "1.Update", "2.Update", "1+.Update"}));
}

TEST_F(SceneTest, ComponentsByTypeAndInChildrenIncludingInactive) {
    // Adding a component by its name needs the type registered first; an unknown name gives null.
    ComponentRegistry::Register<Probe>();
    auto* root = GameObject::Create("root");
    auto* hidden = GameObject::Create("hidden", root);
    hidden->SetActive(false);
    auto* deep = static_cast<Probe*>(GameObject::Create("deep", hidden)->AddComponent("Probe"));
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(root->AddComponent("NoSuchType"), nullptr);
    // The object holding the probe is active itself, but its parent is not, so the default search
    // passes it over.
    EXPECT_EQ(root->GetComponentInChildren<Probe>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Probe>(/*includeInactive=*/true), deep);
    EXPECT_EQ(hidden->FindChild("deep")->GetComponent("Probe"), deep);
}

TEST_F(SceneTest, DelayedCallsAndMessagesByMethodName) {
    auto* object = GameObject::Create("MobileAPI");
    auto* probe = object->AddComponent<Probe>();
    probe->tag = "m";
    player().Step();
    trace.clear();

    probe->Invoke("Ping", 0.05f);
    // Neither an unknown method nor an unknown object name stops the frame; each leaves its name
    // in the log.
    probe->Invoke("Missing", 0);
    EXPECT_TRUE(probe->IsInvoking("Ping"));
    player().PostMessage("MobileAPI", "Say", "hello");
    player().PostMessage("Nobody", "Say", "lost");
    player().Step();
    // The message arrives before that frame's Update, and the delayed Ping is not yet due.
    EXPECT_EQ(trace, (std::vector<std::string>{"m.Say:hello", "m.Update"}));
    EXPECT_TRUE(log->Contains("Missing"));
    EXPECT_TRUE(log->Contains("Nobody"));
    player().StepFrames(3);
    // The trace was not cleared in between, so a count of one shows that the call came due in the
    // later frames and did not repeat.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "m.Ping"), 1);
    EXPECT_FALSE(probe->IsInvoking("Ping"));

    // Even with no delay the call does not run at once, so it can still be cancelled. The count
    // stays at the one from before.
    probe->Invoke("Ping", 0);
    probe->CancelInvoke("Ping");
    player().Step();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "m.Ping"), 1);
}

TEST_F(SceneTest, EndOfThePlayerEndsEveryComponent) {
    GameObject::Create("o")->AddComponent<Probe>()->tag = "o";
    player().Step();
    trace.clear();
    RestartPlayer();
    EXPECT_EQ(trace, (std::vector<std::string>{"o.OnDisable", "o.OnDestroy"}));
}

}  // namespace
