// The whole start-up at 60 frames per second on the real clock, against tazu-devserver in a child process: the
// packed set and the published one each list 100,000 assets in 2,000 bundles of "BuildInPack", all of which the
// update downloads. Three runs that update, then three that find nothing to update; the median of each is printed.
// Peer: aria2c -j 10 (the downloader's number of transfers at once) fetching the same 2,000 files with their MD5s
// from the same service, against our time from the end of the launch animation to the entry.
//
// Figures: max_frame_ms (the longest frame of a whole start-up, goal <= 36), frames_over_slice (frames longer than
// the scheduler's slice of 1/30 s plus 2 ms, goal 0), ms_to_entry_beyond_animation (with nothing to update, from
// the end of the launch animation to the entry, goal <= 300), update_ratio_vs_aria2 (our update over the peer's
// download of the same files).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Assets/Scripts/AppLanuch/GameStart.h"
#include "Assets/Scripts/AppLanuch/MobileAPI.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/host/DesktopHost.h"
#include "engine/io/Files.h"
#include "engine/scene/GameObject.h"
#include "engine/io/Json.h"
#include "engine/net/NetworkSettings.h"
#include "engine/Player.h"
#include "engine/scene/SceneFile.h"
#include "stashel/config/ConfigService.h"
#include "support/TempDir.h"
#include "tools/content/DemoContent.h"

// Builds two versions of a demo content set in a temporary folder, serves the newer one from a
// child process and times the player starting against it. Each run calls RunStart twice on one
// data folder: the first start has the published set to download, the second finds it there. A
// frame hook inside RunStart does the measuring and fills a Start, which main folds into one
// vector per figure. The same bundles are then fetched by aria2c as the yardstick. The service
// must be up before the first start and is stopped after the last fetch; a failed step clears ok,
// which decides the exit code.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFrameRate = 60;
// About 35.33 ms: a frame of 35 ms is within the limit, one of 36 ms is over it.
constexpr double kSliceMs = 1000.0 / 30 + 2;
constexpr std::size_t kBundles = 2000;
constexpr std::size_t kAssetsPerBundle = 50;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Starts a program found through PATH and returns its pid at once, or -1 if it could not be
// started. The folder of `output` must exist already, because the child's open of that file is
// part of the spawn.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after the open, so that stderr joins stdout in the file; the other way round it would
    // follow the parent's stdout.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    // The pointers borrow from `args`, which outlives the spawn call; exec needs the closing null
    // pointer.
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Blocks until the child ends. A child killed by a signal gives -1, so it can't pass for exit code
// 0.
int WaitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The console would cost the frames more than the start-up itself; only errors are kept, and printed at the end.
class QuietLog final : public engine::ILogHandler {
public:
    void LogFormat(engine::LogType type, const engine::Object*, const std::string& message) override {
        if (type == engine::LogType::Error && errors.size() < 20) errors.push_back(message);
    }
    void LogException(const std::exception& e, const engine::Object*) override { errors.push_back(e.what()); }
    std::vector<std::string> errors;
};

// Filled in by the frame hook of RunStart. With `entered` false, the time to the entry keeps its 0
// and means nothing.
struct Start {
    bool entered = false;
    double maxFrameMs = 0;
    long framesOverSlice = 0;
    long frames = 0;
    double msToEntryBeyondAnimation = 0;
    std::string longestIn;  // what the update panel said in the longest frame
};

