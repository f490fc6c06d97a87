#pragma once
// The maker's configuration service, which answers the application-configuration request and the hot-update
// information request: a production and a test endpoint, both settings (ConfigState), and the address of a path on
// one of them. Main thread only.
#include <string>
#include <string_view>

#include "engine/net/WebRequest.h"

namespace stashel {

class ConfigService {
public:
    static constexpr std::string_view AppConfigPath = "/configuration/appConfig";
    static constexpr std::string_view HotUpdatePath = "/configuration/hotUpdate";

    // The endpoints' base addresses; assign through the reference to change them.
    static std::string& ProductionEndpoint();
    static std::string& TestEndpoint();
    // The path ("/configuration/appConfig") on the production or the test endpoint.
    static std::string Address(bool production, std::string_view path);
    // Whether a request to the service failed on its way (connection, protocol or data processing): such an attempt
    // is counted as a failure, whatever its body says.
    static bool IsTransferFailure(engine::WebRequestResult result);
};

}  // namespace stashel
