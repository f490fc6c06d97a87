#include "stashel/load/References.h"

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
    if (auto found = assetWithDependencies.find(path); found != assetWithDependencies.end()) return found->second;
    std::vector<std::string> dependencies;
    if (GetFunc) dependencies = GetFunc(path);
    return assetWithDependencies.emplace(path, std::move(dependencies)).first->second;
}

}  // namespace stashel
