#pragma once
// Counts of the loads of each asset path, kept by the asset loads, preloads and remote loads: a load counts its path
// and every path that this one depends on (`GetFunc`, asked once per path). Entries are never removed; a count may
// fall to zero or below. The counts live in the asset system's runtime. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stashel/core/Runtime.h"
#include "stashel/core/TextMap.h"

namespace stashel {

// The counts and their settings, in the asset system's runtime.
struct ReferencesState {
    static constexpr Runtime::Teardown teardown = Runtime::Teardown::References;
    using DependenciesFunc = std::function<std::vector<std::string>(const std::string& path)>;
    // Every first load of a path adds to both.
    TextMap<std::vector<std::string>> assetWithDependencies;
    TextMap<int32_t> assetWithReferences;
    DependenciesFunc GetFunc = [](const std::string&) { return std::vector<std::string>{}; };
    bool Enabled = true;
};

class References {
public:
    using DependenciesFunc = ReferencesState::DependenciesFunc;

    static inline ReferencesState& state = Runtime::Area<ReferencesState>();
    // The answer of `GetFunc` per path, and the count per path.
    static inline auto& assetWithDependencies = state.assetWithDependencies;
    static inline auto& assetWithReferences = state.assetWithReferences;
    // The paths that a path depends on; empty: none.
    static inline DependenciesFunc& GetFunc = state.GetFunc;
    // When false, Retain and Release do nothing.
    static inline bool& Enabled = state.Enabled;

    // Counts one load of `path` and of each path it depends on.
    static void Retain(const std::string& path);
    // Takes one load of `path` and of each path it depends on off the counts that exist; the new count of `path`
    // (0 when it has none, which creates none). 1 when not Enabled.
    static int32_t Release(const std::string& path);
    // The paths that `path` depends on, asked of GetFunc once.
    static const std::vector<std::string>& Get(const std::string& path);
    // Starts fetching where the counts of `path` are or go, for a count a little later: a first count writes to both
    // tables at places that are seldom in the cache.
    static void Prefetch(std::string_view path);

    // The same counts for a load that counts one path again and again: it keeps where the path's count and list
    // are (entries stay until the runtime is reset, which the handle notices), so a count costs no lookup.
    class Handle {
    public:
        void Retain(const std::string& path);
        int32_t Release(const std::string& path);

    private:
        int32_t* count_ = nullptr;
        const std::vector<std::string>* dependencies_ = nullptr;
        std::uint64_t resets_ = 0;
    };
};

}  // namespace stashel
