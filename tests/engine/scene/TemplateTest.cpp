/*
 * Writes JSON templates into the test player's packed resources, loads them, and checks the object
 * trees that come out and the copies made from them. A load gives a dormant asset outside the
 * scene, and the same name gives the same root again; Instantiate turns an asset, or an object
 * already in the scene, into live objects. Gadget carries the fields to fill and notes what it saw
 * on waking, so the tests can tell whether values arrived before Awake. With faulty input, a bad
 * field or unknown component costs only itself, while a malformed file yields null.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/FieldTable.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Template.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "support/PlayerTest.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A component with a field of every kind, which records what it saw when it woke.
class Gadget : public Component {
    ENGINE_COMPONENT(Gadget)
public:
    bool flag = false;
    int count = 7;
    uint64_t size = 0;
    float ratio = 0;
    std::string label = "default";
    Ref<GameObject> target;
    Ref<Text> caption;
    Ref<Gadget> peer;
    std::function<void()> callback;  // not serialised

    // Neither this nor captionAtAwake is in the field table, so a copy starts with the defaults
    // and shows only its own waking.
    bool awake = false;
    std::string captionAtAwake = "(none)";

    // Reads through a reference to another object, so a caption noted here proves that references
    // were resolved, and the other object's text filled in, before waking.
    void Awake() override {
        awake = true;
        if (caption) captionAtAwake = caption->text;
    }

    // The names here are the keys the JSON uses. A member left out, such as callback, is neither
    // loaded nor copied by Instantiate. The table is static, so all Gadgets share one.
    const FieldTable* Fields() const override {
        static const FieldTable table{{MakeField("flag", &Gadget::flag), MakeField("count", &Gadget::count),
                                       MakeField("size", &Gadget::size), MakeField("ratio", &Gadget::ratio),
                                       MakeField("label", &Gadget::label), MakeField("target", &Gadget::target),
                                       MakeField("caption", &Gadget::caption), MakeField("peer", &Gadget::peer)}};
        return &table;
    }
};

// Never passed to ComponentRegistry::Register, so that Instantiate meets a type it cannot create.
class Unregistered : public Component {
    ENGINE_COMPONENT(Unregistered)
};

// The root has no name, so it takes the file's. Its references point to objects that come later in
// the text, so they can be resolved only once the tree exists; the empty path means the root
// itself. The size is the largest 64-bit value, which a double cannot hold exactly.
constexpr const char* kPanel = R"({
  "components": [{"type": "Gadget", "fields": {
      "flag": true, "count": -3, "size": 18446744073709551615, "ratio": 0.25, "label": "panel",
      "target": {"path": "Body/Hidden"}, "caption": {"path": "Body/Title"}, "peer": {"path": ""}}}],
  "children": [
    {"name": "Body", "children": [
      {"name": "Title", "components": [{"type": "Text", "fields": {"text": "标题", "font": "Medium"}}]},
      {"name": "Hidden", "active": false, "components": [{"type": "Gadget"}]},
      {"name": "Ok", "components": [{"type": "Button", "enabled": false}]}
    ]}
  ]
})";

class TemplateTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        ComponentRegistry::Register<Gadget>();
        WriteResource("Panel", kPanel);
    }

    // The name may hold folders: "UI/Holder" becomes packed/Resources/UI/Holder.json, with the
    // folders made as needed. The stream is a temporary, closed at the end of its statement, so
    // the text is on disk before a following Load reads it.
    void WriteResource(const std::string& name, const std::string& text) {
        fs::path file = dir / "packed" / "Resources" / (name + ".json");
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
};

TEST_F(TemplateTest, LoadsTheTreeWithFieldsAndReferencesByPath) {
    GameObject* root = Template::Load("Panel");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name, "Panel");  // named after the file when the root names nothing
    // The loaded tree is kept by name: a second load returns the same root and does not build
    // another.
    EXPECT_EQ(Template::Load("Panel"), root);
    auto* gadget = root->GetComponent<Gadget>();
    ASSERT_NE(gadget, nullptr);
    EXPECT_TRUE(gadget->flag);
    EXPECT_EQ(gadget->count, -3);
    EXPECT_EQ(gadget->size, UINT64_MAX);
    EXPECT_FLOAT_EQ(gadget->ratio, 0.25f);
    EXPECT_EQ(gadget->label, "panel");
    EXPECT_EQ(gadget->target.get(), root->FindChild("Body/Hidden"));
    EXPECT_EQ(gadget->caption.get(), root->FindChild("Body/Title")->GetComponent<Text>());
    EXPECT_EQ(gadget->peer.get(), gadget);
    EXPECT_EQ(gadget->caption->text, "标题");
    EXPECT_EQ(gadget->caption->font, "Medium");
    EXPECT_FALSE(root->FindChild("Body/Hidden")->activeSelf());
    EXPECT_FALSE(root->FindChild("Body/Ok")->GetComponent<Button>()->enabled());
}

TEST_F(TemplateTest, ATemplateIsAnAssetOutsideTheScene) {
    GameObject* root = Template::Load("Panel");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isAsset());
    EXPECT_TRUE(root->FindChild("Body/Title")->isAsset());
    EXPECT_FALSE(root->activeInHierarchy());
    EXPECT_FALSE(root->GetComponent<Gadget>()->awake);
    EXPECT_EQ(GameObject::Find("Panel"), nullptr);
    EXPECT_TRUE(GameObject::Roots().empty());
    // Destroying an asset is refused with a log line. The step gives a destroy put off to the
    // frame's end the chance to show itself.
    Object::Destroy(root);
    player().Step();
    EXPECT_EQ(Template::Load("Panel"), root);
    EXPECT_TRUE(log->Contains("Destroying assets is not permitted"));
    // Moving an asset into the scene is refused as well: its parent stays null.
    root->SetParent(GameObject::Create("scene"));
    EXPECT_EQ(root->parent(), nullptr);
}

TEST_F(TemplateTest, InstantiateCopiesUnderTheParentWithTheSuffixAndOwnReferences) {
    GameObject* original = Template::Load("Panel");
    // Changed on the loaded object, not in the file, so the copy shows whether Instantiate takes
    // the live values or reads the JSON again.
    original->GetComponent<Gadget>()->label = "changed on the template";
    original->GetComponent<Gadget>()->callback = [] {};
    auto* canvas = GameObject::Create("Canvas");

    GameObject* copy = Instantiate(original, canvas);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "Panel(Clone)");
    EXPECT_EQ(copy->parent(), canvas);
    EXPECT_FALSE(copy->isAsset());
    EXPECT_EQ(GameObject::Find("Canvas/Panel(Clone)/Body/Title"), copy->FindChild("Body/Title"));
    auto* gadget = copy->GetComponent<Gadget>();
    EXPECT_EQ(gadget->label, "changed on the template");  // the template's current serialised state
    EXPECT_FALSE(gadget->callback);                        // callbacks are not copied
    EXPECT_EQ(gadget->size, UINT64_MAX);
    // References into the copied tree are redirected to the matching objects of the copy; left as
    // they were, they would still lead to the template.
    EXPECT_EQ(gadget->target.get(), copy->FindChild("Body/Hidden"));
    EXPECT_EQ(gadget->caption.get(), copy->FindChild("Body/Title")->GetComponent<Text>());
    EXPECT_EQ(gadget->peer.get(), gadget);
    // Fields were set before the copy woke; the inactive child has not woken.
    EXPECT_TRUE(gadget->awake);
    EXPECT_EQ(gadget->captionAtAwake, "标题");
    auto* hidden = copy->FindChild("Body/Hidden");
    EXPECT_FALSE(hidden->activeSelf());
    EXPECT_FALSE(hidden->GetComponent<Gadget>()->awake);
    EXPECT_FALSE(copy->FindChild("Body/Ok")->GetComponent<Button>()->enabled());
    // Activating the child wakes it for the first time, as its own flag was all that held it back.
    hidden->SetActive(true);
    EXPECT_TRUE(hidden->GetComponent<Gadget>()->awake);

    // A second copy gets the same name, with no number added, and goes after the first among the
    // children.
    Instantiate(original, canvas);
    EXPECT_EQ(canvas->childCount(), 2);
    EXPECT_EQ(canvas->GetChild(1)->name, "Panel(Clone)");
}

TEST_F(TemplateTest, InstantiatingAComponentGivesTheCopysComponentAndKeepsOutsideReferences) {
    auto* scene = GameObject::Create("Scene");
    auto* outside = GameObject::Create("Outside");
    auto* original = GameObject::Create("Thing", scene)->AddComponent<Gadget>();
    original->target = outside;
    original->peer = original;
    // The child points up at its parent's component, which is still inside the copied tree, so
    // this reference must be redirected too.
    GameObject::Create("Child", original->gameObject())->AddComponent<Gadget>()->peer = original;

    Gadget* copy = Instantiate(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->gameObject()->name, "Thing(Clone)");
    // Without a parent argument the copy becomes a root, although the original sits under "Scene".
    EXPECT_EQ(copy->gameObject()->parent(), nullptr);
    EXPECT_EQ(copy->target.get(), outside);
    EXPECT_EQ(copy->peer.get(), copy);
    EXPECT_EQ(copy->gameObject()->FindChild("Child")->GetComponent<Gadget>()->peer.get(), copy);
}

TEST_F(TemplateTest, AnInactiveTemplateRootGivesAnInactiveCopyThatWakesWhenShown) {
    WriteResource("Dormant", R"({"name": "Sleeper", "active": false, "components": [{"type": "Gadget"}]})");
    GameObject* copy = Instantiate(Template::Load("Dormant"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "Sleeper(Clone)");
    EXPECT_FALSE(copy->activeSelf());
    EXPECT_FALSE(copy->GetComponent<Gadget>()->awake);
    copy->SetActive(true);
    EXPECT_TRUE(copy->GetComponent<Gadget>()->awake);
}

TEST_F(TemplateTest, ReferencesToOtherTemplatesAreTheLoadedTemplates) {
    WriteResource("UI/Holder", R"({"components": [{"type": "Gadget", "fields": {
        "target": {"template": "Panel"}, "caption": {"template": "Panel", "path": "Body/Title"}}}]})");
    GameObject* holder = Template::Load("UI/Holder");
    ASSERT_NE(holder, nullptr);
    // Only the last part of the resource name is used: "UI/Holder" gives "Holder".
    EXPECT_EQ(holder->name, "Holder");
    GameObject* panel = Template::Load("Panel");
    EXPECT_EQ(holder->GetComponent<Gadget>()->target.get(), panel);
    EXPECT_EQ(holder->GetComponent<Gadget>()->caption.get(), panel->FindChild("Body/Title")->GetComponent<Text>());
    // A copy of the holder still points at the template, which lies outside the copied tree.
    EXPECT_EQ(Instantiate(holder)->GetComponent<Gadget>()->target.get(), panel);
}

TEST_F(TemplateTest, BadFieldsAreLoggedAndTheRestLoads) {
    struct Case {
        const char* fields;
        const char* logged;
    };
    // Values of the wrong kind or out of range: 3000000000 is above the int maximum of 2147483647,
    // and -1 does not fit an unsigned size. Next come an unknown field and references that lead
    // nowhere: a missing path, a plain text, an object without the wanted component, and a missing
    // template.
    const Case cases[] = {
        {R"("count": 1.5)", "expected an integer"},
        {R"("count": 3000000000)", "expected an integer"},
        {R"("size": -1)", "expected an integer"},
        {R"("flag": 1)", "expected true or false"},
        {R"("label": 5)", "expected a text"},
        {R"("ratio": "x")", "expected a number"},
        {R"("nothing": 1)", "no field named nothing"},
        {R"("target": {"path": "Missing"})", "no object at 'Missing'"},
        {R"("target": "Body")", "a reference is null"},
        {R"("peer": {"template": "Panel", "path": "Body/Title"})", "has no Gadget component"},
        {R"("target": {"template": "Absent"})", "could not be loaded"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        // Several cases expect the same message, so one left from the case before would let this
        // one pass wrongly.
        log->Clear();
        // Each case needs a new name, since loading a used one would return the earlier tree
        // instead of reading the new text.
        std::string name = "Bad" + std::to_string(n++);
        WriteResource(name, std::string(R"({"components": [{"type": "Gadget", "fields": {)") + c.fields +
                                R"(}}, {"type": "Text", "fields": {"text": "kept"}}]})");
        GameObject* root = Template::Load(name);
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(log->Contains(c.logged));
        auto* gadget = root->GetComponent<Gadget>();
        // A refused value leaves the default in place (7 for count), and the Text after the Gadget
        // still loads.
        EXPECT_EQ(gadget->count, 7);
        EXPECT_EQ(gadget->label, "default");
        EXPECT_FALSE(gadget->target);
        EXPECT_EQ(root->GetComponent<Text>()->text, "kept");
    }
}

TEST_F(TemplateTest, MalformedOrMissingTemplatesLoadNothing) {
    // In order: not JSON, a root that is no object, a child without a name, an unknown key, a
    // component without a type, components that are no list, and an active flag that is no
    // boolean. Unlike a bad field value, each of these refuses the whole template.
    const char* cases[] = {
        "{not json",
        R"([1, 2])",
        R"({"children": [{"components": []}]})",
        R"({"children": [{"name": "a", "childs": []}]})",
        R"({"components": [{"fields": {}}]})",
        R"({"components": {"type": "Text"}})",
        R"({"active": "yes"})",
    };
    int n = 0;
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        std::string name = "Broken" + std::to_string(n++);
        WriteResource(name, text);
        EXPECT_EQ(Template::Load(name), nullptr);
    }
    // Nested deeper than any template (a field's value here): refused before anything walks or prints it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // 100000 nested lists against a limit of 256; code that recursed once per level could run out
    // of stack.
    WriteResource("Deep", R"({"components": [{"type": "Text", "fields": {"text": )" + deep + "}}]}");
    EXPECT_EQ(Template::Load("Deep"), nullptr);
    EXPECT_TRUE(log->Contains("JSON nested deeper than 256 levels"));
    // The failed loads leave no half-built trees among the player's assets. Panel's file exists
    // here but has not been loaded.
    EXPECT_TRUE(player().assets().empty());
    EXPECT_EQ(Template::Load("Nowhere"), nullptr);
    EXPECT_TRUE(log->Contains("no template 'Nowhere'"));
    // Names that climb out of the folder, are absolute, are empty or have an empty part are
    // refused before they become a file path.
    for (const char* name : {"../Panel", "/etc/passwd", "", "UI//Panel", "UI/"}) {
        EXPECT_FALSE(Template::ResourceFile(name)) << name;
        EXPECT_EQ(Template::Load(name), nullptr);
    }
}

TEST_F(TemplateTest, UnknownComponentTypesAreLoggedAndSkipped) {
    WriteResource("Odd", R"({"components": [{"type": "NoSuchThing"}, {"type": "Text", "fields": {"text": "ok"}}]})");
    GameObject* root = Template::Load("Odd");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(log->Contains("the component type 'NoSuchThing' is unknown"));
    EXPECT_EQ(root->GetComponent<Text>()->text, "ok");
}

TEST_F(TemplateTest, ATemplateThatNamesItselfFailsInsteadOfRecursing) {
    // The reference asks for "Loop" while "Loop" is still loading. Only that reference fails and
    // stays null; the outer load completes.
    WriteResource("Loop", R"({"components": [{"type": "Gadget", "fields": {"target": {"template": "Loop"}}}]})");
    GameObject* root = Template::Load("Loop");
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->GetComponent<Gadget>()->target);
    EXPECT_TRUE(log->Contains("'Loop' refers to itself"));
}

TEST_F(TemplateTest, ANewPlayerLoadsTemplatesAfresh) {
    // Held by Ref, which turns null when the restart ends the object, where a plain pointer would
    // dangle.
    Ref<GameObject> first = Template::Load("Panel");
    ASSERT_TRUE(first);
    RestartPlayer();
    EXPECT_FALSE(first);
    GameObject* again = Template::Load("Panel");
    ASSERT_NE(again, nullptr);
    // Compares ids, not addresses, because a new object may be given the memory of a freed one.
    // The Ref still knows its id after its object is gone.
    EXPECT_NE(again->GetInstanceID(), first.id());
}

TEST_F(TemplateTest, InstantiatingNothingOrAnUnregisteredTypeIsLogged) {
    // The cast gives the null a type, by which the overload is chosen.
    EXPECT_EQ(Instantiate(static_cast<const GameObject*>(nullptr)), nullptr);
    EXPECT_TRUE(log->Contains("the object to instantiate is null"));
    auto* original = GameObject::Create("Original");
    original->AddComponent<Unregistered>();
    // Added after the unregistered component, to show that skipping one does not stop the copying
    // of those behind it.
    original->AddComponent<Text>()->text = "copied";
    GameObject* copy = Instantiate(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(log->Contains("the component type 'Unregistered' is not registered"));
    EXPECT_EQ(copy->GetComponent<Unregistered>(), nullptr);
    EXPECT_EQ(copy->GetComponent<Text>()->text, "copied");
}

}  // namespace
