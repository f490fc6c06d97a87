// Asset loads at a phone's frame rate, against reading the same bundle entries with plain file reads.
//   system: 10,000 text assets in 1,000 downloaded bundles (10 each), every bundle depending on 3 others, all asked
//           for with Asset::LoadAsync in one frame of a player on the real clock at 60 frames per second, with the
//           scheduler, downloader and recycler of the first scene at their default settings (a time slice of 1/30 s);
//           frames run until every load has completed. One other asset is loaded first, so that the load queues
//           exist, as they do in a running game.
//   peer:   a loop that opens each bundle file once and reads each asset's payload with pread at its offset (the
//           offsets are taken from the files before the clock starts), the work a competent hand-written loader does.
// Figures: ratio_vs_plain_read (wall time, median of three runs per side), loads_ratio_vs_frame_floor (the system's
// median wall time against the least time that the frame rules allow, below), max_slice_overrun_ms (the longest
// frame's scheduler time minus its time slice), ns_per_cached_load (a second Asset::LoadAsync of a loaded asset
// through to its completion callback, once the scheduler's action pool is warm), bytes_per_loaded_asset (heap bytes
// held per loaded asset, bundles and requests included). The asset paths are made before any clock starts, as a
// game's code holds them. LOADS_TRACE=1 prints the time the loads take to ask for, and each frame of the system runs:
// the scheduler's time, the frame's, and what waits in the asset and bundle queues and in the engine's queue of
// object loads.
//
// The frame floor comes from the frame rules alone, never from a measured time: a load asked for in one frame
// completes at the earliest in the fourth frame run after it. Frame 1 starts the asset's request, which asks for its
// bundles, and the bundle queue (later in the run) loads them; frame 2 finds the bundles in and asks the engine for
// the object; at the start of frame 3 the engine finishes the object and the request takes its result; frame 4's
// queue run completes the request and calls its callback. At 60 frames per second that is 4/60 s.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleFormat.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/Player.h"
#include "engine/bundle/TextAsset.h"
#include "stashel/core/Recycler.h"
#include "stashel/core/RequestQueue.h"
#include "stashel/core/Scheduler.h"
#include "stashel/core/Utility.h"
#include "stashel/download/Downloader.h"
#include "stashel/remote/Asset.h"
#include "stashel/versions/Assets.h"
#include "support/TempDir.h"
#include "tools/content/ContentSet.h"

