/*
 * Keeps the list of loaded scenes and works through a queue of loads and unloads, one step at a
 * time. Advance is the single place where queued operations move on: the frame hook calls it once
 * a frame, while Load and FinishNow call it in a loop. An unload takes one step, a load two: the
 * first reads and checks the text, the second builds the scene. Since the text is checked before
 * Build removes anything, a load that cannot be read leaves the present scenes alone.
 */
#include "engine/scene/SceneState.h"

#include <algorithm>
#include <filesystem>

#include "engine/Debug.h"
#include "engine/io/Files.h"
#include "engine/scene/GameObject.h"
#include "engine/Player.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/SceneStore.h"
#include "engine/scene/Template.h"

namespace engine {
namespace {

// A scene's name: its path's file name without the extension.
std::string NameOf(std::string_view path) {
    return std::filesystem::path(std::string(path)).stem().string();
}

}  // namespace

SceneState::SceneState() {
    // Handles count up from 1 and are not reused, which leaves 0 free to mean no scene, or a load
    // in Pending::unload.
    loaded_.push_back({next_++, "", ""});  // the untitled scene that the player starts with
    active_ = loaded_.front().handle;
}

SceneState::~SceneState() = default;

// The pointer leads into loaded_, so it holds only until a scene is added or removed.
const SceneState::Loaded* SceneState::Find(int handle) const {
    for (const Loaded& scene : loaded_)
        if (scene.handle == handle) return &scene;
    return nullptr;
}

const SceneState::Loaded* SceneState::FindByPath(std::string_view path) const {
    for (const Loaded& scene : loaded_)
        if (scene.path == path) return &scene;
    return nullptr;
}

const SceneState::Loaded* SceneState::FindByName(std::string_view name) const {
    for (const Loaded& scene : loaded_)
        if (scene.name == name) return &scene;
    return nullptr;
}

bool SceneState::SetActive(int handle) {
    if (!Find(handle)) return false;
    active_ = handle;
    return true;
}

void SceneState::AddStore(const SceneStore* store) { stores_.push_back(store); }

void SceneState::RemoveStore(const SceneStore* store) {
    std::erase(stores_, store);
    // A waiting load keeps its place but loses the pointer, and Read then reports the unloaded
    // bundle. A load whose text was already read does not need the store any more and still gets
    // built.
    for (Pending& pending : pending_)
        if (pending.source.store == store) pending.source.store = nullptr;
}

// Stores come before packed files, and the first hit wins. Path and short name are compared
// together, so "Cave" matches "Levels/Cave.json" in an earlier store even if a later store has a
// scene whose path is exactly "Cave".
std::optional<SceneState::Source> SceneState::FindSource(std::string_view name) const {
    if (name.empty()) return std::nullopt;
    for (const SceneStore* store : stores_)
        for (const std::string& path : store->GetAllScenePaths())
            if (path == name || NameOf(path) == name) return Source{store, false, path, NameOf(path)};
    auto file = Template::ResourceFile(name);
    std::error_code ec;
    if (file && std::filesystem::is_regular_file(*file, ec)) return Source{nullptr, true, std::string(name), NameOf(name)};
    return std::nullopt;
}

std::optional<std::string> SceneState::Read(const Source& source, std::string& error) {
    std::optional<std::string> text;
    if (source.packed) {
        auto file = Template::ResourceFile(source.path);
        text = file ? ReadFile(*file) : std::nullopt;
        if (!text) error = "cannot read the scene file " + source.path;
    } else if (!source.store) {
        error = "the bundle of the scene " + source.path + " was unloaded";
    } else {
        text = source.store->LoadSceneText(source.path, &error);
    }
    // Both kinds of source are checked here, so Build can count on well-formed text.
    if (text && !SceneFile::Check(*text, &error)) text.reset();
    return text;
}

std::shared_ptr<AsyncOperation> SceneState::LoadAsync(std::string_view name, LoadSceneMode mode) {
    auto source = FindSource(name);
    // The source is settled when the load is asked for, not when its turn comes, so an unknown
    // name fails at once with no operation.
    if (!source) {
        Debug::LogError("Scene '" + std::string(name) + "' cannot be loaded: no loaded bundle and no packed scene has it");
        return nullptr;
    }
    auto operation = std::make_shared<AsyncOperation>();
    Queue({operation, std::move(*source), mode, 0, std::nullopt});
    return operation;
}

Scene SceneState::Load(std::string_view name, LoadSceneMode mode) {
    // Asked after the waiting operations, the load comes after them: they run first, as far as they may.
    while (Advance(/*destroyNow=*/false)) {
    }
    // Looked up after the waiting steps, because the components they wake or end may change which
    // stores are there.
    auto source = FindSource(name);
    std::string error = "no loaded bundle and no packed scene has it";
    auto text = source ? Read(*source, error) : std::nullopt;
    if (!text) {
        Debug::LogError("Scene '" + std::string(name) + "' cannot be loaded: " + error);
        return {};
    }
    return {Build(*source, *text, mode, /*destroyNow=*/false)};
}

std::shared_ptr<AsyncOperation> SceneState::UnloadAsync(std::string_view nameOrPath) {
    const Loaded* scene = FindByPath(nameOrPath);
    if (!scene) scene = FindByName(nameOrPath);
    // The untitled first scene has an empty path and name, so an empty argument would find it; the
    // test keeps that from unloading it.
    if (!scene || nameOrPath.empty()) return nullptr;
    if (loaded_.size() == 1) {
        Debug::LogError("Scene '" + std::string(nameOrPath) + "' is the only loaded scene and stays loaded");
        return nullptr;
    }
    auto operation = std::make_shared<AsyncOperation>();
    Queue({operation, {}, LoadSceneMode::Additive, scene->handle, std::nullopt});
    return operation;
}

void SceneState::Queue(Pending pending) {
    pending_.push_back(std::move(pending));
    // Registered with the first operation and then kept; the stored id prevents a second hook,
    // which would make two steps a frame.
    if (!frameHook_) frameHook_ = Player::Current().AddFrameHook([this] { Advance(/*destroyNow=*/true); });
}

// For a load queued behind one unload this takes three steps: the unload, the read and the build.
// The caller must hold the operation itself, as the queue drops its share before isDone is asked
// again.
bool SceneState::FinishNow(const AsyncOperation& operation) {
    while (!operation.isDone())
        if (!Advance(/*destroyNow=*/false)) return false;
    return true;
}

int SceneState::Build(const Source& source, const std::string& text, LoadSceneMode mode, bool destroyNow) {
    if (mode == LoadSceneMode::Single) {
        // Must come before the new roots are made, since handle 0 dooms the roots of every scene
        // alike.
        DestroyRoots(0, destroyNow);
        loaded_.clear();
    }
    const int handle = next_++;
    loaded_.push_back({handle, source.name, source.path});
    if (mode == LoadSceneMode::Single) active_ = handle;
    // Sends roots made during the build to the new scene even when it is not active. If scene 1 is
    // active and scene 2 is added, HandleForNewRoots gives 2 until building_ is reset, then 1
    // again.
    building_ = handle;
    auto roots = SceneFile::Build(source.name, text);  // checked already, so it builds
    building_ = 0;
    if (!roots) {
        Remove(handle);
        return 0;
    }
    return handle;
}

void SceneState::DestroyRoots(int handle, bool now) {
    // Collected first, because destroying a root at once changes the list that Roots() walks.
    std::vector<GameObject*> doomed;
    for (GameObject* root : GameObject::Roots())
        if (!root->dontDestroyOnLoad && (handle == 0 || root->sceneHandle() == handle)) doomed.push_back(root);
    for (GameObject* root : doomed) {
        if (now)
            Object::DestroyImmediate(root);
        else
            Object::Destroy(root);
    }
}

void SceneState::Remove(int handle) {
    std::erase_if(loaded_, [handle](const Loaded& scene) { return scene.handle == handle; });
    // The earliest loaded scene takes over: with 1, 2 and 3 loaded and 2 active, removing 2 makes
    // 1 active.
    if (active_ == handle) active_ = loaded_.empty() ? 0 : loaded_.front().handle;
}

bool SceneState::Advance(bool destroyNow) {
    if (pending_.empty() || advancing_) return false;
    // Resets the flag on every way out, including the early returns below.
    struct Scope {
        bool& flag;
        explicit Scope(bool& f) : flag(f) { flag = true; }
        ~Scope() { flag = false; }
    } scope(advancing_);
    Pending& front = pending_.front();
    AsyncOperation& operation = *front.operation;
    if (front.unload) {
        // A single load ahead in the queue may have replaced the scene already; the unload then
        // has nothing to remove but still counts as done.
        if (Find(front.unload)) {
            DestroyRoots(front.unload, destroyNow);
            Remove(front.unload);
        }
        operation.progress_ = 1;
        operation.done_ = true;
    } else if (!front.text) {
        std::string error;
        front.text = Read(front.source, error);
        // Progress stays at 0.9 while the scene waits to be built, so a caller that holds back
        // activation sees it stop there and not at 1.
        operation.progress_ = 0.9f;
        if (!front.text) {
            Debug::LogError("Scene '" + front.source.path + "' cannot be loaded: " + error);
            operation.error_ = error;
            operation.done_ = true;
        }
        // A load that was read stays at the front for its second step, while a failed one falls
        // through and leaves the queue.
        if (!operation.done_) return true;  // built on a later turn
    } else {
        if (!operation.allowSceneActivation) return false;  // holds up everything behind it
        // Components woken by the build may queue more operations. Adding at the end of a deque
        // leaves references to its elements valid, and advancing_ keeps a nested call from popping
        // this one.
        Build(front.source, *front.text, front.mode, destroyNow);
        operation.progress_ = 1;
        operation.done_ = true;
    }
    pending_.pop_front();
    return true;
}

}  // namespace engine
