#include "engine/host/HostActivity.h"

#include <map>
#include <mutex>

namespace engine {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, HostActivity::GetInstance, std::less<>> classes;
};

Registry& Classes() {
    static Registry registry;
    return registry;
}

}  // namespace

std::optional<std::string> HostObject::Call(std::string_view method, const std::string& argument) {
    try {
        return Invoke(method, argument);
    } catch (const std::exception& e) {
        return "HostException: " + std::string(e.what()) + " (in " + std::string(method) + ")";
    }
}

void HostActivity::RegisterClass(std::string className, GetInstance getInstance) {
    auto& registry = Classes();
    std::lock_guard lock(registry.mutex);
    registry.classes[std::move(className)] = std::move(getInstance);
}

void HostActivity::UnregisterClass(const std::string& className) {
    auto& registry = Classes();
    std::lock_guard lock(registry.mutex);
    registry.classes.erase(className);
}

std::shared_ptr<HostObject> HostActivity::CallGetInstance(const std::string& className, std::string& error) {
    error.clear();
    GetInstance getInstance;
    {
        auto& registry = Classes();
        std::lock_guard lock(registry.mutex);
        auto it = registry.classes.find(className);
        if (it != registry.classes.end()) getInstance = it->second;
    }
    if (!getInstance) {
        error = "ClassNotFoundException: " + className;
        return nullptr;
    }
    try {
        return getInstance();
    } catch (const std::exception& e) {
        error = "HostException: " + std::string(e.what()) + " (in " + className + ".getInstance)";
        return nullptr;
    }
}

}  // namespace engine
