#include "engine/analytics/AnalyticsSdk.h"

#include "engine/Player.h"
#include "engine/analytics/RecordingSdk.h"

namespace engine::analytics {
namespace {

// The running player's installed SDK.
struct InstalledSdk {
    std::shared_ptr<Sdk> sdk;
};

}  // namespace

Sdk& Sdk::Installed() {
    auto& installed = Player::Current().Service<InstalledSdk>();
    if (!installed.sdk) installed.sdk = std::make_shared<RecordingSdk>();
    return *installed.sdk;
}

void Sdk::Install(std::shared_ptr<Sdk> sdk) { Player::Current().Service<InstalledSdk>().sdk = std::move(sdk); }

}  // namespace engine::analytics
