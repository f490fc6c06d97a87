#include "stashel/config/ConfigService.h"

#include "stashel/config/ConfigState.h"

namespace stashel {

std::string& ConfigService::ProductionEndpoint() { return ConfigState::Get().productionEndpoint; }

std::string& ConfigService::TestEndpoint() { return ConfigState::Get().testEndpoint; }

std::string ConfigService::Address(bool production, std::string_view path) {
    std::string address = production ? ProductionEndpoint() : TestEndpoint();
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address + std::string(path);
}

bool ConfigService::IsTransferFailure(engine::WebRequestResult result) {
    return result == engine::WebRequestResult::ConnectionError || result == engine::WebRequestResult::ProtocolError ||
           result == engine::WebRequestResult::DataProcessingError;
}

}  // namespace stashel