namespace {
// Heap bytes in use, counted by the replaced operator new (the system's work runs on the main thread, but the
// engine's threads allocate too, hence the atomic).
std::atomic<int64_t> liveBytes{0};

void* Allocate(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}
void Free(void* p) {
    if (!p) return;
    liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kBundles = 1000;
constexpr int kAssetsPerBundle = 10;
constexpr int kAssets = kBundles * kAssetsPerBundle;
constexpr int kDependencies = 3;
constexpr std::size_t kAssetBytes = 2048;
constexpr int kRuns = 3;
constexpr int kFrameRate = 60;
constexpr int kFloorFrames = 4;
// Loaded before the clock starts, so that the load queues exist as they do in a running game.
constexpr const char* kWarmAsset = "Assets/Warm/warm.bytes";

volatile uint64_t sink = 0;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string Name(int bundle) {
    char text[32];
    std::snprintf(text, sizeof text, "b%04d", bundle);
    return text;
}
std::string AssetPath(int bundle, int asset) {
    return "Assets/" + Name(bundle) + "/a" + std::to_string(asset) + ".bytes";
}

content::ContentSet MakeSet() {
    content::ContentSet set;
    auto& build = set.Build("BuildInPack");
    for (int b = 0; b < kBundles; ++b) {
        auto& bundle = build.Bundle(Name(b) + ".bundle");
        for (int a = 0; a < kAssetsPerBundle; ++a) {
            bundle.assets.push_back(AssetPath(b, a));
            bundle.Asset(AssetPath(b, a)).content = std::string(kAssetBytes, static_cast<char>('a' + (a + b) % 26));
        }
        for (int d = 1; d <= kDependencies; ++d) bundle.deps.push_back(Name((b + d) % kBundles) + ".bundle");
    }
    build.Bundle("warm.bundle").assets = {kWarmAsset};
    return set;
}

// Marks the real time around the scheduler's update: one of these runs just before it and one just after, in the
// order of the scene.
struct Stamps {
    Clock::time_point before;
    double lastSchedulerSeconds = 0;
    double longestSchedulerSeconds = 0;
};
Stamps stamps;

class BeforeScheduler : public engine::Component {
protected:
    void Update() override { stamps.before = Clock::now(); }
};
class AfterScheduler : public engine::Component {
protected:
    void Update() override {
        stamps.lastSchedulerSeconds = Seconds(Clock::now() - stamps.before);
        stamps.longestSchedulerSeconds = std::max(stamps.longestSchedulerSeconds, stamps.lastSchedulerSeconds);
    }
};

class Bench {
public:
    Bench() {
        published_ = MakeSet().WriteServer(dir_.path() / "data" / "Bundles");
        for (int b = 0; b < kBundles; ++b)  // the paths that a game's code holds, made before any clock starts
            for (int a = 0; a < kAssetsPerBundle; ++a) paths_.push_back(AssetPath(b, a));
        for (const auto& [name, info] : published_.bundles)
            if (name != "warm.bundle") files_.push_back(dir_.path() / "data" / "Bundles" / info.name);
        for (const auto& file : files_) {  // the peer's offsets, read before its clock starts
            std::string error;
            auto source = engine::BundleSource::OpenFile(file, 0, &error);
            auto table = source ? engine::ReadBundleTable(*source, &error) : std::nullopt;
            if (!table) {
                std::fprintf(stderr, "loads: %s: %s\n", file.c_str(), error.c_str());
                std::exit(1);
            }
            std::vector<std::pair<uint64_t, uint64_t>> entries;
            for (const auto& entry : table->entries) entries.emplace_back(entry.payloadOffset, entry.payloadSize);
            entries_.push_back(std::move(entries));
        }
    }

    double PlainRead() {
        auto start = Clock::now();
        std::string buffer;
        uint64_t sum = 0;
        for (std::size_t f = 0; f < files_.size(); ++f) {
            int fd = ::open(files_[f].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) std::exit(1);
            for (const auto& [offset, size] : entries_[f]) {
                buffer.resize(size);
                if (::pread(fd, buffer.data(), size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size))
                    std::exit(1);
                sum += static_cast<unsigned char>(buffer[size / 2]);
            }
            ::close(fd);
        }
        sink = sum;
        return Seconds(Clock::now() - start);
    }

    struct SystemRun {
        double wallSeconds;
        double longestSchedulerSeconds;
        double slice;
        double nsPerCachedLoad;
        double bytesPerAsset;
    };

    SystemRun System() {
        engine::PlayerOptions options;
        options.persistentDataPath = (dir_.path() / "data").string();
        options.streamingAssetsPath = (dir_.path() / "packed").string();
        options.temporaryCachePath = (dir_.path() / "cache").string();
        options.manualClock = false;
        options.targetFrameRate = kFrameRate;
        auto player = std::make_unique<engine::Player>(options);
        auto* host = engine::GameObject::Create("Stashel");
        host->AddComponent<BeforeScheduler>();
        host->AddComponent<stashel::Scheduler>();
        host->AddComponent<AfterScheduler>();
        host->AddComponent<stashel::Downloader>();
        host->AddComponent<stashel::Recycler>();
        stashel::Assets::OfflineMode = false;
        stashel::Assets::DownloadURL = "http://127.0.0.1:9/unused";
        stashel::Assets::Versions = ReadVersions();
        Frame(*player);  // the components wake and start
        auto warm = stashel::Asset::LoadAsync<engine::TextAsset>(kWarmAsset);
        while (!warm->isDone()) Frame(*player);
        Frame(*player);
        stamps = {};

        const int64_t bytesBefore = liveBytes.load();
        std::vector<std::shared_ptr<stashel::AssetRequest>> requests;
        requests.reserve(kAssets);
        int completed = 0;
        auto start = Clock::now();
        for (int b = 0; b < kBundles; ++b)
            for (int a = 0; a < kAssetsPerBundle; ++a) {
                auto request = stashel::Asset::LoadAsync<engine::TextAsset>(paths_[b * kAssetsPerBundle + a]);
                request->AddCompleted([&](stashel::Request&) { ++completed; });
                requests.push_back(std::move(request));
            }
        int frames = 0;
        if (std::getenv("LOADS_TRACE"))
            std::fprintf(stderr, "asked for in %.2f ms\n", Seconds(Clock::now() - start) * 1000);
        while (completed < kAssets) {
            auto f0 = Clock::now();
            Clock::time_point stepped;
            Frame(*player, &stepped);
            ++frames;
            if (std::getenv("LOADS_TRACE")) {
                auto count = [](const char* key, bool waiting) -> long {
                    const stashel::RequestQueue* queue = stashel::Scheduler::FindQueue(key);
                    return queue ? static_cast<long>(waiting ? queue->waitingCount() : queue->processingCount()) : -1;
                };
                std::fprintf(stderr,
                             "frame %d: completed %d, scheduler %.2f ms, step %.2f ms; assets waiting %ld running %ld, "
                             "bundles waiting %ld running %ld, actions %ld, engine loads queued %zu\n",
                             frames, completed, stamps.lastSchedulerSeconds * 1000, Seconds(stepped - f0) * 1000,
                             count("AssetRequest", true), count("AssetRequest", false), count("BundleRequest", true),
                             count("BundleRequest", false), count("ActionRequest", false),
                             engine::AssetBundle::QueuedAsyncLoads());
            }
        }
        const double wall = Seconds(Clock::now() - start);
        for (const auto& request : requests)
            if (request->result != stashel::Request::Result::Success) {
                std::fprintf(stderr, "loads: %s failed: %s\n", request->path.c_str(), request->error.value_or("").c_str());
                std::exit(1);
            }
        const double perAsset = static_cast<double>(liveBytes.load() - bytesBefore) / kAssets;
        const double longest = stamps.longestSchedulerSeconds;

        // Second loads of loaded assets, through to their callbacks, frames stepped without waiting; three rounds,
        // the last one reported (the first fills the scheduler's pool of actions).
        double cached = 0;
        for (int round = 0; round < 3; ++round) {
            int delivered = 0;
            auto cachedStart = Clock::now();
            for (int b = 0; b < kBundles; ++b)
                for (int a = 0; a < kAssetsPerBundle; ++a) {
                    auto again = stashel::Asset::LoadAsync<engine::TextAsset>(paths_[b * kAssetsPerBundle + a]);
                    again->AddCompleted([&delivered](stashel::Request&) { ++delivered; });
                }
            auto issued = Clock::now();
            while (delivered < kAssets) player->Step();
            cached = std::chrono::duration<double, std::nano>(Clock::now() - cachedStart).count() / kAssets;
            if (std::getenv("LOADS_TRACE"))
                std::fprintf(stderr, "cached round %d: issue %.2f ms, frames %.2f ms\n", round + 1,
                             Seconds(issued - cachedStart) * 1000, Seconds(Clock::now() - issued) * 1000);
        }

        const double slice = stashel::Scheduler::MaxUpdateTimeSlice;
        requests.clear();
        warm.reset();
        player.reset();
        return {wall, longest, slice, cached, perAsset};
    }

private:
    // One frame at the target rate, as the player's own loop runs it.
    static void Frame(engine::Player& player, Clock::time_point* stepped = nullptr) {
        auto next = Clock::now() +
                    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kFrameRate));
        player.Step();
        if (stepped) *stepped = Clock::now();
        std::this_thread::sleep_until(next);
    }
    stashel::Versions ReadVersions() {
        const fs::path folder = dir_.path() / "data" / "Bundles";
        auto versions = stashel::Utility::LoadFromFile<stashel::Versions>((folder / "versions.json").string());
        for (const auto& entry : versions.data)
            entry->manifest = stashel::Utility::LoadFromFile<stashel::Manifest>((folder / entry->file).string());
        return versions;
    }

