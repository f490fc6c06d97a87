#pragma once
// The host activity that runs the player on a device, as the system reaches it: host classes looked up by name,
// whose static "getInstance" hands out the host's bridge object, and methods of that object called by name with one
// text argument and no result. A call can fail; the failure comes back as its text ("kind: message"), never thrown.
// The host answers later, if at all, through Player::PostMessage (object name, method name, one text).
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class HostObject {
public:
    virtual ~HostObject() = default;
    // Calls the host method `method` with one text. Nothing on success, else the failure's text.
    std::optional<std::string> Call(std::string_view method, const std::string& argument);

protected:
    // A host method the object does not have is a failure too; an exception thrown here becomes one.
    virtual std::optional<std::string> Invoke(std::string_view method, const std::string& argument) = 0;
};

class HostActivity {
public:
    // A class's static "getInstance": the bridge object, or null when the host has none. It may throw; that is
    // reported as a failure of the lookup.
    using GetInstance = std::function<std::shared_ptr<HostObject>()>;

    // Makes a host class known under its fully qualified name (replacing an earlier one of that name).
    static void RegisterClass(std::string className, GetInstance getInstance);
    static void UnregisterClass(const std::string& className);

    // Looks the class up and calls its static "getInstance". Null when the class is unknown or "getInstance" failed
    // (then `error` holds the failure's text) or returned nothing (then `error` stays empty).
    static std::shared_ptr<HostObject> CallGetInstance(const std::string& className, std::string& error);
};

}  // namespace engine
