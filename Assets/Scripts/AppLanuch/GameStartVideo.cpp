// The boot driver's intro-video hook: shows the intro video and makes sure it plays from its first frame.
#include "Assets/Scripts/AppLanuch/GameStart.h"
#include "Assets/Scripts/AppLanuch/VideoManager.h"
#include "Assets/Scripts/AppLanuch/VideoTools.h"
#include "engine/Time.h"

namespace tazu {

void GameStart::ShowVideo() { StartCoroutine(DoShowVideo()); }

engine::Routine GameStart::DoShowVideo() {
    StartCoroutine(VideoTools::DoShowVideo());
    double elapsed = 0;
    // Read once: the routine above made the player if it could, and a missing one is not looked for every frame.
    const engine::Ref<VideoManager> manager = VideoManager::Inst();
    while (VideoManager* video = manager.get()) {
        const engine::VideoPlayer* player = video->vp();
        if ((player && player->isPrepared()) || elapsed >= ShowVideoWaitSeconds) {
            video->Play();
            co_return;
        }
        co_await engine::NextFrame{};
        elapsed += engine::Time::deltaTime();
    }
}

bool GameStart::CallMethod(std::string_view method, const std::string& argument) {
    static const engine::MethodTable<GameStart> methods{{"ShowVideo", &GameStart::ShowVideo}};
    return methods.Call(*this, method, argument) || Component::CallMethod(method, argument);
}

}  // namespace tazu
