#pragma once
// Main thread only, except `hashes`, which the downloader's worker threads use under its lock.
//
// Everything the asset system keeps for the whole run, in one place: the scheduler's queues and the action pool,
// the downloader's lists and pools, the download entries, the batches, the version requests, the file-hash cache,
// the recycler's lists, the autorelease caches, the reference counts by asset path, the tables of each load type,
// the remote-file cache's state, and the settings that the components copy in (`Downloader::MaxRequests`,
// `Scheduler::MaxUpdateTimeSlice`, `Assets::Versions`, ...). The static names of the types are references into this object or functions that read
// it, so the state of a download can be read here whole.
//
// Reset is the one ordered teardown: it cancels every transfer and batch (their workers stop), drops the version
// requests, the queues and the pools, empties the tables and puts every setting back to its start value. The player
// runs it when it ends, so a new player (a restart of the application, the next test) starts with a fresh asset
// system; a test may also call it directly.
#include <cstdint>
#include <deque>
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
#include "stashel/core/TextMap.h"
#include "stashel/core/Utility.h"
#include "stashel/download/SharedPool.h"
#include "stashel/versions/PlayerAssets.h"
#include "stashel/versions/Versions.h"

namespace stashel {

class ActionRequest;
class AutoreleaseCache;
class DownloadContent;
class DownloadContentRequest;
class DownloadContentRequestBatch;
class DownloadContentRequestHandler;
class IRecyclable;
class QueueCache;
class RequestQueue;
class VersionsRequest;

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

    // The downloader (Downloader.h, DownloadContent.h, DownloadContentRequestBatch.h).
    struct DownloaderState {
        using HandlerFactory = std::function<std::unique_ptr<DownloadContentRequestHandler>(DownloadContentRequest&)>;
        uint8_t MaxRequests = 5;  // transfers running at once; 0: no limit
        uint8_t MaxRetryTimes = 2;
        bool SimulationMode = false;
        bool Paused = false;
        bool Resumable = true;
        HandlerFactory CreateHandler;  // set when the component starts
        // Log-in of the worker-thread FTP transfers; anonymous while `Username` is empty.
        std::string Username, Password;

        std::deque<std::shared_ptr<DownloadContentRequest>> Queue;   // waiting to start
        std::vector<std::shared_ptr<DownloadContentRequest>> Progressing;  // started, in start order
        SharedPool<DownloadContentRequest> Unused;
        // The latest file transfer made for each content, so that a long queue is not searched for it.
        std::unordered_map<const DownloadContent*, std::weak_ptr<DownloadContentRequest>> latest;
        // Every file to download, by exact address; entries stay for the rest of the run.
        std::unordered_map<std::string, std::shared_ptr<DownloadContent>> Contents;

        std::vector<std::shared_ptr<DownloadContentRequestBatch>> batchesProgressing;  // in the order they were sent
        SharedPool<DownloadContentRequestBatch> batchesUnused;
    };

    // The facade's settings and current sets (Assets.h).
    struct AssetsState {
        std::string UpdateURL, HotUpdateVersion, DownloadURL;  // empty while absent
        ::stashel::Versions Versions;
        ::stashel::Versions OtherVerions;
        ::stashel::PlayerAssets PlayerAssets;
        bool SimulationMode = false;
        bool FastVerifyMode = true;
        bool OfflineMode = true;
        std::string Quality = "High";
        // Taken from the running player on first use.
        std::optional<::stashel::Platform> platform;
        std::optional<std::string> playerDataPath, downloadDataPath;
    };

    // Version requests that have started and not ended, oldest first (VersionsRequest.h).
    struct VersionsState {
        std::vector<std::shared_ptr<VersionsRequest>> requests;
    };

    // The file-hash cache of Utility: guarded by `mutex`, since worker transfers verify their files through it.
    struct HashCache {
        std::mutex mutex;
        std::unordered_map<std::string, Utility::FileMetadata> files;  // guarded by mutex
    };

    // Released loads on their way to tear-down (Recycler.h), the autorelease caches (AutoreleaseCache.h,
    // QueueCache.h) and the reference counts by asset path (References.h).
    struct LoadsState {
        using DependenciesFunc = std::function<std::vector<std::string>(const std::string& path)>;
        std::vector<std::shared_ptr<IRecyclable>> Recyclables;  // released, in release order
        std::vector<std::shared_ptr<IRecyclable>> Progressing;  // tear-down begun
        bool walking = false;  // the recycler is walking its lists (removals leave an empty slot then)

        std::unordered_map<int, std::shared_ptr<AutoreleaseCache>> Caches;  // by the watched object's instance id
        std::vector<std::shared_ptr<AutoreleaseCache>> Processing;           // live caches, in creation order
        RingQueue<std::shared_ptr<AutoreleaseCache>> cachesUnused;
        RingQueue<std::shared_ptr<QueueCache>> queueCachesUnused;

        // Every first load of a path adds to both.
        TextMap<std::vector<std::string>> assetWithDependencies;
        TextMap<int32_t> assetWithReferences;
        DependenciesFunc GetFunc = [](const std::string&) { return std::vector<std::string>{}; };
        bool Enabled = true;
    };

    SchedulerState scheduler;
    // How many times Reset has run: what keeps a pointer into the state above knows by it that the pointer is gone.
    std::uint64_t resets = 0;
    DownloaderState downloader;
    AssetsState assets;
    VersionsState versions;
    HashCache hashes;
    LoadsState loads;

    // The one runtime of the process. It is made on first use and never destroyed, so nothing depends on the order
    // in which the program's static objects end.
    static Runtime& Get();
    // The ordered teardown described above.
    static void Reset();

    // The state that one type of the asset system keeps beside the areas above (a load type's table of live
    // requests, its pool and its strategy factory: LoadTable.h). Made on first use and never moved, so static
    // references to it stay valid; Reset puts it back to a fresh `T{}` in place, newest area first, before the
    // areas above. A T's destructor must not call into the runtime.
    template <class T>
    static T& Area() {
        static T& area = Get().AddArea<T>();
        return area;
    }

private:
    Runtime();
    ~Runtime();

    struct AreaSlot {
        virtual ~AreaSlot() = default;
        virtual void Renew() = 0;
    };
    template <class T>
    struct Slot final : AreaSlot {
        T value{};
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
    std::vector<std::unique_ptr<AreaSlot>> areas_;  // in creation order
};

}  // namespace stashel
