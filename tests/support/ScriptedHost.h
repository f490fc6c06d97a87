#pragma once
// A host activity that tests script per method: a reply (success, failure or any raw text) delivered N frames after
// the call, no reply at all, or a failing call. Every call is recorded. Its "getInstance" can be made to fail.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/host/HostActivity.h"

namespace support {

class ScriptedHost final : public engine::HostObject, public std::enable_shared_from_this<ScriptedHost> {
public:
    struct Script {
        std::optional<std::string> reply;    // the raw text sent back; none: no reply
        int afterFrames = 1;                 // delivered in the frame this many frames after the call's frame
        std::optional<std::string> failure;  // the call itself fails with this text
    };
    // A reply in the host's reply format (isSuccess, data, funcName).
    static Script Reply(const std::string& funcName, int isSuccess, const std::string& data, int afterFrames = 1);
    static Script Raw(std::string text, int afterFrames = 1);
    static Script NoReply();
    static Script Fails(std::string failure);

    // A scripted host registered under `className`.
    static std::shared_ptr<ScriptedHost> Install(const std::string& className);

    void On(std::string method, Script script) { scripts_[std::move(method)] = std::move(script); }

    struct Call {
        std::string method, argument;
    };
    std::vector<Call> calls;
    int getInstanceCalls = 0;
    int failGetInstance = 0;  // the next this many "getInstance" calls fail
    bool returnNothing = false;  // "getInstance" returns no object

    std::string replyObject = "MobileAPI";
    std::string replyMethod = "ReceiveMessageFromClient";

protected:
    std::optional<std::string> Invoke(std::string_view method, const std::string& argument) override;

private:
    struct Pending {
        long dueFrame;
        std::string text;
    };
    void DeliverDue();

    std::map<std::string, Script, std::less<>> scripts_;
    std::vector<Pending> pending_;
    const void* hookedPlayer_ = nullptr;  // the player whose frames deliver the replies
    long hookedEnds_ = -1;                // and how many players had ended when it was hooked
};

}  // namespace support
