#pragma once
// Reads the object-tree form that template and scene files share, in two passes: Build makes the objects and their
// components, SetFields then sets the fields, so that a field may name any object of the file.
//   node       {"name": text, "active": bool, "components": [component, ...], "children": [node, ...]}
//   component  {"type": registered type name, "enabled": bool, "fields": {"field name": value, ...}}
// Every key but a child's "name" and a component's "type" may be left out (active and enabled default to true).
// A reference field holds null (none), {"path": "A/B"} (an object of the same file, by its path) or
// {"template": "Name"} (that template's root; with "path", the object at that path below it). A component-typed
// reference takes the named object's component of the field's type.
// Main thread only.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/Json.h"
#include "engine/scene/Object.h"

namespace engine {

class Component;
class GameObject;

class TemplateReader {
public:
    // `source` names the file in log lines.
    explicit TemplateReader(std::string source) : source_(std::move(source)) {}

    // Checks the form of a node tree without building anything; false with the reason. `isRoot`: the node may
    // leave out its name (it then takes the file's).
    static bool Check(const Json& node, bool isRoot, std::string& error);

    // Builds a checked node tree under `parent` (null: a scene root) or, when `asset`, as a new asset root.
    // A scene tree's root stays inactive until Activate, so that nothing wakes before the fields are set.
    // `node` must outlive SetFields.
    GameObject* Build(const Json& node, GameObject* parent, bool asset, const std::string& defaultName);
    // Sets the fields of every component built, finding {"path": ...} references with `findPath`. A field that
    // cannot be set is logged as an error and keeps its value; the rest of the file still loads.
    void SetFields(const std::function<GameObject*(std::string_view path)>& findPath);
    // Gives the scene roots built their own active flags; their components wake now where they are active.
    void Activate();

private:
    struct Pending {
        Ref<Component> component;
        const Json* fields;
        std::string where;
    };
    void BuildContent(const Json& node, GameObject* object);
    void AddComponents(const Json& node, GameObject* object);
    GameObject* Resolve(const Json& reference, const std::function<GameObject*(std::string_view)>& findPath,
                        std::string& error) const;

    std::string source_;
    std::vector<Pending> pending_;
    std::vector<std::pair<Ref<GameObject>, bool>> sceneRoots_;
};

}  // namespace engine
