#pragma once
// The bundle cache: folders registered as caches, each holding received bundles under their name and a 128-bit
// content hash (the hash a server gives as its "ETag", written as 32 hexadecimal digits). An entry is the file
// <folder>/<name>/<hash in lower-case hex>, stored as received, complete or absent: a bundle being received is written
// beside it and takes its place only once it is whole (DownloadHandlerBundle.h). Names come from servers, so a name
// that is not a plain file name is never used as a path. The caches belong to the running player. Main thread only;
// Hash128 is a value any thread may use.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class AssetBundle;

struct Hash128 {
    std::array<std::uint8_t, 16> bytes{};

    // 32 hexadecimal digits, either case; also as an HTTP entity tag, inside double quotes and after "W/". Nothing
    // for any other text.
    static std::optional<Hash128> Parse(std::string_view text);
    // The 32 lower-case hexadecimal digits.
    std::string ToString() const;
    friend bool operator==(const Hash128&, const Hash128&) = default;
};

class BundleCache {
public:
    // The registered cache at the folder (the same folder however it is spelt), or null.
    static BundleCache* Get(const std::filesystem::path& folder);
    // Registers the folder as a cache, creating it when it is missing; the registered cache when it is one already.
    // Null, with the reason, when the folder cannot be made.
    static BundleCache* Add(const std::filesystem::path& folder, std::string* error = nullptr);
    // The cache that bundle receivers write to when not given one; null until one is set.
    static BundleCache* currentCacheForWriting();
    static void SetCurrentCacheForWriting(BundleCache* cache);

    // Whether a name can be a cache entry: one plain file-name segment (no folder parts, not "." or "..", no NUL).
    static bool IsValidName(std::string_view name);

    const std::filesystem::path& folder() const { return folder_; }
    // The file of the entry (whether or not it exists); nothing for a name that cannot be an entry.
    std::optional<std::filesystem::path> PathOf(std::string_view name, const Hash128& hash) const;
    bool IsCached(std::string_view name, const Hash128& hash) const;
    // Loads the cached bundle; null with the reason when it is not cached or does not load.
    AssetBundle* Load(std::string_view name, const Hash128& hash, std::string* error = nullptr) const;

    explicit BundleCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

private:
    std::filesystem::path folder_;  // absolute and normal
};

}  // namespace engine
