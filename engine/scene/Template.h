#pragma once
// Templates and instantiation. A template is an object tree with components and their field values, kept as an asset
// outside the scene; Instantiate copies it (or any scene object) into the scene.
// The player's packed resources are the folder "Resources" in the application's data folder
// (Application::dataPath(), which is the packed-content folder unless the player is told otherwise); the template
// "MessageBox" is the file "Resources/MessageBox.json", "UI/Panel" is "Resources/UI/Panel.json". The file holds one
// object node in the form TemplateReader describes; the root is named after the template unless it names itself.
// Main thread only.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/scene/FieldTable.h"
#include "engine/scene/GameObject.h"

namespace engine {

class Template {
public:
    // The suffix that instantiation adds to the copy's name.
    static constexpr std::string_view kCloneSuffix = "(Clone)";

    static std::filesystem::path ResourcesFolder();
    // The file of a packed resource; nothing for a name that would leave the folder (absolute, "..", empty parts).
    static std::optional<std::filesystem::path> ResourceFile(std::string_view name);

    // The template of this name from the packed resources, read on first use and kept while the player runs (every
    // call gives the same object); null, with an error log, when the file is missing or malformed.
    static GameObject* Load(std::string_view name);
    // The component T on the root of that template.
    template <class T>
    static T* Load(std::string_view name) {
        GameObject* root = Load(name);
        return root ? root->GetComponent<T>() : nullptr;
    }
    // A new template from JSON text, not cached (for templates that come from elsewhere than the packed resources);
    // null with the reason in `error` when the text is not a template.
    static GameObject* Parse(std::string_view name, std::string_view text, std::string* error = nullptr);
};

// A copy of `original` with everything below it, under `parent` (null: a scene root), named like the original plus
// "(Clone)". Components are made by their registered type name and get every serialised field; a reference to an
// object inside the copied tree goes to its copy, any other reference stays. The copy's components wake only once the
// whole tree is built, and only where it is active. `copies`, when given, receives the originals' copies.
GameObject* Instantiate(const GameObject* original, GameObject* parent = nullptr, CopyMap* copies = nullptr);

// The copy of a component's object; returns the copy's counterpart of `original`.
template <class T>
    requires std::is_base_of_v<Component, T>
T* Instantiate(const T* original, GameObject* parent = nullptr) {
    CopyMap copies;
    if (!original || !Instantiate(original->gameObject(), parent, &copies)) return nullptr;
    auto it = copies.find(original);
    return it == copies.end() ? nullptr : dynamic_cast<T*>(it->second);
}

}  // namespace engine
