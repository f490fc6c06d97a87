/*
 * Turns resource names into JSON files, builds inactive-to-the-scene asset trees from them and
 * copies object trees into the scene. Load caches each tree by name and leaves the building to
 * Parse, which checks the whole text before it makes any object. Parse and Instantiate both work
 * in two passes, first all objects and components, then their fields, so that a field may refer to
 * an object that comes later in the tree.
 */
#include "engine/scene/Template.h"

#include <map>
#include <set>

#include "engine/Application.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/Debug.h"
#include "engine/io/Files.h"
#include "engine/io/Json.h"
#include "engine/scene/TemplateReader.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

// Loaded templates by name. The entries die with the player that owns the assets, so a new player loads afresh.
std::map<std::string, Ref<GameObject>, std::less<>>& Loaded() {
    // A Ref can go empty while its entry stays, so Load tests it and overwrites a dead entry. The
    // std::less<> comparison allows lookups by string_view without making a string.
    static std::map<std::string, Ref<GameObject>, std::less<>> loaded;
    return loaded;
}

// Names being loaded right now, so that a template that names itself through others fails instead of recursing.
std::set<std::string, std::less<>>& Loading() {
    static std::set<std::string, std::less<>> loading;
    return loading;
}

// Gives "Dialog" for "UI/Dialog", and the whole name when it has no slash.
std::string LastSegment(std::string_view name) {
    auto slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// Copies a tree in two calls: CopyObject makes the objects and components and notes each original
// with its copy, then CopyFields fills the fields with that complete map at hand. The map belongs
// to the caller and must outlive the copier.
class Copier {
public:
    explicit Copier(CopyMap& copies) : copies_(copies) {}

    GameObject* CopyObject(const GameObject* original, GameObject* copy) {
        copies_[original] = copy;
        for (const auto& component : original->components()) CopyComponent(*component, copy);
        for (int i = 0; i < original->childCount(); ++i) {
            const GameObject* child = original->GetChild(i);
            if (child->IsMarkedForDestroy()) continue;
            // Created under a copy that Instantiate keeps inactive at its root, so setting the
            // child's own flag wakes nothing yet.
            GameObject* childCopy = GameObject::Create(child->name, copy);
            childCopy->SetActive(child->activeSelf());
            CopyObject(child, childCopy);
        }
        return copy;
    }

    void CopyFields() const {
        for (auto [original, copy] : components_)
            if (const FieldTable* table = original->Fields()) table->CopyAll(*original, *copy, copies_);
    }

private:
    void CopyComponent(const Component& original, GameObject* copy) {
        if (original.IsMarkedForDestroy()) return;
        // Made by type name through the registry, so a type that is not registered is logged and
        // left out while the rest of the tree is still copied.
        Component* component = copy->AddComponent(original.TypeName());
        if (!component) {
            Debug::LogError("Instantiate: the component type '" + std::string(original.TypeName()) +
                                "' is not registered; the copy of " + original.gameObject()->GetPath() + " lacks it",
                            copy);
            return;
        }
        component->SetEnabled(original.enabled());
        copies_[&original] = component;
        components_.emplace_back(&original, component);
    }

    CopyMap& copies_;
    std::vector<std::pair<const Component*, Component*>> components_;
};

}  // namespace

fs::path Template::ResourcesFolder() { return fs::path(Application::dataPath()) / "Resources"; }

// Accepts plain relative names only: "UI/Dialog" gives Resources/UI/Dialog.json, while an empty
// name, "/UI", "UI/../Dialog" and "UI/" give nothing.
std::optional<fs::path> Template::ResourceFile(std::string_view name) {
    fs::path relative(name);
    if (name.empty() || relative.is_absolute()) return std::nullopt;
    for (const auto& part : relative)
        if (part.empty() || part == "." || part == "..") return std::nullopt;
    // Walking a path merges repeated slashes, so "UI//Dialog" passes the loop above and has to be
    // caught in the text. Otherwise one file could be cached under two names.
    if (name.back() == '/' || name.find("//") != std::string_view::npos) return std::nullopt;
    // The suffix is added to the text instead of replacing an extension, so "Wave1.2" becomes
    // "Wave1.2.json".
    return ResourcesFolder() / (std::string(name) + ".json");
}

GameObject* Template::Load(std::string_view name) {
    auto& loaded = Loaded();
    if (auto it = loaded.find(name); it != loaded.end() && it->second) return it->second.get();
    auto file = ResourceFile(name);
    if (!file) {
        Debug::LogError("Template: '" + std::string(name) + "' is not a resource name");
        return nullptr;
    }
    // If A refers to B and B back to A, the second Load of A finds its name here, as A enters the
    // cache only once it is complete.
    if (Loading().count(name)) {
        Debug::LogError("Template: '" + std::string(name) + "' refers to itself");
        return nullptr;
    }
    auto text = ReadFile(*file);
    if (!text) {
        Debug::LogError("Template: no template '" + std::string(name) + "' at " + file->string());
        return nullptr;
    }
    Loading().emplace(name);
    std::string error;
    GameObject* root = Parse(name, *text, &error);
    // Removed before the result is looked at, so a failed parse does not leave the name blocked.
    // Failures are not cached, and the next Load reads the file again.
    Loading().erase(Loading().find(name));
    if (!root) {
        Debug::LogError("Template: " + file->string() + ": " + error);
        return nullptr;
    }
    loaded[std::string(name)] = root;
    return root;
}

GameObject* Template::Parse(std::string_view name, std::string_view text, std::string* error) {
    std::string reason;
    Json node;
    if (CheckJsonDepth(text, &reason)) {  // nested deeper than any template: never built
        node = Json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (node.is_discarded())
            reason = "the text is not JSON";
        else
            TemplateReader::Check(node, /*isRoot=*/true, reason);
    }
    // An empty reason is the sign of success for all three checks: depth, JSON syntax and template
    // form.
    if (!reason.empty()) {
        if (error) *error = reason;
        return nullptr;
    }
    TemplateReader reader{std::string(name)};
    GameObject* root = reader.Build(node, nullptr, /*asset=*/true, LastSegment(name));
    // Paths in the fields are resolved from the template's root, which works only now that the
    // whole tree exists.
    reader.SetFields([root](std::string_view path) { return root->FindChild(path); });
    return root;
}

GameObject* Instantiate(const GameObject* original, GameObject* parent, CopyMap* copies) {
    if (!original || original->IsMarkedForDestroy()) {
        Debug::LogError("Instantiate: the object to instantiate is null");
        return nullptr;
    }
    // Serves as the map when the caller does not ask for one. A caller's map holds the
    // original-to-copy pairs afterwards.
    CopyMap own;
    Copier copier(copies ? *copies : own);
    // The copy stays inactive while it is built, so that no component wakes before its fields are set.
    GameObject* copy = GameObject::Create(original->name + std::string(Template::kCloneSuffix), parent);
    copy->SetActive(false);
    copier.CopyObject(original, copy);
    copier.CopyFields();
    // Takes the original's own flag, so a copy of an inactive object stays inactive.
    copy->SetActive(original->activeSelf());
    return copy;
}

}  // namespace engine
