#pragma once
// The analytics and attribution SDK as the platform offers it: its static operations (start, automatic tracking,
// initialise, flush, client-id reset, dry-run attribution query) and the callback interfaces through which it answers.
// The running player holds the installed SDK; on this desktop player that is a RecordingSdk unless another is
// installed, and a new player starts with a fresh one. Callers talk to this interface only.
// Main thread only: operations are called there and answers arrive there, on later frames.
#include <memory>
#include <string>

#include "engine/io/Json.h"

namespace engine::analytics {

// The SDK's maps from text to value, in the order their entries were added.
using Map = OrderedJson;

enum class RunMode { Normal = 0, Debug = 1 };

// The events that automatic tracking can report, as bits of its mask.
namespace AutoTrackEvent {
constexpr int AppStart = 1;
constexpr int AppEnd = 2;
constexpr int AppCrash = 16;
constexpr int AppInstall = 32;
constexpr int SceneLoad = 64;
constexpr int SceneUnload = 128;
}  // namespace AutoTrackEvent

class IInitializeCallback {
public:
    virtual ~IInitializeCallback() = default;
    virtual void onFailed(const std::string& errorMsg) = 0;
    // `responseJson` may be none.
    virtual void onSuccess(const Map* responseJson) = 0;
};

class IGetOpenIdCallback {
public:
    virtual ~IGetOpenIdCallback() = default;
    virtual void onFailed(const std::string& errorMsg) = 0;
    virtual void onSuccess(const Map* responseJson) = 0;
};

class IResetClientIdCallback {
public:
    virtual ~IResetClientIdCallback() = default;
    virtual void onFailed(const std::string& errorMsg) = 0;
    virtual void onSuccess() = 0;
};

class IQueryDryRunCallback {
public:
    virtual ~IQueryDryRunCallback() = default;
    virtual void onFailed(const std::string& errorMsg) = 0;
    virtual void onEmpty() = 0;
    virtual void onTrackPay(int backValue, const std::string& company, const Map* otherParams) = 0;
    virtual void onTrackKeyActive(const std::string& company, const Map* otherParams) = 0;
};

class ILogoutCallback {
public:
    virtual ~ILogoutCallback() = default;
    virtual void onCompleted() = 0;
};

class Sdk {
public:
    virtual ~Sdk() = default;

    virtual void Start(const std::string& accessToken, const std::string& clientId, RunMode mode,
                       const std::string& channel) = 0;
    // Reports the events of `eventMask` (AutoTrackEvent bits) by themselves, each with `properties`.
    virtual void EnableAutoTrack(int eventMask, const Map& properties) = 0;
    virtual void Initialize(const std::string& clientId, const std::string& nickname, int version,
                            const std::string& openId, bool syncAttribution,
                            std::shared_ptr<IInitializeCallback> callback) = 0;
    // Sends the queued events.
    virtual void Flush() = 0;
    virtual void ResetClientId(const std::string& newClientId, std::shared_ptr<IResetClientIdCallback> callback) = 0;
    virtual void QueryDryRun(const std::string& traceId, const Map& params,
                             std::shared_ptr<IQueryDryRunCallback> callback) = 0;

    // The SDK installed on the running player.
    static Sdk& Installed();
    // Installs `sdk` on the running player in place of the one there (null: back to a fresh RecordingSdk).
    static void Install(std::shared_ptr<Sdk> sdk);
};

}  // namespace engine::analytics
