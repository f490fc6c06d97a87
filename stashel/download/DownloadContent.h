#pragma once
// One file to download, as the whole process knows it: address, local path, expected size and MD5, bytes present.
// The registry (in the asset system's runtime) keeps one entry per address for the rest of the run, shared by every
// holder of that address. Main thread only, but for the fields marked atomic, which worker transfers write.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace stashel {

class DownloadContent {
public:
    enum class Status : int32_t { Default = 0, Downloaded = 1, Downloading = 2 };

    std::string url;
    std::string savePath;  // empty when the path functions refused the file's name: it cannot be fetched
    std::string hash;      // lower-case hex MD5; empty: no hash check (the size is checked instead)
    uint64_t size = 0;
    std::atomic<uint64_t> downloadedBytes{0};  // atomic
    int32_t assets = 1;
    std::atomic<Status> status{Status::Default};  // atomic
    // The file keeps a plain name of a manifest, which every version of it reuses: its transfers then keep the
    // record of plain-named files (VerifiedFiles). Set by the loads and checks that take the file from a manifest.
    bool plainName = false;

    // Bytes still missing. A local file longer than expected is wrong, so all of it counts as missing.
    uint64_t downloadSize() const {
        uint64_t present = downloadedBytes;
        return present <= size ? size - present : size;
    }

    // The registered entry of `url`, unchanged whatever the other arguments say; else a new entry with them
    // (cleared at once when `clear` is set and downloads are not resumable).
    static std::shared_ptr<DownloadContent> Get(const std::string& url, const std::string& savePath,
                                                const std::string& hash, uint64_t size, bool clear);
    // The registry, by exact address.
    static std::unordered_map<std::string, std::shared_ptr<DownloadContent>>& Contents();

    // Deletes the local file (a link there is removed, never what it points to); nothing present, status Default.
    void Clear();
    // The local file's length now (0 when it does not exist or is a link), also stored in `downloadedBytes`.
    uint64_t GetDownloadedBytes() { return MeasureFile().value_or(0); }
    // The same, telling a missing file (nothing) from an empty one.
    std::optional<uint64_t> MeasureFile();
};

}  // namespace stashel
