/*
 * Turns a parsed JSON node tree into game objects with components. Check walks the tree first, and
 * the building code relies on it, reading names, types and lists without testing them again. Build
 * creates the objects and queues one pending entry for each component that has fields; SetFields
 * works through that queue, and Activate then hands the scene roots their flags. The calls have to
 * come in that order, with the JSON kept alive until SetFields returns, because the queue points
 * into it.
 */
#include "engine/scene/TemplateReader.h"

#include <initializer_list>

#include "engine/scene/Component.h"
#include "engine/Debug.h"
#include "engine/scene/FieldTable.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Template.h"

namespace engine {
namespace {

// Deeper trees are refused: files may come from outside the application, and no screen is this deep.
constexpr int kMaxDepth = 256;

// The list under `key`, by reference (pending fields point into it), or an empty one.
const Json& List(const Json& node, const char* key) {
    // Static, so that the returned reference stays valid after the call.
    static const Json empty = Json::array();
    auto it = node.find(key);
    return it == node.end() ? empty : *it;
}

// Stops at the first key outside the list, so a misspelt key is refused instead of being silently
// ignored. `error` is written only on failure.
bool OnlyKeys(const Json& object, std::initializer_list<std::string_view> keys, const std::string& where,
              std::string& error) {
    for (const auto& item : object.items()) {
        bool known = false;
        for (auto key : keys) known = known || item.key() == key;
        if (!known) {
            error = where + ": unknown key \"" + item.key() + "\"";
            return false;
        }
    }
    return true;
}

// `test` is one of Json's is_... members, called on the value under `key`. A missing key passes,
// so required keys need their own test; a key that is present with null fails, as null is none of
// the kinds asked for here.
bool HasKind(const Json& object, const char* key, bool (Json::*test)() const noexcept, const char* kind,
             const std::string& where, std::string& error) {
    if (!object.contains(key) || (object[key].*test)()) return true;
    error = where + ": \"" + key + "\" must be " + kind;
    return false;
}

// Looks at the form only. Whether the type is registered shows in AddComponents, and whether the
// fields exist and take their values shows in SetFields; both log the problem and carry on.
bool CheckComponent(const Json& component, const std::string& where, std::string& error) {
    if (!component.is_object()) {
        error = where + ": a component must be an object";
        return false;
    }
    if (!component.contains("type") || !component["type"].is_string()) {
        error = where + ": a component needs a \"type\" text";
        return false;
    }
    return OnlyKeys(component, {"type", "enabled", "fields"}, where, error) &&
           HasKind(component, "enabled", &Json::is_boolean, "true or false", where, error) &&
           HasKind(component, "fields", &Json::is_object, "an object", where, error);
}

// The root has depth 0, so depth 256 still passes and 257 is refused. The limit also bounds
// BuildContent, which recurses through the same children.
bool CheckNode(const Json& node, bool isRoot, const std::string& where, int depth, std::string& error) {
    if (depth > kMaxDepth) {
        error = where + ": objects nested deeper than " + std::to_string(kMaxDepth);
        return false;
    }
    if (!node.is_object()) {
        error = where + ": an object node must be a JSON object";
        return false;
    }
    if (!isRoot && !node.contains("name")) {
        error = where + ": a child needs a \"name\"";
        return false;
    }
    if (!OnlyKeys(node, {"name", "active", "components", "children"}, where, error) ||
        !HasKind(node, "name", &Json::is_string, "a text", where, error) ||
        !HasKind(node, "active", &Json::is_boolean, "true or false", where, error) ||
        !HasKind(node, "components", &Json::is_array, "a list", where, error) ||
        !HasKind(node, "children", &Json::is_array, "a list", where, error))
        return false;
    // Read only after the kind checks, since value() throws when "name" holds something other than
    // text. The path grows on the way down: a root "Panel" gives "/Panel", and a fault in a
    // component of its child "Title" is reported at "/Panel/Title".
    std::string path = where + "/" + node.value("name", std::string());
    for (const auto& component : List(node, "components"))
        if (!CheckComponent(component, path, error)) return false;
    for (const auto& child : List(node, "children"))
        if (!CheckNode(child, false, path, depth + 1, error)) return false;
    return true;
}

}  // namespace

bool TemplateReader::Check(const Json& node, bool isRoot, std::string& error) {
    return CheckNode(node, isRoot, "", 0, error);
}

// Expects a node that passed Check. An asset root is created only when there is no parent;
// otherwise the object is created under the parent, and its own isAsset, not the argument, selects
// the branch below.
GameObject* TemplateReader::Build(const Json& node, GameObject* parent, bool asset, const std::string& defaultName) {
    auto name = node.value("name", defaultName);
    GameObject* root = asset && !parent ? GameObject::CreateAsset(name) : GameObject::Create(name, parent);
    bool active = node.value("active", true);
    // A scene root waits inactive for its fields; the objects below it take their own flags at once.
    if (root->isAsset()) {
        root->SetActive(active);
    } else {
        root->SetActive(false);
        // The wanted flag waits beside the root until Activate, so a root with "active": false
        // simply stays inactive.
        sceneRoots_.emplace_back(root, active);
    }
    // Has to follow the deactivation above: components added under an active root could wake
    // before their fields are set.
    BuildContent(node, root);
    return root;
}

// Works depth first, an object's components before its children, which is also the order in which
// SetFields later fills them.
void TemplateReader::BuildContent(const Json& node, GameObject* object) {
    AddComponents(node, object);
    for (const auto& child : List(node, "children")) {
        GameObject* childObject = GameObject::Create(child["name"].get<std::string>(), object);
        childObject->SetActive(child.value("active", true));
        BuildContent(child, childObject);
    }
}

void TemplateReader::AddComponents(const Json& node, GameObject* object) {
    for (const auto& entry : List(node, "components")) {
        auto type = entry["type"].get<std::string>();
        Component* component = object->AddComponent(type);
        // An unknown type costs only this component; its siblings and the child objects are still
        // built.
        if (!component) {
            Debug::LogError(source_ + ": " + object->GetPath() + ": the component type '" + type + "' is unknown",
                            object);
            continue;
        }
        component->SetEnabled(entry.value("enabled", true));
        // `entry` is a reference into the caller's JSON, so the stored address stays good only as
        // long as that document does. The log text is put together now, while the object is at
        // hand.
        if (entry.contains("fields")) pending_.push_back({component, &entry["fields"], object->GetPath() + " " + type});
    }
}

void TemplateReader::SetFields(const std::function<GameObject*(std::string_view path)>& findPath) {
    ReferenceResolver resolve = [&](const Json& reference, std::string& error) {
        return Resolve(reference, findPath, error);
    };
    for (const auto& item : pending_) {
        Component* component = item.component.get();
        // The queue holds a Ref, and an entry whose Ref no longer yields a component is passed
        // over.
        if (!component) continue;
        const FieldTable* table = component->Fields();
        for (const auto& field : item.fields->items()) {
            // Preset because Set is not called at all when the component has no field table; the
            // log line then still has a reason.
            std::string error = "no field named " + field.key();
            if (table && table->Set(*component, field.key(), field.value(), resolve, error)) continue;
            Debug::LogError(source_ + ": " + item.where + "." + field.key() + ": " + error, component);
        }
    }
    // The entries point into JSON that the caller may now release, and a second call must not set
    // the same fields again.
    pending_.clear();
}

// Wakes the roots in the order they were built and skips those that are gone. Clearing the list
// makes a repeated call do nothing. Asset roots are not in it, as Build set their flags directly.
void TemplateReader::Activate() {
    for (auto& [root, active] : sceneRoots_)
        if (root) root->SetActive(active);
    sceneRoots_.clear();
}

GameObject* TemplateReader::Resolve(const Json& reference,
                                    const std::function<GameObject*(std::string_view)>& findPath,
                                    std::string& error) const {
    // The empty object needs its own test, because the key and kind checks would both accept {}.
    bool wellFormed = reference.is_object() && !reference.empty() &&
                      OnlyKeys(reference, {"path", "template"}, "reference", error) &&
                      HasKind(reference, "path", &Json::is_string, "a text", "reference", error) &&
                      HasKind(reference, "template", &Json::is_string, "a text", "reference", error);
    if (!wellFormed) {
        // Replaces the narrower message from the checks with one that shows the accepted forms and
        // the value found.
        error = "a reference is null, {\"path\": ...} or {\"template\": ...}, found " + reference.dump();
        return nullptr;
    }
    // Stays empty when only "template" is given; FindChild then receives the empty path for the
    // template's root.
    auto path = reference.value("path", std::string());
    GameObject* found = nullptr;
    if (reference.contains("template")) {
        auto name = reference["template"].get<std::string>();
        GameObject* root = Template::Load(name);
        found = root ? root->FindChild(path) : nullptr;
        if (!found) error = root ? "the template '" + name + "' has no object at '" + path + "'"
                                 : "the template '" + name + "' could not be loaded";
    } else {
        found = findPath(path);
        if (!found) error = "no object at '" + path + "'";
    }
    return found;
}

}  // namespace engine
