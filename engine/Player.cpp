#include "engine/Player.h"

#include <algorithm>
#include <filesystem>
#include <condition_variable>
#include <thread>
#include <utility>

#include "engine/scene/Component.h"
#include "engine/Debug.h"
#include "engine/io/FileSink.h"
#include "engine/io/Files.h"
#include "engine/scene/GameObject.h"
#include "engine/Routine.h"
#include "engine/scene/SceneState.h"

namespace fs = std::filesystem;

namespace engine {
namespace {
Player* current = nullptr;

std::vector<std::function<void()>>& Teardowns() {
    static std::vector<std::function<void()>> teardowns;  // filled before main, read only after
    return teardowns;
}

std::string OrDefault(const std::string& path, const char* fallback) {
    return path.empty() ? (fs::current_path() / fallback).string() : path;
}
}  // namespace

PlayerTeardown::PlayerTeardown(std::function<void()> work) { Teardowns().push_back(std::move(work)); }

Player::Player(PlayerOptions options) : options_(std::move(options)) {
    reachability = options_.reachability;
    if (current) throw std::logic_error("a player is already running");
    options_.persistentDataPath = OrDefault(options_.persistentDataPath, "PlayerData");
    options_.streamingAssetsPath = OrDefault(options_.streamingAssetsPath, "StreamingAssets");
    options_.temporaryCachePath = OrDefault(options_.temporaryCachePath, "PlayerCache");
    if (options_.dataPath.empty()) options_.dataPath = options_.streamingAssetsPath;
    std::error_code ec;
    fs::create_directories(options_.persistentDataPath, ec);
    fs::create_directories(options_.temporaryCachePath, ec);
    current = this;
    scenes_ = std::make_unique<SceneState>();
    start_ = lastFrame_ = std::chrono::steady_clock::now();
    random_.seed(options_.randomSeed ? options_.randomSeed : static_cast<unsigned>(start_.time_since_epoch().count()));
    LoadPrefs();
}

Player::~Player() {
    tearingDown_ = true;
    // Every component gets its end callbacks while the whole scene still exists; then the scene is freed.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (!c || c->onDestroyCalled_) continue;
        c->StopAllCoroutines();
        if (c->onEnableCalled_) {
            c->onEnableCalled_ = false;
            c->OnDisable();
        }
        c->onDestroyCalled_ = true;
        if (c->awoken_) c->OnDestroy();
    }
    for (auto& routine : routines_) routine->Stop();
    routines_.clear();
    for (auto& work : Teardowns()) work();
    components_.clear();
    roots_.clear();
    scenes_.reset();
    assets_.clear();
    while (!services_.empty()) services_.pop_back();
    // Requests still running stop (their files written out), then the writers finish what they hold.
    network_.reset();
    fileWriters_.reset();
    background_.reset();
    current = nullptr;
}

// One thread and its queue of jobs; the queue is guarded by `mutex`.
struct Player::Background {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stop = false;
    std::thread thread{[this] { Run(); }};

    ~Background() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_one();
        thread.join();
    }
    void Run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stop || !jobs.empty(); });
                if (jobs.empty()) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }
};

void Player::RunInBackground(std::function<void()> work) {
    if (!background_) background_ = std::make_unique<Background>();
    {
        std::lock_guard lock(background_->mutex);
        background_->jobs.push_back(std::move(work));
    }
    background_->wake.notify_one();
}

const std::shared_ptr<FileWriters>& Player::fileWriters() {
    if (!fileWriters_) fileWriters_ = std::make_shared<FileWriters>();
    return fileWriters_;
}

Player& Player::Current() {
    if (!current) throw std::logic_error("no player is running");
    return *current;
}

bool Player::Exists() { return current != nullptr; }

