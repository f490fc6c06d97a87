#pragma once
// The full-screen video player: a component on the object made on demand from the template "CGVedio" under
// "UIRoot/Canvas", drawn behind the canvas's other children. It renders the video into a temporary 1280 x 720
// render target shown by the raw image on its object, and offers play, prepare, pause, stop and mute. Reached through
// Inst. Main thread only; the player's prepared and loop-point handlers run on the main thread too.
#include <any>
#include <functional>
#include <memory>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/image/RenderTexture.h"
#include "engine/video/VideoPlayer.h"

namespace tazu {

class VideoManager : public engine::Component {
    ENGINE_COMPONENT(VideoManager)
public:
    // The preference key whose value 1 mutes the video's sound; the game code writes it.
    static constexpr const char* kSoundMuteKey = "Login_CG_SoundPlay";

    VideoManager();

    engine::Ref<engine::VideoPlayer> _vp;
    std::string _path;
    bool _isLooping = true;
    bool _isInit = false;
    std::shared_ptr<engine::RenderTexture> _videoTexture;

    // The single player, made from the template when there is none (or its object was destroyed); null when the
    // template, the canvas or the template's video player is missing.
    static VideoManager* Inst();
    engine::VideoPlayer* vp() const { return _vp.get(); }

    void InitRawImage();
    void InitMuteStatu();
    void OnVideoManagerEvent(bool isMute);
    void SetCGSoundMute(bool isOn);
    // Plays `_path`; `_callbackReached` gets the player's address at each loop point.
    void Play(std::function<void(const std::string&)> _callbackReached);
    // Prepares `_path`; once prepared: pause at frame 0, `_callbackPrePare` gets the frame count (uint64_t), and
    // playback starts when `isPlay`.
    void PrePareAndPlay(std::function<void(const std::any&)> _callbackPrePare, bool isPlay);
    // Restarts from the first frame.
    void Play();
    void Pause();
    void Stop();
    // Gives the render target back to the pool and lets go of the single instance when that is this one.
    void Release();

    const engine::FieldTable* Fields() const override;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    // Source, address, looping and first-frame wait, as every start sets them.
    void Configure(engine::VideoPlayer& player) const;

    static engine::Ref<VideoManager> inst;
};

}  // namespace tazu
