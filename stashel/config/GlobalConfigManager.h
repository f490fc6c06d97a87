#pragma once
// The application configuration from the maker's configuration service, kept for the game code: whether the Apple
// store's review mode is on, and the distribution channels whose review mode is on. One component on a scene object
// of its own that survives scene loads, reached through Instance. The boot driver hands it the device headers and
// starts the request without waiting; the game code reads the flags and may listen for Complete.
// Main thread only: the request runs as a routine of the component.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/io/Json.h"
#include "engine/Routine.h"

namespace stashel {

// Header name and value pairs, in the order they are sent.
using HeaderMap = std::vector<std::pair<std::string, std::string>>;

// Distribution channels. No channel has the value 1.
enum class ChannelId : std::int32_t {
    Official = 2,
    Vivo = 3,
    Oppo = 4,
    Honor = 5,
    Huawei = 6,
    Tencent = 7,
    BiliBili = 8,
    GameCenter = 9,
    Xiaomi = 10,
    Douyin = 11,
    KuaiShou = 12,
    ChongChong = 13,
    TapTap = 14,
    HaoyouKuaiBao = 15,
    Unknown = 0,
};

struct GlobalConfigData {
    std::int32_t isShowDemo = 0;                // 1: the Apple store's review mode is on
    std::vector<std::int32_t> showChannel;      // the ChannelId values whose review mode is on
};

// The reply. Absent keys keep the defaults; a null or absent "data" is no configuration.
struct GlobalConfigRes {
    std::int32_t result = 0;  // 0: success
    std::optional<GlobalConfigData> data;
};

// Absent or null keys keep the defaults; a value of another kind, or a number that does not fit its field (a
// fraction, a boolean, one outside 32 bits, also inside "showChannel"), throws, so the whole reply is refused.
void from_json(const engine::Json& json, GlobalConfigData& data);
void from_json(const engine::Json& json, GlobalConfigRes& res);

class GlobalConfigManager : public engine::Component {
    ENGINE_COMPONENT(GlobalConfigManager)
public:
    static constexpr std::int32_t FailMax = 3;

    // Failed attempts in a row; a success resets it, a refused answer (non-zero result) sets it to FailMax.
    std::int32_t FailCount = 0;
    // The configuration received last; none until an answer with result 0 carried one.
    std::optional<GlobalConfigData> ConfigData;
    // True when a configuration was received, false when the attempts are used up. A refused answer raises nothing.
    std::function<void(bool)> Complete;
    // The device headers sent with every request, in order; shared with whoever handed them over.
    std::shared_ptr<HeaderMap> reqeustHeader = std::make_shared<HeaderMap>();

    // The single component: the one held, else one found in the scene, else a new one on a new object
    // "GlobalConfigManager" that survives scene loads.
    static GlobalConfigManager* Instance();

    // Takes the map itself (not a copy) when it holds at least one entry; otherwise keeps the previous one.
    void Init(std::shared_ptr<HeaderMap> header);
    // Starts one request routine; FailCount is not reset, so after the attempts were used up this is one attempt.
    void Refresh();
    // Once the attempts are used up: three new attempts. Otherwise nothing.
    void ReRequst();

    bool IsGetConfigData() const { return ConfigData.has_value(); }
    bool IsShowAppleAudit() const { return ConfigData && ConfigData->isShowDemo == 1; }
    bool IsHuaweiAudit() const { return IsChannelAudit(ChannelId::Huawei); }
    bool IsChannelAudit(ChannelId channel) const;

    // True when the headers name no "environment", or name exactly "prod".
    bool isProdEnvironment() const;
    // The configuration path on the production endpoint when isProdEnvironment, else on the test endpoint.
    std::string RequestUrlPath() const;

    // The request routine: attempts one after another, each released before the next, until an answer arrives or
    // the failures in a row reach FailMax.
    engine::Routine ConfigoRequest();
    // Handles an answer's body.
    void GetConfigSuccess(const std::string& text);
    // Counts a failure; true when another attempt follows at once.
    bool GetConfigFail(const std::string& message);
};

}  // namespace stashel
