#pragma once
// The desktop player's analytics SDK: it sends nothing anywhere, records every operation with its arguments, and
// answers as it was scripted: each answer script serves the next call of its operation and runs on the main thread
// a number of frames after that call (from a frame hook of the running player, with which answers still due end).
// A call with no script left gets no answer. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/analytics/AnalyticsSdk.h"

namespace engine::analytics {

class RecordingSdk final : public Sdk {
public:
    struct Call {
        std::string operation;  // "Start", "EnableAutoTrack", "Initialize", "Flush", "ResetClientId", "QueryDryRun"
        Map arguments;          // by parameter name, in parameter order
    };
    const std::vector<Call>& calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

    using InitializeAnswer = std::function<void(IInitializeCallback&)>;
    using ResetClientIdAnswer = std::function<void(IResetClientIdCallback&)>;
    using QueryDryRunAnswer = std::function<void(IQueryDryRunCallback&)>;
    // `afterFrames` >= 1: the answer runs in the frame that many frames after the call's.
    void ScriptInitialize(InitializeAnswer answer, int afterFrames = 1);
    void ScriptResetClientId(ResetClientIdAnswer answer, int afterFrames = 1);
    void ScriptQueryDryRun(QueryDryRunAnswer answer, int afterFrames = 1);

    void Start(const std::string& accessToken, const std::string& clientId, RunMode mode,
               const std::string& channel) override;
    void EnableAutoTrack(int eventMask, const Map& properties) override;
    void Initialize(const std::string& clientId, const std::string& nickname, int version, const std::string& openId,
                    bool syncAttribution, std::shared_ptr<IInitializeCallback> callback) override;
    void Flush() override;
    void ResetClientId(const std::string& newClientId, std::shared_ptr<IResetClientIdCallback> callback) override;
    void QueryDryRun(const std::string& traceId, const Map& params,
                     std::shared_ptr<IQueryDryRunCallback> callback) override;

private:
    template <class Answer>
    struct Script {
        Answer answer;
        int afterFrames;
    };
    static void Schedule(int afterFrames, std::function<void()> run);

    std::vector<Call> calls_;
    std::vector<Script<InitializeAnswer>> initializeScripts_;
    std::vector<Script<ResetClientIdAnswer>> resetScripts_;
    std::vector<Script<QueryDryRunAnswer>> dryRunScripts_;
};

}  // namespace engine::analytics
