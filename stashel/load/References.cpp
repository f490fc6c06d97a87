#include "stashel/load/References.h"

#include "stashel/core/TextHash.h"

namespace stashel {

void References::Retain(const std::string& path) {
    if (!Enabled) return;
    ++assetWithReferences[path];
    for (const auto& dependency : Get(path)) ++assetWithReferences[dependency];
}

int32_t References::Release(const std::string& path) {
    if (!Enabled) return 1;
    int32_t count = 0;
    if (auto found = assetWithReferences.find(path); found != assetWithReferences.end()) count = --found->second;
    for (const auto& dependency : Get(path))
        if (auto found = assetWithReferences.find(dependency); found != assetWithReferences.end()) --found->second;
    return count;
}

const std::vector<std::string>& References::Get(const std::string& path) {
    // One lookup for both cases: a path seen for the first time gets an entry at once, filled with GetFunc's answer
    // (entries stay where they are while GetFunc adds others). When GetFunc fails, the path has no entry, as before.
    auto [entry, fresh] = assetWithDependencies.try_emplace(path);
    std::vector<std::string>& dependencies = entry->second;
    if (!fresh || !GetFunc) return dependencies;
    try {
        dependencies = GetFunc(path);
    } catch (...) {
        assetWithDependencies.erase(path);
        throw;
    }
    return dependencies;
}

void References::Prefetch(std::string_view path) {
    const std::uint32_t hash = TextHash::Of(path);
    assetWithDependencies.Prefetch(hash);
    assetWithReferences.Prefetch(hash);
}

void References::Handle::Retain(const std::string& path) {
    if (!Enabled) return;
    const std::uint64_t resets = Runtime::Get().resets;
    if (!count_ || resets_ != resets) {
        // Get first: asking GetFunc may count nothing, but it must not move the count's entry (the maps are apart).
        const std::vector<std::string>& dependencies = Get(path);
        dependencies_ = dependencies.empty() ? nullptr : &dependencies;  // most paths have none: nothing to read
        count_ = &assetWithReferences[path];
        resets_ = resets;
    }
    ++*count_;
    if (dependencies_)
        for (const auto& dependency : *dependencies_) ++assetWithReferences[dependency];
}

int32_t References::Handle::Release(const std::string& path) {
    if (!Enabled) return 1;
    if (!count_ || resets_ != Runtime::Get().resets) return References::Release(path);
    const int32_t count = --*count_;
    if (dependencies_)
        for (const auto& dependency : *dependencies_)
            if (auto found = assetWithReferences.find(dependency); found != assetWithReferences.end()) --found->second;
    return count;
}

}  // namespace stashel
