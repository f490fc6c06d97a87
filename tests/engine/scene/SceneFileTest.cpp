/*
 * Loads scenes from JSON and checks that objects, components and references come out complete, or
 * that nothing is added at all. The fixture writes a scene and a template as resource files, and
 * the loader finds them by name. A test component records its references at the moment it wakes,
 * which shows whether the fields were filled in first. The record goes through a file-wide pointer
 * to a list that belongs to the running test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/FieldTable.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/Template.h"
#include "engine/ui/Text.h"
#include "support/PlayerTest.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

std::vector<std::string>* woken = nullptr;

// Notes, when it wakes, what its references show, so that the test sees whether fields came before Awake.
class Holder : public Component {
    ENGINE_COMPONENT(Holder)
public:
    Ref<Text> label;
    Ref<Holder> other;
    Ref<GameObject> prototype;

    void Awake() override {
        if (woken)
            woken->push_back(gameObject()->name + ":" + (label ? label->text : "-") + ":" +
                             (other ? other->gameObject()->name : "-"));
    }

    const FieldTable* Fields() const override {
        // These names are the keys that the scene's "fields" objects use.
        static const FieldTable table{{MakeField("label", &Holder::label), MakeField("other", &Holder::other),
                                       MakeField("prototype", &Holder::prototype)}};
        return &table;
    }
};

// Canvas and Stashel refer to each other, so no build order could fill in both while creating them
// one by one. The third root is inactive, to show that it is added without waking.
constexpr const char* kScene = R"({"roots": [
  {"name": "Canvas", "components": [{"type": "Holder", "fields": {"other": {"path": "Stashel"}}}],
   "children": [{"name": "Label", "components": [{"type": "Text", "fields": {"text": "hello"}}]}]},
  {"name": "Stashel", "components": [{"type": "Holder", "fields": {
      "label": {"path": "Canvas/Label"}, "other": {"path": "Canvas"}, "prototype": {"template": "Box"}}}]},
  {"name": "Later", "active": false, "components": [{"type": "Holder"}]}
]})";

class SceneFileTest : public support::PlayerTest {
protected:
    std::vector<std::string> wakes;

    void SetUp() override {
        PlayerTest::SetUp();
        woken = &wakes;
        // Scene files name component types as text, so this one must be registered before a scene
        // that uses it is loaded.
        ComponentRegistry::Register<Holder>();
        Write("Box", R"({"components": [{"type": "Text"}]})");
        Write("Boot", kScene);
    }
    void TearDown() override {
        PlayerTest::TearDown();
        woken = nullptr;
    }
    void Write(const std::string& name, const std::string& text) {
        fs::path file = dir / "packed" / "Resources" / (name + ".json");
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anything loads it.
        std::ofstream(file) << text;
    }
};

TEST_F(SceneFileTest, AddsTheRootsWithReferencesAcrossThemAndWakesAfterEveryField) {
    auto roots = SceneFile::Load("Boot");
    ASSERT_TRUE(roots);
    ASSERT_EQ(roots->size(), 3u);
    // The roots come back in the order of the file, with nothing else in the scene.
    EXPECT_EQ(GameObject::Roots(), *roots);
    GameObject* canvas = GameObject::Find("Canvas");
    GameObject* stashel = GameObject::Find("Stashel");
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(stashel, nullptr);
    // The path names an object, but the field refers to a Holder, so the reference ends at that
    // object's component.
    EXPECT_EQ(canvas->GetComponent<Holder>()->other.get(), stashel->GetComponent<Holder>());
    EXPECT_EQ(stashel->GetComponent<Holder>()->label.get(), canvas->FindChild("Label")->GetComponent<Text>());
    // A template reference leads to the very object that Template::Load returns, not to a copy of
    // its own.
    EXPECT_EQ(stashel->GetComponent<Holder>()->prototype.get(), Template::Load("Box"));
    // Canvas points forward to Stashel, which was built after it: both woke with every field in place.
    EXPECT_EQ(wakes, (std::vector<std::string>{"Canvas:-:Stashel", "Stashel:hello:Canvas"}));
    EXPECT_EQ(GameObject::Find("Later"), nullptr);
    // Find skips inactive objects, so the third root is reached through the returned list.
    EXPECT_FALSE((*roots)[2]->activeSelf());
    player().Step();
    // A frame passes without waking the inactive holder, so there are still two entries.
    EXPECT_EQ(wakes.size(), 2u);
}

TEST_F(SceneFileTest, AMalformedOrMissingSceneAddsNothing) {
    // Each text breaks one rule: a list at the top, roots that are no list, an unknown key, a root
    // without a name, a name that is a number, and text that is not JSON. In the fifth, root A is
    // valid and the error sits in a child of B, yet A must not stay behind.
    const char* cases[] = {
        "[]",
        R"({"roots": {}})",
        R"({"roots": [], "extra": 1})",
        R"({"roots": [{"components": []}]})",
        R"({"roots": [{"name": "A"}, {"name": "B", "children": [{"name": 3}]}]})",
        "not json",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(SceneFile::Build("Broken", text));
        EXPECT_TRUE(GameObject::Roots().empty());
    }
    // Nested deeper than any scene (a field's value here): refused before anything walks or prints it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string text = R"({"roots": [{"name": "R", "components": [{"type": "RawImage", "fields": {"texture": )" +
                             deep + "}}]}]}";
    std::string error;
    // Check gives the reason as text without building anything; Build then refuses the same input.
    EXPECT_FALSE(SceneFile::Check(text, &error));
    EXPECT_EQ(error, "JSON nested deeper than 256 levels");
    EXPECT_FALSE(SceneFile::Build("Deep", text));
    EXPECT_TRUE(GameObject::Roots().empty());
    EXPECT_FALSE(SceneFile::Load("Missing"));
    EXPECT_TRUE(log->Contains("no scene 'Missing'"));
    EXPECT_FALSE(SceneFile::Load("../Boot"));
}

}  // namespace