double Player::realtimeSinceStartup() const {
    if (options_.manualClock) return manualRealTime_;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Player::AdvanceRealTime(double seconds) {
    if (options_.manualClock && seconds > 0) manualRealTime_ += seconds;
}

void Player::Step() {
    if (stopped_) return;
    if (options_.manualClock) {
        deltaTime_ = options_.fixedDeltaTime;
        if (frameCount_ > 0) {
            gameTime_ += deltaTime_;
            manualRealTime_ += deltaTime_;
        }
    } else {
        auto now = std::chrono::steady_clock::now();
        deltaTime_ = frameCount_ > 0 ? std::min(std::chrono::duration<double>(now - lastFrame_).count(), 1.0 / 3)
                                     : 1.0 / std::max(1, options_.targetFrameRate);
        if (frameCount_ > 0) gameTime_ += deltaTime_;
        lastFrame_ = now;
    }
    ++frameCount_;

    inFrame_ = true;
    RunHooks(frameHooks_);
    DeliverMessages();
    StartComponents();
    UpdateComponents();
    ResumeRoutines();
    RunDelayedCalls();
    RunGui();
    // A call may ask for another one; that one runs in this pass too.
    for (size_t i = 0; i < endOfFrame_.size(); ++i) {
        auto call = std::move(endOfFrame_[i]);
        call();
    }
    endOfFrame_.clear();
    inFrame_ = false;
    DestroyMarked();
    if (quitRequested_) {
        RunQuitting();
        stopped_ = true;
    }
}

void Player::StepFrames(int frames) {
    for (int i = 0; i < frames && !stopped_; ++i) Step();
}

bool Player::StepUntil(const std::function<bool()>& predicate, int maxFrames) {
    for (int i = 0; i < maxFrames && !stopped_; ++i) {
        if (predicate()) return true;
        Step();
    }
    return predicate();
}

bool Player::RunUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                  std::chrono::duration<double>(timeoutSeconds));
    while (!stopped_) {
        if (predicate()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        Step();
        if (network_) network_->WaitForActivity(0.001);
    }
    return predicate();
}

void Player::Run() {
    const auto frame = std::chrono::duration<double>(1.0 / std::max(1, options_.targetFrameRate));
    while (!stopped_) {
        auto begin = std::chrono::steady_clock::now();
        Step();
        auto next = begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(frame);
        if (!options_.manualClock) std::this_thread::sleep_until(next);
    }
}

void Player::PostMessage(std::string objectName, std::string method, std::string argument) {
    std::lock_guard lock(messageMutex_);
    messages_.push_back({std::move(objectName), std::move(method), std::move(argument)});
}

int Player::AddFrameHook(std::function<void()> hook) { return AddHook(frameHooks_, std::move(hook)); }

int Player::AddGuiHook(std::function<void()> hook) { return AddHook(guiHooks_, std::move(hook)); }

int Player::AddHook(Hooks& hooks, std::function<void()> hook) {
    int id = nextHookId_++;
    hooks.emplace_back(id, std::move(hook));
    return id;
}

void Player::RunHooks(const Hooks& hooks) {
    // Hooks are kept in id order. Walk by id, so that a hook may add or remove hooks (itself included) while it
    // runs; hooks added during this pass first run in the next frame.
    const int end = nextHookId_;
    int previous = 0;
    for (;;) {
        auto it = std::upper_bound(hooks.begin(), hooks.end(), previous,
                                   [](int id, const auto& hook) { return id < hook.first; });
        if (it == hooks.end() || it->first >= end) break;
        previous = it->first;
        auto hook = it->second;
        hook();
    }
}

void Player::CallAtEndOfFrame(std::function<void()> call) {
    if (inFrame_)
        endOfFrame_.push_back(std::move(call));
    else
        call();
}

void Player::RemoveFrameHook(int id) {
    std::erase_if(frameHooks_, [id](const auto& h) { return h.first == id; });
    std::erase_if(guiHooks_, [id](const auto& h) { return h.first == id; });
}

