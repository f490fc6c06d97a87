#include "Assets/Scripts/AppLanuch/PellionAPI.h"

#include <memory>

#include "Assets/Scripts/AppLanuch/PellionImpl.h"
#include "engine/Debug.h"

namespace tazu {

using engine::analytics::Map;
using engine::analytics::Sdk;

void PellionAPI::StartEngine(const std::string& accessToken, const std::string& clientId) {
    Sdk& sdk = Sdk::Installed();
    sdk.Start(accessToken, clientId, engine::analytics::RunMode::Normal, kChannel);
    sdk.EnableAutoTrack(kAutoTrackMask, Map{{"auto_track_key", "auto_track_value"}});
    Initialize(clientId);
}

void PellionAPI::Initialize(const std::string& clientId) {
    engine::Debug::Log("pellion initialize ");
    Sdk::Installed().Initialize(clientId, kNickname, kVersion, "", true, std::make_shared<InitializeCallbackImpl>());
}

void PellionAPI::ResetClientID(const std::string& newClientId) {
    Sdk::Installed().ResetClientId(newClientId, std::make_shared<ResetClientIdCallbackImpl>());
}

void PellionAPI::DryRunEventWithCallback(const std::string& traceId, const Map& pParams) {
    Sdk::Installed().QueryDryRun(traceId, pParams, std::make_shared<QueryDryRunCallbackImpl>());
}

}  // namespace tazu
