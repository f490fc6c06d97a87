#include "Assets/Scripts/AppLanuch/PellionImpl.h"

#include <algorithm>
#include <cctype>

#include "engine/Debug.h"

namespace tazu {

using engine::Debug;
using engine::analytics::Map;
using engine::analytics::Sdk;

namespace {

constexpr const char* kMasked = "***";

// Whether an answer's key names a token (access_token, accessToken, token, ...), whose value is a credential.
bool NamesAToken(const std::string& key) {
    std::string lower(key);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("token") != std::string::npos;
}

// The value with every entry that names a token masked, at any depth.
Map Masked(const Map& value) {
    if (value.is_object()) {
        Map out = Map::object();
        for (const auto& [key, item] : value.items()) out[key] = NamesAToken(key) ? Map(kMasked) : Masked(item);
        return out;
    }
    if (value.is_array()) {
        Map out = Map::array();
        for (const auto& item : value) out.push_back(Masked(item));
        return out;
    }
    return value;
}

// A value as one line of text: a text as it stands, none as nothing, anything else as JSON.
std::string TextOf(const Map& value) {
    if (value.is_null()) return "";
    if (value.is_string()) return value.get<std::string>();
    return value.dump(-1, ' ', false, Map::error_handler_t::replace);
}

}  // namespace

void InitializeCallbackImpl::onFailed(const std::string& errorMsg) {
    Debug::Log("pellion initialize failed  with message " + errorMsg);
}

void InitializeCallbackImpl::onSuccess(const Map* responseJson) {
    Debug::Log("pellion initialize success");
    if (responseJson) Debug::Log("pellion initalize response :" + TextOf(Masked(*responseJson)));
    Sdk::Installed().Flush();
}

void GetOpenIdCallbackImpl::onFailed(const std::string& errorMsg) {
    Debug::Log("pellion getOpenId failed  with message " + errorMsg);
}

void GetOpenIdCallbackImpl::onSuccess(const Map* responseJson) {
    Debug::Log("pellion getOpenId success");
    if (!responseJson || !responseJson->is_object()) return;
    for (const auto& [key, value] : responseJson->items())
        Debug::Log("pellion key " + key + " : " + (NamesAToken(key) ? std::string(kMasked) : TextOf(Masked(value))));
}

void ResetClientIdCallbackImpl::onFailed(const std::string& errorMsg) {
    Debug::Log("pellion reset failed  with message " + errorMsg);
}

void ResetClientIdCallbackImpl::onSuccess() {
    Debug::Log("pellion reset success");
    Sdk::Installed().Flush();
}

void QueryDryRunCallbackImpl::onFailed(const std::string& errorMsg) {
    Debug::Log("pellion query failed  with message " + errorMsg);
}

void LogoutCallbackImpl::onCompleted() { Debug::Log("pellion logout callback"); }

}  // namespace tazu
