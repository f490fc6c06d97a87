#pragma once
// The player: owns the scene, runs the frame loop on the main thread and carries the application's environment.
// Every type of the engine is main thread only unless its header says otherwise.
//
// One frame, in this order, all on the main thread:
//   1. frame hooks of engine services (bundle loads that finished reading; the next step of the scene loads and
//      unloads, which may destroy the roots that a scene replaces at once; video players' events; the analytics
//      SDK's answers);
//   2. queued messages (the host's replies);
//   3. Start of components that became active;
//   4. Update of active components in creation order: among them the asset system's Scheduler (its request queues,
//      within its time slice) and Downloader (starts transfers, then advances the running ones);
//   5. routines resumed (one that waits on a web request resumes once the request is done);
//   6. due delayed calls;
//   7. OnGUI of active components in creation order (the frame's one GUI event), then the GUI hooks (the GUI ends
//      its frame), then the calls queued for the end of the frame;
//   8. destruction of what was marked; quitting when asked for.
// Of these, the scene's own (the delivery of 2, then 3 to 6, the OnGUI calls of 7 and the destruction of 8) run
// through PlayerScene, which engine/scene implements; the other folders above the player plug in through frame and
// GUI hooks, services and small interfaces like it, so that the player includes none of them.
// As the player ends: the scene's components get their end callbacks, the teardowns run, the scene is freed, then
// the services (newest first), the network thread, the file writers and the background thread.
// Beside the frames: the network thread (WebTransport) runs every web request from the moment it is sent and hands
// bodies to the file writers; the two file-writer threads (FileWriters) write and hash them; the background thread
// (RunInBackground) hashes whole files; each worker transfer (WorkerTransfer) runs on a thread of its own; each video
// player with an open source decodes on a worker of its own (VideoDecoder). A frame only reads what they published,
// so no step above waits on the network or the disk (on the manual clock a video frame waits for its decoder, so
// that every run shows the same frames).
// The player runs on a real clock (a target frame rate) or a manual clock that advances by a fixed delta per frame;
// on the manual clock a test may also move real time forward inside a frame.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/io/Json.h"

namespace engine {

class GameObject;
class FileWriters;

// The kinds of the application's environment (Application.h), as the player's options give them.
enum class RuntimePlatform {
    OSXEditor,
    OSXPlayer,
    WindowsPlayer,
    WindowsEditor,
    IPhonePlayer,
    Android,
    LinuxPlayer,
    LinuxEditor,
    WebGLPlayer,
};

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

struct PlayerOptions {
    std::string persistentDataPath;
    std::string streamingAssetsPath;
    std::string temporaryCachePath;
    std::string dataPath;
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    bool isEditor = false;
    NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    bool manualClock = true;
    double fixedDeltaTime = 1.0 / 60.0;  // manual clock: game and real time per frame
    int targetFrameRate = 60;            // real clock
    std::string prefsFileName = "prefs.json";
    unsigned randomSeed = 0;             // 0: from the clock
    // What the desktop host reports as this device: the JSON device record in `deviceFile` when one is named, else
    // these fields (one left unset is absent from the record); and the store page that it opens.
    std::string deviceFile;
    std::optional<std::string> deviceEnvironment, deviceUuid, deviceVersion, devicePlatform, deviceMobile;
    std::string storeAddress;
    // The player's screen (its window) and the display's current resolution, in pixels; a phone's landscape screen
    // unless told otherwise.
    int screenWidth = 1920, screenHeight = 1080;
    int displayWidth = 1920, displayHeight = 1080;
};

// The scene as the player runs it (engine/scene's SceneRuntime): the objects and their components, routines, delayed
// calls and destruction. Every player makes one as it starts, with the maker that the scene registers as the program
// starts, and calls its steps in the frame's order (the top of this file).
class PlayerScene {
public:
    virtual ~PlayerScene() = default;

    // The steps of a frame that are the scene's (2 to 6 and 8; the OnGUI calls of 7).
    virtual void DeliverMessage(const std::string& objectName, const std::string& method,
                                const std::string& argument) = 0;
    virtual void StartComponents() = 0;
    virtual void UpdateComponents() = 0;
    virtual void ResumeRoutines() = 0;
    virtual void RunDelayedCalls() = 0;
    virtual void RunGui() = 0;
    virtual void DestroyMarked() = 0;
    // As the player ends, first: every component gets its end callbacks and every routine stops, while the whole
    // scene still exists; nothing is destroyed one by one after this.
    virtual void EndComponents() = 0;
    // After the player's teardowns: frees the objects, the loaded scenes and the asset roots; the scene stays empty.
    virtual void Clear() = 0;
    // The asset roots (loaded templates): outside the scene, freed when the player ends.
    virtual std::vector<std::unique_ptr<GameObject>>& assets() = 0;

    // Registers how every player makes its scene, as the program starts: `const engine::PlayerScene::Maker
    // maker([]() -> std::unique_ptr<engine::PlayerScene> { ... });` in the scene's source file. A program that
    // links no scene gets players whose frames have no scene steps.
    struct Maker {
        using Make = std::unique_ptr<PlayerScene> (*)();
        explicit Maker(Make make);
    };
};

// The thread that runs the player's web requests, as the player holds it (engine/net's WebTransport is it): the
// first request makes it; the player ends it after its services and before the file writers, and RunUntil waits on
// it between frames.
class NetworkThread {
public:
    virtual ~NetworkThread() = default;
    // Blocks the calling (main) thread until some request has moved on, or `seconds` have passed.
    virtual void WaitForActivity(double seconds) = 0;
};

// Work that every player runs as it ends, registered as the program starts by the layers above the engine (the asset
// system empties its tables with it): `const engine::PlayerTeardown teardown([] { ... });` in a source file. It runs
// after the scene's components got their end callbacks and the routines stopped, while the scene and the player's
// own services still exist, in registration order.
struct PlayerTeardown {
    explicit PlayerTeardown(std::function<void()> work);
};

class Player {
public:
    explicit Player(PlayerOptions options);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The running player; there is one at a time.
    static Player& Current();
    static bool Exists();

