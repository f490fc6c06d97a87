#pragma once
// The analytics SDK's callbacks as the bridge answers them: each logs what the SDK reported (at information level,
// failures included) and, after a successful initialisation or client-id reset, sends the SDK's queued events.
// Main thread only: the SDK answers there.
// Answers and failure texts are logged whole except for what may be a credential, which is logged as "***":
// - in an answer map, at any depth, the value of every entry whose key, lower-cased and with everything but letters
//   and digits dropped, contains "token", "secret", "password", "passwd", "authorization", "session", "accesskey" or
//   "apikey" ("access_token", "Authorization", "x-api-key", "sessionId"; not "auto_track_key");
// - in a text value, and in a failure text: when it is a JSON object or array, the same entries inside it (also in
//   JSON texts held in it, a few levels deep); otherwise the token after "Bearer " (any case), the value after
//   `name=` or `"name":` where the name is such a key (a quoted text, or an object or list whole), and the token
//   after a scheme in a header's form (`Authorization: Basic x`).
// A credential in other shapes of free text (say "token abc") is not recognised.
// The open-id and log-out callbacks are for the game code; the bridge makes none of them.
#include <string>

#include "engine/analytics/AnalyticsSdk.h"

namespace tazu {

class InitializeCallbackImpl : public engine::analytics::IInitializeCallback {
public:
    void onFailed(const std::string& errorMsg) override;
    void onSuccess(const engine::analytics::Map* responseJson) override;
};

class GetOpenIdCallbackImpl : public engine::analytics::IGetOpenIdCallback {
public:
    void onFailed(const std::string& errorMsg) override;
    void onSuccess(const engine::analytics::Map* responseJson) override;
};

class ResetClientIdCallbackImpl : public engine::analytics::IResetClientIdCallback {
public:
    void onFailed(const std::string& errorMsg) override;
    void onSuccess() override;
};

class QueryDryRunCallbackImpl : public engine::analytics::IQueryDryRunCallback {
public:
    void onFailed(const std::string& errorMsg) override;
    // Answers other than a failure are not logged.
    void onEmpty() override {}
    void onTrackPay(int, const std::string&, const engine::analytics::Map*) override {}
    void onTrackKeyActive(const std::string&, const engine::analytics::Map*) override {}
};

class LogoutCallbackImpl : public engine::analytics::ILogoutCallback {
public:
    void onCompleted() override;
};

}  // namespace tazu