    support::TempDir dir_;
    content::Published published_;
    std::vector<fs::path> files_;
    std::vector<std::string> paths_;
    std::vector<std::vector<std::pair<uint64_t, uint64_t>>> entries_;
};

}  // namespace

int main() {
    Bench bench;
    std::vector<double> plain, system, overrun, cached, bytes;
    for (int run = 0; run < kRuns; ++run) {
        plain.push_back(bench.PlainRead());
        auto result = bench.System();
        system.push_back(result.wallSeconds);
        overrun.push_back((result.longestSchedulerSeconds - result.slice) * 1000);
        cached.push_back(result.nsPerCachedLoad);
        bytes.push_back(result.bytesPerAsset);
        std::printf("run %d: system %.1f ms, plain read %.1f ms, longest scheduler frame %.2f ms (slice %.2f ms)\n", run + 1,
                    result.wallSeconds * 1000, plain.back() * 1000, result.longestSchedulerSeconds * 1000,
                    result.slice * 1000);
    }
    std::printf("%d assets in %d bundles, %d dependencies each, %zu bytes per asset\n", kAssets, kBundles, kDependencies,
                kAssetBytes);
    const double floorSeconds = static_cast<double>(kFloorFrames) / kFrameRate;
    std::printf("frame floor: %d frames at %d frames per second, %.1f ms\n", kFloorFrames, kFrameRate,
                floorSeconds * 1000);
    std::printf("FIGURE ratio_vs_plain_read %.3f\n", Median(system) / Median(plain));
    std::printf("FIGURE loads_ratio_vs_frame_floor %.3f\n", Median(system) / floorSeconds);
    std::printf("FIGURE max_slice_overrun_ms %.3f\n", *std::max_element(overrun.begin(), overrun.end()));
    std::printf("FIGURE ns_per_cached_load %.1f\n", Median(cached));
    std::printf("FIGURE bytes_per_loaded_asset %.0f\n", Median(bytes));
    return 0;
}