    const PlayerOptions& options() const { return options_; }

    // One frame.
    void Step();
    void StepFrames(int frames);
    // Steps frames until the predicate holds or `maxFrames` have run; true when it held.
    bool StepUntil(const std::function<bool()>& predicate, int maxFrames);
    // Steps frames until the predicate holds, letting the network and file threads move between frames (after each
    // frame it waits for the network's next pass, at most a millisecond; the predicate is read once a frame); false when it has not held
    // after `timeoutSeconds` of real time, which only stops a hung caller.
    bool RunUntil(const std::function<bool()>& predicate, double timeoutSeconds = 120);
    // The real-clock loop: frames at the target rate until Application::Quit.
    void Run();
    // Manual clock: moves real time on inside the current frame (game time is unchanged).
    void AdvanceRealTime(double seconds);

    // Queues a message for the named method of the named scene object; delivered at the start of a later frame.
    // Safe from any thread.
    void PostMessage(std::string objectName, std::string method, std::string argument);

    // Runs `hook` at the start of every frame (before messages), in registration order. Returns an id to remove it.
    int AddFrameHook(std::function<void()> hook);
    // Runs `hook` after the OnGUI step of every frame (before the calls queued for the end of the frame), in
    // registration order: the GUI closes its frame so. Returns an id to remove it with RemoveFrameHook.
    int AddGuiHook(std::function<void()> hook);
    void RemoveFrameHook(int id);
    // Inside a frame: runs `call` once at the end of this frame, after the delayed calls. Outside a frame: runs it at
    // once. Lets work that many callers start in one frame be done together.
    void CallAtEndOfFrame(std::function<void()> call);

    long frameCount() const { return frameCount_; }
    // True while the OnGUI step runs: the frame's GUI event.
    bool inGuiStep() const { return inGui_; }
    double time() const { return gameTime_; }
    double deltaTime() const { return deltaTime_; }
    double realtimeSinceStartup() const;

    bool quitRequested() const { return quitRequested_; }
    bool stopped() const { return stopped_; }

    // The scene (engine/scene's SceneRuntime, made with the player).
    PlayerScene& scene() { return *scene_; }
    // Its asset roots (loaded templates): outside the scene, freed when the player ends.
    std::vector<std::unique_ptr<GameObject>>& assets() { return scene_->assets(); }

    // Application services.
    NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    void RequestQuit() { quitRequested_ = true; }
    void AddQuittingHandler(std::function<void()> handler) { quittingHandlers_.push_back(std::move(handler)); }
    size_t quittingHandlerCount() const { return quittingHandlers_.size(); }
    Json& prefs() { return prefs_; }
    void SavePrefs();
    std::mt19937& random() { return random_; }

    // The player's own services, made on first use and ended last, in this order, when the player ends: the network
    // thread that runs the web requests (the first request puts it here), then the background writers of received
    // files.
    std::shared_ptr<NetworkThread>& network() { return network_; }
    const std::shared_ptr<FileWriters>& fileWriters();
    // Runs `work` on the player's background thread (made on first use), after the work handed over before it.
    // For work that the main thread must never wait on (hashing a file): hand the result over through shared state;
    // nothing waits for a job but the player's end.
    void RunInBackground(std::function<void()> work);

    // The engine services that hold process-wide state (the loaded bundles, the render-target pool, the GUI, the
    // installed analytics SDK): one object of each type per player, made on first use, freed when the player ends,
    // after the scene and newest first. So a new player starts with fresh services.
    template <class T>
    T& Service() {
        for (auto& service : services_)
            if (service.type == typeid(T)) return *static_cast<T*>(service.object.get());
        auto object = std::make_shared<T>();
        T& made = *object;
        services_.push_back({typeid(T), std::move(object)});
        return made;
    }
    // The service of this type when one was made; null otherwise (none is made).
    template <class T>
    T* FindService() const {
        for (auto& service : services_)
            if (service.type == typeid(T)) return static_cast<T*>(service.object.get());
        return nullptr;
    }

private:
    using Hooks = std::vector<std::pair<int, std::function<void()>>>;  // in id order
    int AddHook(Hooks& hooks, std::function<void()> hook);
    void RunHooks(const Hooks& hooks);
    void DeliverMessages();
    void RunGui();
    void RunQuitting();
    void LoadPrefs();

    struct Message {
        std::string objectName, method, argument;
    };

    PlayerOptions options_;
    std::unique_ptr<PlayerScene> scene_;
    Hooks frameHooks_;
    Hooks guiHooks_;
    int nextHookId_ = 1;
    std::vector<std::function<void()>> endOfFrame_;
    bool inFrame_ = false;
    bool inGui_ = false;

    std::mutex messageMutex_;
    std::deque<Message> messages_;

    long frameCount_ = 0;
    double gameTime_ = 0;
    double deltaTime_ = 0;
    double manualRealTime_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastFrame_;

    bool quitRequested_ = false;
    bool stopped_ = false;
    std::vector<std::function<void()>> quittingHandlers_;
    Json prefs_;
    std::mt19937 random_;
    std::shared_ptr<FileWriters> fileWriters_;
    std::shared_ptr<NetworkThread> network_;
    struct Background;
    std::unique_ptr<Background> background_;

    struct ServiceEntry {
        std::type_index type;
        std::shared_ptr<void> object;
    };
    std::vector<ServiceEntry> services_;
};

}  // namespace engine
