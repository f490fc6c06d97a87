#pragma once
// The host activity of the desktop player: answers "getDevice" with the device record of the player's options (or
// of the device file they name), records "openNativeStore" and prints the store address, and ends the player on
// "killApp". Replies go, as the device's host sends them, to a named method of a named scene object.
// Main thread only.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/host/HostActivity.h"

namespace engine {

class DesktopHost final : public HostObject {
public:
    explicit DesktopHost(std::string replyObject = "MobileAPI", std::string replyMethod = "ReceiveMessageFromClient");

    // A desktop host registered under `className`, whose "getInstance" returns it.
    static std::shared_ptr<DesktopHost> Install(const std::string& className);

    struct Call {
        std::string method, argument;
    };
    std::vector<Call> calls() const;
    int storeOpenings() const;

protected:
    std::optional<std::string> Invoke(std::string_view method, const std::string& argument) override;

private:
    void Reply(const std::string& funcName, int isSuccess, const std::string& data);
    void AnswerDevice();

    std::string replyObject_, replyMethod_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    int storeOpenings_ = 0;
};

}  // namespace engine