// One start of the player on `data`, until the entry (then it quits) or a minute passes.
Start RunStart(const fs::path& dir, const fs::path& data, const std::string& https, const std::string& ca) {
    engine::PlayerOptions options;
    // The caller chooses whether this start updates: a new folder holds no earlier download, a
    // used one holds what the last start left.
    options.persistentDataPath = data.string();
    options.temporaryCachePath = (data / "cache").string();
    options.streamingAssetsPath = (dir / "packed").string();
    options.manualClock = false;
    options.targetFrameRate = kFrameRate;
    options.randomSeed = 1;
    options.deviceEnvironment = "test";
    options.deviceUuid = "bench";
    options.deviceVersion = "1.0.0";
    // Both endpoints get the same address, so the start reaches the local service whichever of
    // them it picks.
    stashel::ConfigService::ProductionEndpoint() = https;
    stashel::ConfigService::TestEndpoint() = https;
    engine::NetworkSettings::caFile = ca;
    // Held here as well as by the logger, since the errors are read after the log has been reset.
    auto log = std::make_shared<QuietLog>();
    engine::Debug::SetLogHandler(log);
    Start start;
    {
        // The inner block destroys the player before the log is reset, so what it logs while
        // shutting down still goes to the quiet handler.
        engine::Player player(options);
        engine::DesktopHost::Install(tazu::MobileAPI::androidClassPath);
        if (!engine::SceneFile::Load("Launch")) return start;
        engine::Ref<tazu::GameStart> boot = engine::GameObject::Find("GameStart")->GetComponent<tazu::GameStart>();
        // A zero time point stands for "not yet" in both.
        Clock::time_point last{}, animationEnd{};
        const Clock::time_point begin = Clock::now();
        player.AddFrameHook([&] {
            const Clock::time_point now = Clock::now();
            // The first call only sets `last`, so loading the scene counts as no frame: 100 calls
            // measure 99 frames.
            if (last != Clock::time_point{}) {
                const double ms = Ms(now - last);
                // Must run before the maximum is raised below, or no frame would ever compare as
                // longer.
                if (ms > start.maxFrameMs && boot && boot->updateUI && boot->updateUI->Txt_DownLoadDesc)
                    start.longestIn = boot->updateUI->Txt_DownLoadDesc->text + (boot->entered() ? " (entered)" : "");
                start.maxFrameMs = std::max(start.maxFrameMs, ms);
                start.framesOverSlice += ms > kSliceMs;
                ++start.frames;
            }
            last = now;
            if (!boot) return;
            // Latched at the first frame that sees the animation finished. It stands before the
            // entry check, so if both come in one frame the time between them is 0.
            if (animationEnd == Clock::time_point{} && boot->launchUI && boot->launchUI->isLanuchFinsh())
                animationEnd = now;
            // Taken once, so a further frame after Quit can't move the time.
            if (boot->entered() && !start.entered) {
                start.entered = true;
                start.msToEntryBeyondAnimation = Ms(now - animationEnd);
                engine::Application::Quit();
            }
            // Ends a start that is stuck after 120 s; `entered` stays false and the caller counts
            // the run as failed.
            if (Ms(now - begin) > 120000) engine::Application::Quit();
        });
        player.Run();
    }
    engine::Debug::ResetLog();
    if (!start.entered)
        for (const auto& error : log->errors) std::fprintf(stderr, "  error: %s\n", error.c_str());
    return start;
}

