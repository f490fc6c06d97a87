/*
 * Maps a bundle's name and hash to a file below a registered folder, and loads bundles from there.
 * The registered caches and the one chosen for writing live in the current BundleState, so the
 * functions here hold no state of their own. Folders go through Normal both when they are
 * registered and when they are looked up, which is what makes a plain path comparison enough. An
 * entry's path comes from PathOf, which refuses unusable names, and both the cached check and the
 * load build on it.
 */
#include "engine/bundle/BundleCache.h"

#include <memory>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleState.h"
#include "engine/io/Files.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

BundleState& State() { return BundleState::Current(); }

// Symbolic links and ".." are resolved for the part of the path that exists; if that fails, the
// path is only tidied as text. Trailing slashes go, so "/data/cache/" and "/data/cache" compare
// equal, while "/" alone stays.
fs::path Normal(const fs::path& folder) {
    std::error_code ec;
    fs::path path = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) path = fs::absolute(folder).lexically_normal();
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The wrapping comes off from the outside in: a weak tag of 36 characters loses "W/" (34 left),
// then its quotes (32 left). Each pair of digits makes one byte, so "a1" gives 10 << 4 | 1 = 161.
std::optional<Hash128> Hash128::Parse(std::string_view text) {
    if (text.starts_with("W/")) text.remove_prefix(2);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    if (text.size() != 32) return std::nullopt;
    Hash128 hash;
    for (size_t i = 0; i < 16; ++i) {
        int high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        hash.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return hash;
}

std::string Hash128::ToString() const { return ToHex(bytes.data(), bytes.size()); }

BundleCache* BundleCache::Get(const fs::path& folder) {
    const fs::path normal = Normal(folder);
    for (auto& cache : State().caches)
        if (cache->folder_ == normal) return cache.get();
    return nullptr;
}

BundleCache* BundleCache::Add(const fs::path& folder, std::string* error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // This check decides, not the result of create_directories, so a folder that already exists is
    // accepted.
    if (!fs::is_directory(folder, ec)) {
        if (error) *error = "cannot make the bundle cache folder " + folder.string();
        return nullptr;
    }
    // Looked up only after the folder exists, since Normal can resolve links only in parts that
    // exist.
    if (BundleCache* cache = Get(folder)) return cache;
    auto& caches = State().caches;
    // Held by unique_ptr, so pointers handed out earlier stay valid when the list grows.
    caches.push_back(std::make_unique<BundleCache>(Normal(folder)));
    return caches.back().get();
}

BundleCache* BundleCache::currentCacheForWriting() { return State().cacheForWriting; }

void BundleCache::SetCurrentCacheForWriting(BundleCache* cache) { State().cacheForWriting = cache; }

bool BundleCache::IsValidName(std::string_view name) {
    // The length 3 is given because the set ends in a NUL, which a plain literal would drop from
    // the search. Dots inside a name are fine: "a..b" passes, ".." does not.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) ==
                                                               std::string_view::npos;
}

std::optional<fs::path> BundleCache::PathOf(std::string_view name, const Hash128& hash) const {
    if (!IsValidName(name)) return std::nullopt;
    return folder_ / std::string(name) / hash.ToString();
}

bool BundleCache::IsCached(std::string_view name, const Hash128& hash) const {
    auto path = PathOf(name, hash);
    std::error_code ec;
    // With `ec`, a file system error counts as not cached instead of throwing.
    return path && fs::is_regular_file(*path, ec);
}

AssetBundle* BundleCache::Load(std::string_view name, const Hash128& hash, std::string* error) const {
    if (!IsCached(name, hash)) {
        if (error) *error = "no bundle " + std::string(name) + " with hash " + hash.ToString() + " in the cache";
        return nullptr;
    }
    // IsCached has already shown that PathOf gives a path for this name, so it can be
    // dereferenced.
    return AssetBundle::LoadFromFile(*PathOf(name, hash), 0, error);
}

}  // namespace engine
