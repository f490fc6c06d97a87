#include "support/ScriptedHost.h"

#include <stdexcept>

#include "engine/io/Json.h"
#include "engine/Player.h"

namespace support {
namespace {
// Players that have ended: a new player may take the address of an ended one, so the address alone does not tell
// whether this host's frame hook is on the running player.
long endedPlayers = 0;
const engine::PlayerTeardown countEnds([] { ++endedPlayers; });
}  // namespace

ScriptedHost::Script ScriptedHost::Reply(const std::string& funcName, int isSuccess, const std::string& data,
                                         int afterFrames) {
    engine::OrderedJson reply = {{"isSuccess", isSuccess}, {"data", data}, {"funcName", funcName}};
    return Raw(reply.dump(), afterFrames);
}

ScriptedHost::Script ScriptedHost::Raw(std::string text, int afterFrames) {
    return Script{std::move(text), afterFrames, std::nullopt};
}

ScriptedHost::Script ScriptedHost::NoReply() { return Script{}; }

ScriptedHost::Script ScriptedHost::Fails(std::string failure) {
    return Script{std::nullopt, 1, std::move(failure)};
}

std::shared_ptr<ScriptedHost> ScriptedHost::Install(const std::string& className) {
    auto host = std::make_shared<ScriptedHost>();
    std::weak_ptr<ScriptedHost> weak = host;
    engine::HostActivity::RegisterClass(className, [weak]() -> std::shared_ptr<engine::HostObject> {
        auto self = weak.lock();
        if (!self) return nullptr;
        ++self->getInstanceCalls;
        if (self->failGetInstance > 0) {
            --self->failGetInstance;
            throw std::runtime_error("getInstance failed on purpose");
        }
        if (self->returnNothing) return nullptr;
        return self;
    });
    return host;
}

std::optional<std::string> ScriptedHost::Invoke(std::string_view method, const std::string& argument) {
    calls.push_back({std::string(method), argument});
    auto it = scripts_.find(method);
    if (it == scripts_.end()) return std::nullopt;
    const Script& script = it->second;
    if (script.failure) return *script.failure;
    if (!script.reply) return std::nullopt;
    auto& player = engine::Player::Current();
    pending_.push_back({player.frameCount() + std::max(1, script.afterFrames), *script.reply});
    if (hookedPlayer_ != &player || hookedEnds_ != endedPlayers) {
        // Replies still due to an ended player are dropped; the one just queued is kept.
        if (hookedEnds_ != endedPlayers) pending_.erase(pending_.begin(), pending_.end() - 1);
        hookedPlayer_ = &player;
        hookedEnds_ = endedPlayers;
        std::weak_ptr<ScriptedHost> weak = shared_from_this();
        player.AddFrameHook([weak] {
            if (auto self = weak.lock()) self->DeliverDue();
        });
    }
    return std::nullopt;
}

void ScriptedHost::DeliverDue() {
    // Frame hooks run before the frame's messages, so a reply posted here arrives in this very frame.
    auto& player = engine::Player::Current();
    std::vector<Pending> later;
    for (auto& p : pending_) {
        if (p.dueFrame <= player.frameCount())
            player.PostMessage(replyObject, replyMethod, p.text);
        else
            later.push_back(std::move(p));
    }
    pending_ = std::move(later);
}

}  // namespace support