void Player::AddRoot(std::unique_ptr<GameObject> root, int index) {
    int size = static_cast<int>(roots_.size());
    int at = index < 0 || index > size ? size : index;
    if (root->sceneHandle_ == 0) root->sceneHandle_ = scenes_->HandleForNewRoots();
    roots_.insert(roots_.begin() + at, std::move(root));
}

void Player::AddAsset(std::unique_ptr<GameObject> asset) { assets_.push_back(std::move(asset)); }

void Player::DestroyAsset(GameObject* asset) {
    auto it = std::find_if(assets_.begin(), assets_.end(), [asset](auto& a) { return a.get() == asset; });
    if (it == assets_.end()) return;
    auto owned = std::move(*it);
    assets_.erase(it);
}

std::unique_ptr<GameObject> Player::TakeRoot(GameObject* root) {
    auto it = std::find_if(roots_.begin(), roots_.end(), [root](auto& r) { return r.get() == root; });
    if (it == roots_.end()) return nullptr;
    auto owned = std::move(*it);
    roots_.erase(it);
    return owned;
}

void Player::RegisterComponent(Component* component) {
    component->creationIndex_ = components_.size();
    components_.push_back(component);
}

void Player::RegisterRoutine(std::shared_ptr<Coroutine> routine) { routines_.push_back(std::move(routine)); }

void Player::MarkForDestroy(Object* object) {
    if (tearingDown_) return;
    marked_.push_back(object->GetInstanceID());
}

void Player::ScheduleInvoke(Component* component, std::string method, double seconds) {
    delayed_.push_back({component->GetInstanceID(), component, std::move(method), gameTime_ + std::max(0.0, seconds),
                        delayedOrder_++});
}

void Player::CancelInvoke(const Component* component, std::string_view method, bool all) {
    std::erase_if(delayed_, [&](const DelayedCall& call) {
        return call.component == component && (all || call.method == method);
    });
}

bool Player::IsInvoking(const Component* component, std::string_view method) const {
    return std::any_of(delayed_.begin(), delayed_.end(), [&](const DelayedCall& call) {
        return call.component == component && call.method == method;
    });
}

void Player::DeliverMessages() {
    // Most frames have no message: they take the lock once and allocate nothing (a std::deque allocates when made).
    std::unique_lock lock(messageMutex_);
    if (messages_.empty()) return;
    std::deque<Message> batch;
    batch.swap(messages_);
    lock.unlock();
    for (auto& message : batch) {
        GameObject* target = GameObject::Find(message.objectName);
        if (!target) {
            Debug::LogWarning("SendMessage: object " + message.objectName + " not found!");
            continue;
        }
        std::vector<Ref<Component>> receivers;
        for (auto& c : target->components()) receivers.emplace_back(c.get());
        bool handled = false;
        for (auto& receiver : receivers)
            if (receiver && receiver->CallMethod(message.method, message.argument)) handled = true;
        if (!handled) Debug::LogWarning("SendMessage " + message.method + " has no receiver!", target);
    }
}

void Player::StartComponents() {
    size_t count = components_.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = components_[i];
        if (c && !c->started_ && c->isActiveAndEnabled()) {
            c->started_ = true;
            c->Start();
        }
    }
}

void Player::UpdateComponents() {
    size_t count = components_.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = components_[i];
        if (c && c->started_ && c->isActiveAndEnabled()) c->Update();
    }
}

void Player::ResumeRoutines() {
    for (size_t i = 0; i < routines_.size(); ++i) {
        auto routine = routines_[i];
        if (!routine->finished() && routine->Ready()) routine->Step();
    }
    std::erase_if(routines_, [](const auto& r) { return r->finished(); });
}

