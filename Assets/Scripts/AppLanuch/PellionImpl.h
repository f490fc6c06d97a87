#pragma once
// The analytics SDK's callbacks as the bridge answers them: each logs what the SDK reported (at information level,
// failures included) and, after a successful initialisation or client-id reset, sends the SDK's queued events.
// Answers are logged whole, except that the value of any entry whose key names a token is masked: an access token
// never reaches the log. The open-id and log-out callbacks are for the game code; the bridge makes none of them.
// Main thread only: the SDK answers there.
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
