#pragma once
// Scene descriptions: the objects of a scene as a JSON file in the player's packed resources (Template.h), named like
// a template ("Launch" is "Resources/Launch.json"). The file is {"roots": [node, ...]} with nodes in the form
// TemplateReader describes; a {"path": ...} reference starts at a root of the same file ("Canvas/Dialog").
// Loading adds the roots to the running scene, in file order, and wakes their components once every field of the
// file is set; removing an earlier scene first is the scene manager's business.
// Main thread only.
#include <optional>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;

class SceneFile {
public:
    // The roots added, or nothing (with an error log) when the file is missing or malformed; nothing is added then.
    static std::optional<std::vector<GameObject*>> Load(std::string_view name);
    // The same from JSON text; `name` names the scene in log lines.
    static std::optional<std::vector<GameObject*>> Build(std::string_view name, std::string_view text);
    // Whether the text is a scene in this form; false with the reason.
    static bool Check(std::string_view text, std::string* error = nullptr);
};

}  // namespace engine
