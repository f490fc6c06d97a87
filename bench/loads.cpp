// Asset loads at a phone's frame rate, against reading the same bundle entries with plain file reads.
//   system: 10,000 text assets in 1,000 downloaded bundles (10 each), every bundle depending on 3 others, all asked
//           for with Asset::LoadAsync in one frame of a player on the real clock at 60 frames per second, with the
//           scheduler, downloader and recycler of the first scene at their default settings (a time slice of 1/30 s);
//           frames run until every load has completed. One other asset is loaded first, so that the load queues
//           exist, as they do in a running game.
//   peer:   a loop that opens each bundle file once and reads each asset's payload with pread at its offset (the
//           offsets are taken from the files before the clock starts), the work a competent hand-written loader does.
// Figures: ratio_vs_plain_read (wall time, median of three runs per side), max_slice_overrun_ms (the longest frame's
// scheduler time minus its time slice), ns_per_cached_load (a second Asset::LoadAsync of a loaded asset through to
// its completion callback, once the scheduler's action pool is warm), bytes_per_loaded_asset (heap bytes held per
// loaded asset, bundles and requests included). LOADS_TRACE=1 prints each frame of the system runs.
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

#include "engine/BundleFormat.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Player.h"
#include "engine/TextAsset.h"
#include "stashel/core/Assets.h"
#include "stashel/core/Recycler.h"
#include "stashel/core/Scheduler.h"
#include "stashel/core/Utility.h"
#include "stashel/download/Downloader.h"
#include "stashel/load/Asset.h"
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
        stamps.longestSchedulerSeconds = std::max(stamps.longestSchedulerSeconds, Seconds(Clock::now() - stamps.before));
    }
};

class Bench {
public:
    Bench() {
        published_ = MakeSet().WriteServer(dir_.path() / "data" / "Bundles");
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
        options.targetFrameRate = 60;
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
                auto request = stashel::Asset::LoadAsync<engine::TextAsset>(AssetPath(b, a));
                request->AddCompleted([&](stashel::Request&) { ++completed; });
                requests.push_back(std::move(request));
            }
        int frames = 0;
        while (completed < kAssets) {
            auto f0 = Clock::now();
            Frame(*player);
            ++frames;
            if (std::getenv("LOADS_TRACE"))
                std::fprintf(stderr, "frame %d: completed %d, scheduler %.2f ms, frame %.2f ms\n", frames, completed,
                             Seconds(Clock::now() - stamps.before) * 1000, Seconds(Clock::now() - f0) * 1000);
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
                    auto again = stashel::Asset::LoadAsync<engine::TextAsset>(AssetPath(b, a));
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
    static void Frame(engine::Player& player) {
        auto next = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
        player.Step();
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
    std::printf("FIGURE ratio_vs_plain_read %.3f\n", Median(system) / Median(plain));
    std::printf("FIGURE max_slice_overrun_ms %.3f\n", *std::max_element(overrun.begin(), overrun.end()));
    std::printf("FIGURE ns_per_cached_load %.1f\n", Median(cached));
    std::printf("FIGURE bytes_per_loaded_asset %.0f\n", Median(bytes));
    return 0;
}
