/*
 * Turns scene text into a tree of objects, or only checks it. Check and Build share Parse and
 * CheckScene, where an empty reason string means success. Build creates objects only after the
 * whole text has passed, so a refused scene leaves none behind. It then works in a fixed order:
 * all the roots, their fields, activation.
 */
#include "engine/scene/SceneFile.h"

#include "engine/Debug.h"
#include "engine/io/Files.h"
#include "engine/scene/GameObject.h"
#include "engine/io/Json.h"
#include "engine/scene/Template.h"
#include "engine/scene/TemplateReader.h"

namespace engine {
namespace {

// The scene's tree; a text that is not JSON, or nests deeper than any scene, gives nothing and the reason.
Json Parse(std::string_view text, std::string& error) {
    // The depth is tested on the raw text, before the parser builds a tree from it.
    if (!CheckJsonDepth(text, &error)) return Json();
    Json scene = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (scene.is_discarded()) error = "the text is not JSON";
    return scene;
}

bool CheckScene(const Json& scene, std::string& error) {
    // The size test refuses any key besides "roots".
    if (!scene.is_object() || !scene.contains("roots") || !scene["roots"].is_array() || scene.size() != 1) {
        error = "a scene is {\"roots\": [...]}";
        return false;
    }
    for (const auto& root : scene["roots"]) {
        if (!TemplateReader::Check(root, /*isRoot=*/false, error)) return false;
    }
    return true;
}

// "Canvas/Panel/Title" picks the root "Canvas" and looks up "Panel/Title" below it. The first root
// with the name decides, even when its children do not match.
GameObject* FindInRoots(const std::vector<GameObject*>& roots, std::string_view path) {
    auto slash = path.find('/');
    auto first = path.substr(0, slash);
    for (GameObject* root : roots) {
        if (root->name != first) continue;
        return slash == std::string_view::npos ? root : root->FindChild(path.substr(slash + 1));
    }
    return nullptr;
}

}  // namespace

bool SceneFile::Check(std::string_view text, std::string* error) {
    std::string reason;
    Json scene = Parse(text, reason);
    if (reason.empty()) CheckScene(scene, reason);
    // `error` is written only on failure; on success it keeps its old text.
    if (error && !reason.empty()) *error = reason;
    return reason.empty();
}

std::optional<std::vector<GameObject*>> SceneFile::Load(std::string_view name) {
    auto file = Template::ResourceFile(name);
    auto text = file ? ReadFile(*file) : std::nullopt;
    if (!text) {
        Debug::LogError("SceneFile: no scene '" + std::string(name) + "'" + (file ? " at " + file->string() : ""));
        return std::nullopt;
    }
    return Build(name, *text);
}

std::optional<std::vector<GameObject*>> SceneFile::Build(std::string_view name, std::string_view text) {
    std::string error;
    Json scene = Parse(text, error);
    if (error.empty()) CheckScene(scene, error);
    if (!error.empty()) {
        Debug::LogError("SceneFile: " + std::string(name) + ": " + error);
        return std::nullopt;
    }
    TemplateReader reader{std::string(name)};
    std::vector<GameObject*> roots;
    for (const auto& node : scene["roots"]) roots.push_back(reader.Build(node, nullptr, /*asset=*/false, {}));
    // Runs after the loop has built every root, so a field can refer to an object in a later root.
    // Paths are looked up among this scene's roots only.
    reader.SetFields([&roots](std::string_view path) { return FindInRoots(roots, path); });
    reader.Activate();
    return roots;
}

}  // namespace engine