// Takes its own copy to sort and needs at least one value. With an even count it returns the upper
// of the middle two: for 1, 2, 3, 4 that is 3.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    // A write to a closed connection then fails with an error instead of ending the process.
    // Spawned children inherit the ignored signal.
    std::signal(SIGPIPE, SIG_IGN);
    support::TempDir dir;
    const fs::path root = dir.path();
    const std::string module = engine::ReadFile(DEMO_ENTRY_MODULE).value_or("");
    if (module.empty()) {
        std::fprintf(stderr, "startup: no entry module at %s\n", DEMO_ENTRY_MODULE);
        return 1;
    }
    content::DemoOptions options;
    options.entryModule = module;
    options.fillerBundles = kBundles;
    options.assetsPerFiller = kAssetsPerBundle;
    options.fillerSize = 2048;
    // Version 1 is the set packed with the player; the same options become version 2 below for the
    // published set, so the two differ in version and buildIn alone.
    options.version = 1;
    options.buildIn = true;
    content::DemoSet(options).WritePacked(dir / "packed");
    options.version = 2;
    options.buildIn = false;
    const content::Published published = content::DemoSet(options).WriteServer(dir / "site" / "cdn");
    fs::create_directories(dir / "packed" / "Resources");
    for (const auto& entry : fs::directory_iterator(fs::path(SOURCE_DIR) / "Assets" / "Resources"))
        fs::copy_file(entry.path(), dir / "packed" / "Resources" / entry.path().filename());

    const pid_t server = Spawn({DEVSERVER, "--content", (dir / "site" / "cdn").string(), "--state",
                                (dir / "service").string(), "--endpoints", (dir / "endpoints.json").string(),
                                "--config", (fs::path(SOURCE_DIR) / "tools/demo/config").string()},
                               dir / "devserver.out");
    // The service's endpoints file is the sign that it is up. The wait is 10000 sleeps of at least
    // 1 ms, so no less than 10 s before giving up.
    for (int i = 0; i < 10000 && !fs::exists(dir / "endpoints.json"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (server <= 0 || !fs::exists(dir / "endpoints.json")) {
        std::fprintf(stderr, "startup: tazu-devserver did not start\n");
        return 1;
    }
    const engine::Json endpoints = engine::Json::parse(engine::ReadFile(dir / "endpoints.json").value());
    // The player gets the https address and the CA file to check it with; aria2c gets the http
    // one, so its time includes no TLS.
    const std::string https = endpoints["https"], http = endpoints["http"], ca = endpoints["caFile"];

    std::printf("startup: %zu bundles of %zu assets in BuildInPack, all changed in the published set\n", kBundles,
                kAssetsPerBundle);
    std::vector<double> maxFrames, overSlice, updateMs, entryMs, ariaMs;
    bool ok = true;
    const int runs = std::getenv("STARTUP_RUNS") ? std::atoi(std::getenv("STARTUP_RUNS")) : 3;
    for (int run = 0; run < runs; ++run) {
        // A new folder for each run, shared by its two starts, makes the first one download
        // everything again.
        const fs::path data = dir / ("data" + std::to_string(run));
        const Clock::time_point begin = Clock::now();
        Start update = RunStart(root, data, https, ca);
        // Covers the whole call, with the player's creation, animation and shutdown. It is only
        // printed; the ratio uses the time after the animation.
        const double total = Ms(Clock::now() - begin);
        Start again = RunStart(root, data, https, ca);
        ok = ok && update.entered && again.entered;
        std::printf("  run %d: update %s in %.0f ms (entry %.0f ms after the animation), longest frame %.1f ms (%s), "
                    "%ld of %ld frames over the slice; again: %.0f ms to the entry, longest frame %.1f ms (%s)\n",
                    run, update.entered ? "entered" : "FAILED", total, update.msToEntryBeyondAnimation,
                    update.maxFrameMs, update.longestIn.c_str(), update.framesOverSlice, update.frames,
                    again.msToEntryBeyondAnimation, again.maxFrameMs, again.longestIn.c_str());
        // The worse of the two starts stands for the run, while slow frames are added up: 2 in the
        // update and 1 in the second start give 3.
        maxFrames.push_back(std::max(update.maxFrameMs, again.maxFrameMs));
        overSlice.push_back(static_cast<double>(update.framesOverSlice + again.framesOverSlice));
        updateMs.push_back(update.msToEntryBeyondAnimation);
        entryMs.push_back(again.msToEntryBeyondAnimation);

        // The peer: the same files, from the same service, 10 at a time, each checked by its MD5.
        const fs::path peer = dir / ("aria" + std::to_string(run));
        fs::create_directories(peer);
        {
            // The block closes the list, and so flushes it, before aria2c reads it. In its format
            // the indented lines are options of the address above them.
            std::ofstream list(peer / "list.txt");
            for (const auto& [name, file] : published.bundles)
                list << http << "/cdn/" << file.name << "\n  out=" << file.name << "\n  checksum=md5=" << file.hash
                     << "\n";
        }
        const Clock::time_point ariaBegin = Clock::now();
        // One connection per file and ten files at a time, so the parallelism comes from -j alone.
        const pid_t aria = Spawn({"aria2c", "--quiet=true", "-j", "10", "--max-connection-per-server=1", "--split=1",
                                  "--file-allocation=none", "--allow-overwrite=true", "--auto-file-renaming=false",
                                  "--console-log-level=error", "-d", peer.string(), "-i", (peer / "list.txt").string()},
                                 peer / "aria.out");
        // Tests the pid first, as waiting for -1 would wait for any child, the service included.
        // aria2c exits with 0 only if the downloads succeeded.
        const bool ariaOk = aria > 0 && WaitFor(aria) == 0;
        ariaMs.push_back(Ms(Clock::now() - ariaBegin));
        std::printf("  run %d: aria2c %s the %zu files in %.0f ms\n", run, ariaOk ? "fetched" : "FAILED on",
                    published.bundles.size(), ariaMs.back());
        ok = ok && ariaOk;
    }
    kill(server, SIGTERM);
    // Reaps the service while its folder still exists; its exit code is not part of the result.
    WaitFor(server);
    if (!ok) std::printf("startup: a run FAILED\n");
    std::printf("FIGURE max_frame_ms %.2f\n", Median(maxFrames));
    std::printf("FIGURE frames_over_slice %.0f\n", Median(overSlice));
    std::printf("FIGURE ms_to_entry_beyond_animation %.1f\n", Median(entryMs));
    // A ratio of medians, not a median of ratios: updates of 900, 1000 and 1100 ms against fetches
    // of 400, 500 and 800 ms give 1000 / 500 = 2.
    std::printf("FIGURE update_ratio_vs_aria2 %.3f\n", Median(updateMs) / Median(ariaMs));
    return ok ? 0 : 1;
}
