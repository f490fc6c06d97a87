#include "engine/analytics/RecordingSdk.h"

#include <algorithm>

#include "engine/Player.h"

namespace engine::analytics {
namespace {

template <class Script>
std::optional<Script> TakeFirst(std::vector<Script>& scripts) {
    if (scripts.empty()) return std::nullopt;
    Script first = std::move(scripts.front());
    scripts.erase(scripts.begin());
    return first;
}

// The running player's answers still due, run from its frame hook in the order they were scheduled. An answer may
// schedule further ones, which wait for their own frame.
class ScheduledAnswers {
public:
    ScheduledAnswers() : hookId_(Player::Current().AddFrameHook([this] { RunDue(); })) {}
    ~ScheduledAnswers() { Player::Current().RemoveFrameHook(hookId_); }
    ScheduledAnswers(const ScheduledAnswers&) = delete;
    ScheduledAnswers& operator=(const ScheduledAnswers&) = delete;

    void Add(long dueFrame, std::function<void()> run) { pending_.push_back({dueFrame, std::move(run)}); }

private:
    void RunDue() {
        if (pending_.empty()) return;
        const long frame = Player::Current().frameCount();
        std::vector<Pending> due, later;
        for (auto& pending : pending_) (pending.dueFrame <= frame ? due : later).push_back(std::move(pending));
        pending_ = std::move(later);
        for (auto& answer : due) answer.run();
    }

    struct Pending {
        long dueFrame;
        std::function<void()> run;
    };
    int hookId_;
    std::vector<Pending> pending_;
};

}  // namespace

void RecordingSdk::ScriptInitialize(InitializeAnswer answer, int afterFrames) {
    initializeScripts_.push_back({std::move(answer), afterFrames});
}

void RecordingSdk::ScriptResetClientId(ResetClientIdAnswer answer, int afterFrames) {
    resetScripts_.push_back({std::move(answer), afterFrames});
}

void RecordingSdk::ScriptQueryDryRun(QueryDryRunAnswer answer, int afterFrames) {
    dryRunScripts_.push_back({std::move(answer), afterFrames});
}

void RecordingSdk::Start(const std::string& accessToken, const std::string& clientId, RunMode mode,
                         const std::string& channel) {
    calls_.push_back({"Start", Map{{"accessToken", accessToken},
                                   {"clientId", clientId},
                                   {"mode", static_cast<int>(mode)},
                                   {"channel", channel}}});
}

void RecordingSdk::EnableAutoTrack(int eventMask, const Map& properties) {
    calls_.push_back({"EnableAutoTrack", Map{{"eventMask", eventMask}, {"properties", properties}}});
}

void RecordingSdk::Initialize(const std::string& clientId, const std::string& nickname, int version,
                              const std::string& openId, bool syncAttribution,
                              std::shared_ptr<IInitializeCallback> callback) {
    calls_.push_back({"Initialize", Map{{"clientId", clientId},
                                        {"nickname", nickname},
                                        {"version", version},
                                        {"openId", openId},
                                        {"syncAttribution", syncAttribution}}});
    if (auto script = TakeFirst(initializeScripts_); script && callback)
        Schedule(script->afterFrames, [answer = script->answer, callback] { answer(*callback); });
}

void RecordingSdk::Flush() { calls_.push_back({"Flush", Map::object()}); }

void RecordingSdk::ResetClientId(const std::string& newClientId, std::shared_ptr<IResetClientIdCallback> callback) {
    calls_.push_back({"ResetClientId", Map{{"newClientId", newClientId}}});
    if (auto script = TakeFirst(resetScripts_); script && callback)
        Schedule(script->afterFrames, [answer = script->answer, callback] { answer(*callback); });
}

void RecordingSdk::QueryDryRun(const std::string& traceId, const Map& params,
                               std::shared_ptr<IQueryDryRunCallback> callback) {
    calls_.push_back({"QueryDryRun", Map{{"traceId", traceId}, {"params", params}}});
    if (auto script = TakeFirst(dryRunScripts_); script && callback)
        Schedule(script->afterFrames, [answer = script->answer, callback] { answer(*callback); });
}

void RecordingSdk::Schedule(int afterFrames, std::function<void()> run) {
    Player& player = Player::Current();
    player.Service<ScheduledAnswers>().Add(player.frameCount() + std::max(1, afterFrames), std::move(run));
}

}  // namespace engine::analytics
