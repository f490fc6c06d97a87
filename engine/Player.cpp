#include "engine/Player.h"

#include <algorithm>
#include <filesystem>
#include <condition_variable>
#include <thread>
#include <utility>

#include "engine/io/DataFolders.h"
#include "engine/Debug.h"
#include "engine/io/FileSink.h"
#include "engine/io/Files.h"

namespace fs = std::filesystem;

namespace engine {
namespace {
Player* current = nullptr;

constexpr std::uint64_t kMaxPrefsBytes = std::uint64_t{64} << 20;  // the preference store, far above what games keep

std::vector<std::function<void()>>& Teardowns() {
    static std::vector<std::function<void()>> teardowns;  // filled before main, read only after
    return teardowns;
}

PlayerScene::Maker::Make& SceneMaker() {
    static PlayerScene::Maker::Make make = nullptr;  // set before main, read only after
    return make;
}

// The scene of a program that links none: nothing of a scene can exist there, so its steps have nothing to do.
class NoScene final : public PlayerScene {
public:
    void DeliverMessage(const std::string&, const std::string&, const std::string&) override {}
    void StartComponents() override {}
    void UpdateComponents() override {}
    void ResumeRoutines() override {}
    void RunDelayedCalls() override {}
    void RunGui() override {}
    void DestroyMarked() override {}
    void EndComponents() override {}
    void Clear() override {}
    std::vector<std::unique_ptr<GameObject>>& assets() override { throw std::logic_error("no scene is linked"); }
};

std::string OrDefault(const std::string& path, const char* fallback) {
    return path.empty() ? (fs::current_path() / fallback).string() : path;
}
}  // namespace

PlayerTeardown::PlayerTeardown(std::function<void()> work) { Teardowns().push_back(std::move(work)); }

PlayerScene::Maker::Maker(Make make) { SceneMaker() = make; }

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
    DataFolders::Set({options_.persistentDataPath, options_.temporaryCachePath});
    current = this;
    scene_ = SceneMaker() ? SceneMaker()() : std::make_unique<NoScene>();
    start_ = lastFrame_ = std::chrono::steady_clock::now();
    random_.seed(options_.randomSeed ? options_.randomSeed : static_cast<unsigned>(start_.time_since_epoch().count()));
    LoadPrefs();
}

Player::~Player() {
    // The scene ends first: its components' end callbacks while the whole scene still exists, then the teardowns,
    // then the scene is freed; the services after it.
    scene_->EndComponents();
    for (auto& work : Teardowns()) work();
    scene_->Clear();
    while (!services_.empty()) services_.pop_back();
    // Requests still running stop (their files written out), then the writers finish what they hold.
    network_.reset();
    fileWriters_.reset();
    background_.reset();
    scene_.reset();
    DataFolders::Set({});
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
    scene_->StartComponents();
    scene_->UpdateComponents();
    scene_->ResumeRoutines();
    scene_->RunDelayedCalls();
    RunGui();
    // A call may ask for another one; that one runs in this pass too.
    for (size_t i = 0; i < endOfFrame_.size(); ++i) {
        auto call = std::move(endOfFrame_[i]);
        call();
    }
    endOfFrame_.clear();
    inFrame_ = false;
    scene_->DestroyMarked();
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

void Player::DeliverMessages() {
    // Most frames have no message: they take the lock once and allocate nothing (a std::deque allocates when made).
    std::unique_lock lock(messageMutex_);
    if (messages_.empty()) return;
    std::deque<Message> batch;
    batch.swap(messages_);
    lock.unlock();
    for (auto& message : batch) scene_->DeliverMessage(message.objectName, message.method, message.argument);
}

void Player::RunGui() {
    inGui_ = true;
    scene_->RunGui();
    inGui_ = false;
    RunHooks(guiHooks_);
}

void Player::RunQuitting() {
    auto handlers = std::move(quittingHandlers_);
    for (auto& handler : handlers) handler();
    SavePrefs();
}

void Player::LoadPrefs() {
    prefs_ = Json::object();
    fs::path file = fs::path(options_.persistentDataPath) / options_.prefsFileName;
    // A link in the store's place is none of ours (it reads as no store, and the next save replaces it); a store
    // far larger than any game keeps is damage, not something to hold in memory.
    std::string tooLarge;
    auto text = ReadFileWithin(file, kMaxPrefsBytes, &tooLarge);
    if (!tooLarge.empty()) Debug::LogError("PlayerPrefs: the store is larger than allowed and was ignored: " + tooLarge);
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
