#include "stashel/versions/InitializeRequest.h"

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/Application.h"
#include "stashel/core/Logger.h"
#include "stashel/versions/Assets.h"
#include "stashel/versions/InitializeRequestHandlerRuntime.h"

namespace stashel {
namespace {

std::string_view ResultName(Request::Result result) {
    switch (result) {
        case Request::Result::Default: return "Default";
        case Request::Result::Success: return "Success";
        case Request::Result::Failed: return "Failed";
        case Request::Result::Cancelled: return "Cancelled";
    }
    return "Default";
}

std::string_view TrueFalse(bool value) { return value ? "True" : "False"; }

}  // namespace

const InitializeRequest::HandlerFactory InitializeRequest::CreateHandler = InitializeRequestHandlerRuntime::CreateInstance;

InitializeRequest::InitializeRequest() : _handler(CreateHandler(*this)) {}

void InitializeRequest::OnStart() {
    if (engine::Application::isEditor() && Assets::OfflineMode) {
        // The editor reads the content it built for the target platform from the project folder.
        std::error_code ec;
        Assets::PlayerDataPath() = std::filesystem::current_path(ec).string() + "/" + std::string(Assets::Bundles) +
                                   "/" + std::string(PlatformName(Assets::Platform()));
    }
    _handler->OnStart();
}

void InitializeRequest::OnUpdated() { _handler->OnUpdated(); }

void InitializeRequest::OnCompleted() {
    _handler->OnCompleted();
    Logger::E("Initialize with: " + std::string(ResultName(result)) + " " + error.value_or("") + ".");
    Logger::E("API Version:" + Assets::APIVersion.ToString());
    Logger::E("Simulation Mode: " + std::string(TrueFalse(Assets::SimulationMode)));
    Logger::E("Offline Mode: " + std::string(TrueFalse(Assets::OfflineMode)));
    Logger::E("Versions: " + Assets::Versions.ToString());
    Logger::E("Platform: " + std::string(PlatformName(Assets::Platform())));
}

}  // namespace stashel