void Player::RunDelayedCalls() {
    std::vector<DelayedCall> due;
    for (auto& call : delayed_)
        if (call.due <= gameTime_) due.push_back(call);
    if (due.empty()) return;
    std::erase_if(delayed_, [this](const DelayedCall& call) { return call.due <= gameTime_; });
    std::sort(due.begin(), due.end(),
              [](const DelayedCall& a, const DelayedCall& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    for (auto& call : due) {
        if (!Object::IsAlive(call.componentId)) continue;
        if (!call.component->CallMethod(call.method, {}))
            Debug::LogWarning("Trying to Invoke method: " + std::string(call.component->TypeName()) + "." +
                                  call.method + " couldn't be called.",
                              call.component);
    }
}

void Player::DestroyImmediate(Object* object) {
    if (tearingDown_ || !Object::IsAlive(object->GetInstanceID())) return;
    DestroyNow(object);
    compact_ = true;
}

void Player::RunGui() {
    inGui_ = true;
    size_t count = components_.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = components_[i];
        if (c && c->started_ && c->isActiveAndEnabled()) c->OnGUI();
    }
    inGui_ = false;
    RunHooks(guiHooks_);
}

void Player::DestroyMarked() {
    bool any = std::exchange(compact_, false);
    while (!marked_.empty()) {
        auto batch = std::move(marked_);
        marked_.clear();
        for (int id : batch)
            if (Object* object = Object::FindById(id)) {
                DestroyNow(object);
                any = true;
            }
    }
    if (!any) return;
    std::erase(components_, nullptr);
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->creationIndex_ = i;
}

void Player::DestroyNow(Object* object) {
    auto end = [this](Component* c) {
        if (c->onDestroyCalled_) return;
        c->StopAllCoroutines();
        CancelInvoke(c, {}, true);
        if (c->onEnableCalled_) {
            c->onEnableCalled_ = false;
            c->OnDisable();
        }
        c->onDestroyCalled_ = true;
        if (c->awoken_) c->OnDestroy();
    };
    if (auto* component = dynamic_cast<Component*>(object)) {
        end(component);
        components_[component->creationIndex_] = nullptr;
        auto& list = component->gameObject_->components_;
        std::erase_if(list, [component](auto& c) { return c.get() == component; });
        return;
    }
    auto* root = dynamic_cast<GameObject*>(object);
    if (!root) return;
    std::vector<GameObject*> tree{root};
    for (size_t i = 0; i < tree.size(); ++i)
        for (auto& child : tree[i]->children_) tree.push_back(child.get());
    for (GameObject* go : tree)
        for (size_t i = 0; i < go->components_.size(); ++i) end(go->components_[i].get());
    // End callbacks may have added components or children; collect again before freeing.
    tree.assign(1, root);
    for (size_t i = 0; i < tree.size(); ++i)
        for (auto& child : tree[i]->children_) tree.push_back(child.get());
    for (GameObject* go : tree)
        for (auto& c : go->components_) {
            end(c.get());
            components_[c->creationIndex_] = nullptr;
        }
    root->Detach();  // the returned owner frees the tree here
}

void Player::RunQuitting() {
    auto handlers = std::move(quittingHandlers_);
    for (auto& handler : handlers) handler();
    SavePrefs();
}

void Player::LoadPrefs() {
    prefs_ = Json::object();
    fs::path file = fs::path(options_.persistentDataPath) / options_.prefsFileName;
    auto text = ReadFile(file);
    if (!text) return;
    try {
        Json loaded = Json::parse(*text);
        if (!loaded.is_object()) throw std::runtime_error("not an object");
        prefs_ = std::move(loaded);
    } catch (const std::exception& e) {
        Debug::LogError("PlayerPrefs: the store " + file.string() + " is corrupt and was ignored: " + e.what());
    }
}

void Player::SavePrefs() {
    fs::path file = fs::path(options_.persistentDataPath) / options_.prefsFileName;
    std::string error;
    if (!WriteFileAtomically(file, prefs_.dump(4), &error))
        Debug::LogError("PlayerPrefs: could not save " + file.string() + ": " + error);
}

}  // namespace engine
