#pragma once
// The message bridge to the host activity: calls host methods by name with one text, and hands the host's JSON
// replies (delivered to ReceiveMessageFromClient of the scene object "MobileAPI") to the callback registered under
// the reply's function name, in the success or the failure table. One bridge at a time, reached through Instance.
// Main thread only (host replies arrive as messages delivered in the frame).
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/scene/Component.h"
#include "engine/host/HostActivity.h"
#include "engine/scene/Object.h"

namespace tazu {

class MobileAPI : public engine::Component {
    ENGINE_COMPONENT(MobileAPI)
public:
    using Callback = std::function<void(const std::string& data)>;

    // The bridge; created on a new scene object "MobileAPI" when there is none (never made, or destroyed).
    static MobileAPI* Instance();

    void SendMessage(const std::string& funcName, const std::string& data);
    // Calls the host method; a failure is logged as an error and not reported to the caller.
    static void AndroidInterfaceCall(const std::string& funcName, const std::string& msg);
    // The host's bridge object, obtained from the host class's "getInstance" once and kept until the player ends.
    // Null when it cannot be had; `error` then tells why (empty when the host returned nothing).
    static std::shared_ptr<engine::HostObject> GetObject(std::string* error = nullptr);

    void AddClientRespose(const std::string& key, Callback callback);
    void AddClientFail(const std::string& key, Callback callback);
    void DelClientResponse(const std::string& key);

    void ReceiveMessageFromClient(const std::string& msg);

    bool CallMethod(std::string_view method, const std::string& argument) override;

    // The host class whose static "getInstance" gives the bridge object; a setting of the host application.
    static std::string androidClassPath;
    // Back to the start of a run (the launcher's teardown, LauncherRuntime.h): no bridge, no host object, the
    // default host class.
    static void ResetStatics();

    std::map<std::string, Callback> onClientRespose;
    std::map<std::string, Callback> onClientFail;

private:
    static engine::Ref<MobileAPI> instance;
    static std::shared_ptr<engine::HostObject> javaObject;
};

}  // namespace tazu
