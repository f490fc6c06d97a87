#include "engine/host/DesktopHost.h"

#include <cstdio>

#include "engine/Application.h"
#include "engine/io/Files.h"
#include "engine/io/Json.h"
#include "engine/Player.h"

namespace engine {
namespace {

// The device record from the options; a field left unset is absent.
OrderedJson DeviceFromOptions(const PlayerOptions& options) {
    OrderedJson device = OrderedJson::object();
    const std::pair<const char*, const std::optional<std::string>*> fields[] = {
        {"version", &options.deviceVersion},   {"uuid", &options.deviceUuid},
        {"platform", &options.devicePlatform}, {"mobile", &options.deviceMobile},
        {"environment", &options.deviceEnvironment},
    };
    for (auto [key, value] : fields)
        if (*value) device[key] = **value;
    return device;
}

}  // namespace

DesktopHost::DesktopHost(std::string replyObject, std::string replyMethod)
    : replyObject_(std::move(replyObject)), replyMethod_(std::move(replyMethod)) {}

std::shared_ptr<DesktopHost> DesktopHost::Install(const std::string& className) {
    auto host = std::make_shared<DesktopHost>();
    HostActivity::RegisterClass(className, [host] { return host; });
    return host;
}

std::vector<DesktopHost::Call> DesktopHost::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

int DesktopHost::storeOpenings() const {
    std::lock_guard lock(mutex_);
    return storeOpenings_;
}

std::optional<std::string> DesktopHost::Invoke(std::string_view method, const std::string& argument) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back({std::string(method), argument});
    }
    if (method == "getDevice") {
        AnswerDevice();
    } else if (method == "openNativeStore") {
        {
            std::lock_guard lock(mutex_);
            ++storeOpenings_;
        }
        std::printf("openNativeStore: %s\n", Player::Current().options().storeAddress.c_str());
        std::fflush(stdout);
    } else if (method == "killApp") {
        Application::Quit();
    } else {
        return "NoSuchMethodError: the host has no method " + std::string(method) + "(String)";
    }
    return std::nullopt;
}

void DesktopHost::AnswerDevice() {
    const PlayerOptions& options = Player::Current().options();
    OrderedJson device;
    if (options.deviceFile.empty()) {
        device = DeviceFromOptions(options);
    } else {
        auto text = ReadFile(options.deviceFile);
        if (!text) return Reply("getDevice", 0, "cannot read the device file " + options.deviceFile);
        try {
            device = OrderedJson::parse(*text);
        } catch (const std::exception& e) {
            return Reply("getDevice", 0, "the device file " + options.deviceFile + " is not JSON: " + e.what());
        }
        if (!device.is_object()) return Reply("getDevice", 0, "the device file " + options.deviceFile + " holds no record");
    }
    OrderedJson answer = {{"deviceInfo", device}, {"isShowAppleLogin", false}, {"isShowChannelLogin", false}};
    Reply("getDevice", 1, answer.dump());
}

void DesktopHost::Reply(const std::string& funcName, int isSuccess, const std::string& data) {
    OrderedJson reply = {{"isSuccess", isSuccess}, {"data", data}, {"funcName", funcName}};
    Player::Current().PostMessage(replyObject_, replyMethod_, reply.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

}  // namespace engine
