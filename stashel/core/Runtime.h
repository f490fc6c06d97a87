#pragma once
// Main thread only, except `hashes`, which the downloader's worker threads use under its lock.
//
// Everything the asset system keeps for the whole run, in one place. The runtime holds what the ground floor
// (stashel/core/) keeps: the scheduler's queues and the action pool, the recycler's lists, the facade's settings and
// folders, and the file-hash cache. Each folder above declares its own part as an area (Area<T>): the downloader's
// lists, pools and download entries (download/Downloader.h), the version requests and the facade's current sets
// (versions/), the reference counts, the autorelease caches and the tables of each load type (load/), the
// remote-file cache's state (remote/) and the configuration (config/). The static names of the types
// (`Downloader::MaxRequests`, `Scheduler::MaxUpdateTimeSlice`, `Assets::Versions`, ...) are references into this
// object or functions that read it, so the state of a download can be read here whole.
//
// Reset is the one ordered teardown:
// 1. Every area with work under way stops it (the downloader cancels every transfer and batch: their workers stop;
//    no completion runs).
// 2. Requests, queues, lists, pools and entries go, newest layer first: the load types' tables and the other areas
//    of one type, the reference counts, the autorelease caches, the recycler's lists, the version requests, the
//    downloader's state, then the scheduler's.
// 3. The facade's current sets and its settings, then the hash cache (no worker is left to use it).
// Every setting is then back to its start value. The player runs it when it ends, so a new player (a restart of the
// application, the next test) starts with a fresh asset system; a test may also call it directly.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "stashel/core/RingQueue.h"
#include "stashel/core/SliceClock.h"
#include "stashel/core/TextHash.h"
#include "stashel/core/Utility.h"

namespace stashel {

class ActionRequest;
class IRecyclable;
class RequestQueue;

class Runtime {
public:
    // The scheduler (Scheduler.h, ActionRequest.h).
    struct SchedulerState {
        using KeyHash = TextHash;
        bool AutoSlicingEnabled = true;
        float MaxUpdateTimeSlice = 0;  // seconds; 0 until the component wakes
        int32_t MaxRequests = 10000;   // maxRequests of each new queue
        std::vector<std::string> ImageRequest{"RemoteImageRequest", "UGCPartRemoteRequest"};
        std::string OfflineRequest = "OfflineRequest";
        double _realtimeSinceStartup = 0;  // real time at which the current frame run began
        SliceClock sliceClock;             // how Busy reads the clock

        std::unordered_map<std::string, std::unique_ptr<RequestQueue>, KeyHash, std::equal_to<>> queues;
        std::vector<RequestQueue*> running;  // in creation order
        RingQueue<RequestQueue*> append;     // made since the last frame run
        RingQueue<std::shared_ptr<ActionRequest>> actions;  // the action-request pool
        // The queue that the last newly filed request's type went to: new requests come in runs of one type.
        const std::type_info* lastType = nullptr;
        RequestQueue* lastQueue = nullptr;
    };

    // Released loads on their way to tear-down (Recycler.h).
    struct RecyclerState {
        std::vector<std::shared_ptr<IRecyclable>> Recyclables;  // released, in release order
        std::vector<std::shared_ptr<IRecyclable>> Progressing;  // tear-down begun
        bool walking = false;  // the recycler is walking its lists (removals leave an empty slot then)
    };

    // The facade's settings and folders (AssetSettings.h).
    struct SettingsState {
        std::string UpdateURL, HotUpdateVersion, DownloadURL;  // empty while absent
        bool SimulationMode = false;
        bool FastVerifyMode = true;
        bool OfflineMode = true;
        std::string Quality = "High";
        // Taken from the running player on first use.
        std::optional<::stashel::Platform> platform;
        std::optional<std::string> playerDataPath, downloadDataPath;
    };

    // The file-hash cache of Utility: guarded by `mutex`, since worker transfers verify their files through it.
    struct HashCache {
        std::mutex mutex;
        std::unordered_map<std::string, Utility::FileMetadata> files;  // guarded by mutex
    };

    // Where an area goes in step 2 and 3 of Reset, in the order of the teardown; the runtime's own parts go between
    // them, as the comments say. An area names its step with a member `static constexpr Runtime::Teardown
    // teardown = ...;`, else it is one of `Types`. Within a step the newest area goes first.
    enum class Teardown : std::uint8_t {
        Types,        // the state of one type: a load type's table, pool and strategy factory (LoadTable.h), ...
        References,   // the reference counts by asset path (load/References.h)
        Autorelease,  // the autorelease caches and the pool of queue caches (load/AutoreleaseCache.h)
        // (the recycler's lists)
        Versions,    // the version requests (versions/VersionsRequest.cpp)
        Downloader,  // the downloader's queue, transfers, pools, download entries and batches (download/Downloader.h)
        // (the scheduler's queues and pools)
        Sets,  // the facade's current version sets and build-in asset list (versions/Assets.h)
        // (the facade's settings, then the hash cache)
    };

    SchedulerState scheduler;
    // How many times Reset has run: what keeps a pointer into the state above knows by it that the pointer is gone.
    std::uint64_t resets = 0;
    RecyclerState recycler;
    SettingsState settings;
    HashCache hashes;

    // The one runtime of the process. It is made on first use and never destroyed, so nothing depends on the order
    // in which the program's static objects end.
    static Runtime& Get();
    // The ordered teardown described above.
    static void Reset();

    // The state that a folder above this one keeps in the runtime: a load type's table of live requests, its pool
    // and its strategy factory (LoadTable.h), the downloader's lists, ... Made on first use and never moved, so static
    // references to it stay valid; Reset stops it (when T has `void Stop()`) and then puts it back to a fresh `T{}`
    // in place, in its step (T::teardown). A T's destructor must not call into the runtime.
    template <class T>
    static T& Area() {
        static T& area = Get().AddArea<T>();
        return area;
    }

private:
    Runtime();
    ~Runtime();

    struct AreaSlot {
        explicit AreaSlot(Teardown s) : step(s) {}
        virtual ~AreaSlot() = default;
        virtual void Stop() = 0;
        virtual void Renew() = 0;
        const Teardown step;
    };
    template <class T>
    static constexpr Teardown StepOf() {
        if constexpr (requires { T::teardown; })
            return T::teardown;
        else
            return Teardown::Types;
    }
    template <class T>
    struct Slot final : AreaSlot {
        Slot() : AreaSlot(StepOf<T>()) {}
        T value{};
        void Stop() override {
            if constexpr (requires { value.Stop(); }) value.Stop();
        }
        void Renew() override {
            [[maybe_unused]] T dying = std::exchange(value, T{});
        }
    };
    template <class T>
    T& AddArea() {
        auto slot = std::make_unique<Slot<T>>();
        T& value = slot->value;
        areas_.push_back(std::move(slot));
        return value;
    }
    // Renews the areas of one step, newest first.
    void RenewAreas(Teardown step);

    std::vector<std::unique_ptr<AreaSlot>> areas_;  // in creation order
};

}  // namespace stashel
