#pragma once
// The game code's way into the analytics and attribution SDK: start it (with automatic tracking and initialisation),
// initialise it again, reset its client identifier and ask for a dry-run attribution. Each call hands the SDK a fresh
// callback object (PellionImpl.h) that logs its answers. Holds no state. Main thread only, as the SDK is.
#include <string>

#include "engine/analytics/AnalyticsSdk.h"

namespace tazu {

class PellionAPI {
public:
    static constexpr const char* kChannel = "base_channel";
    // Application start and end, installation, scene load and unload; not the crash event.
    static constexpr int kAutoTrackMask = 227;
    static constexpr const char* kNickname = "quav";
    static constexpr int kVersion = 1;

    // Start, automatic tracking, then Initialize(clientId). The token goes to the SDK and nowhere else.
    static void StartEngine(const std::string& accessToken, const std::string& clientId);
    static void Initialize(const std::string& clientId);
    static void ResetClientID(const std::string& newClientId);
    static void DryRunEventWithCallback(const std::string& traceId, const engine::analytics::Map& pParams);
};

}  // namespace tazu
