#pragma once
// The on-disk cache of content fetched from remote addresses (remote images, avatar-part atlases, remote bytes): one
// folder under the persistent data folder, each file named by the MD5 of its address, a running total of the
// folder's size, and trimming of the oldest files once a save finds the total at its limit. Saves run as
// SaveCacheRequest on the scheduler. The cache is inactive until the game code calls Init, which makes the folder;
// Init also runs a one-time wipe on version "1.80.0". Main thread only.
//
// The total follows what the folder holds: a save that replaces a file counts the difference, a subtraction never
// goes below 0, and Init and ClearAllCache measure the folder. Files written or removed by anything else are seen
// at the next Init.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace stashel {

class SaveCacheRequest;

class SandboxStorage {
public:
    // Everything the cache keeps between calls, in one place: an area of the asset system's runtime, so that
    // Runtime::Reset puts it back to these start values.
    struct State {
        std::optional<std::string> sandboxPath;  // persistent data folder + "/RemoteCache" from first use
        std::uint64_t limitSize = 209715200;     // 200 MiB
        std::uint64_t reduceSize = 104857600;    // 100 MiB
        std::uint64_t curSize = 0;
        bool initialized = false;  // Init has run, so the folder is meant to exist
    };
    static State& GetState();

    static constexpr std::string_view ClearVersionCode = "1.80.0";
    static constexpr std::string_view ClearKey = "SandboxClear1.80.0";

    // Settings and state; assign through the reference to change them.
    static std::string& SandboxPath();
    static std::uint64_t& LimitSize();   // a save that finds the total at or above this trims the cache
    static std::uint64_t& ReduceSize();  // trimming stops once the total is below this
    static std::uint64_t& CurSize();

    // The one-time wipe (version "1.80.0" without the key), the folder, leftovers of interrupted writes removed, and
    // the total measured. Needs Assets::Versions set.
    static void Init();
    // Deletes the folder and everything in it (an error is logged at error level), sets the key to 1 and saves the
    // preference store; after Init the folder is made again, empty. The total is measured afresh.
    static void ClearAllCache();
    // The sum of the lengths of all files in the folder and, recursively, its sub-folders; 0 when it is missing.
    static std::uint64_t GetDirectorySize(const std::string& path);
    // SandboxPath + "/" + filename.
    static std::string GetSandboxPath(std::string_view filename);
    // The cache file of an address: the MD5 of its bytes, 32 lower-case hexadecimal digits, in the folder.
    static std::string GetCacheFilePath(std::string_view address);
    // Sends a save of `bytes` to `path` and returns it; the total changes when it completes with Success. `size` is
    // the caller's count of the growth, kept on the request; the total counts what the write did instead.
    static std::shared_ptr<SaveCacheRequest> DownLoadFinish(std::uint64_t size, std::string path, std::string bytes);
    // Deletes the file (a full path) when it exists and lowers the total by its length; errors are swallowed.
    static void DeleteFile(const std::string& filename);
    // Trims when the total is at or above LimitSize: deletes files that lie directly in the folder, oldest first,
    // until the total is below ReduceSize. Files in sub-folders are never deleted.
    static void CheckSize();

private:
    static void OnSaved(SaveCacheRequest& request);
    // Trimming; `saved` is a file just written but not yet counted: deleting it changes no total.
    static void Trim(const std::string* saved, bool& savedDeleted);
    static void Subtract(std::uint64_t length);
    static void RemoveLeftovers();
};

}  // namespace stashel
