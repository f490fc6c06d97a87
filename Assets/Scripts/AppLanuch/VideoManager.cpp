#include "Assets/Scripts/AppLanuch/VideoManager.h"

#include <exception>
#include <filesystem>

#include "engine/scene/ComponentRegistry.h"
#include "engine/Debug.h"
#include "engine/scene/FieldTable.h"
#include "engine/scene/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "engine/scene/Template.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"

namespace tazu {

using engine::Debug;
using engine::VideoPlayer;

namespace {
const engine::ComponentRegistration<VideoManager> registration;

constexpr const char* kTemplate = "CGVedio";
constexpr int kTargetWidth = 1280;
constexpr int kTargetHeight = 720;
constexpr int kTargetDepth = 24;
constexpr uint16_t kTrack = 0;
constexpr float kVolume = 0.5f;

// The template when its file is there; a missing file is this player's own failure line, not the engine's.
engine::GameObject* LoadTemplate() {
    auto file = engine::Template::ResourceFile(kTemplate);
    std::error_code ec;
    if (!file || !std::filesystem::is_regular_file(*file, ec)) return nullptr;
    return engine::Template::Load(kTemplate);
}

// Whether the manager goes at the end of this frame: it, its object or an ancestor (the canvas) was destroyed.
bool Leaving(const VideoManager& manager) {
    if (manager.IsMarkedForDestroy()) return true;
    for (const engine::GameObject* o = manager.gameObject(); o; o = o->parent())
        if (o->IsMarkedForDestroy()) return true;
    return false;
}

}  // namespace

engine::Ref<VideoManager> VideoManager::inst;

VideoManager::VideoManager() { _isLooping = true; }

const engine::FieldTable* VideoManager::Fields() const {
    static const engine::FieldTable table{{engine::MakeField("_vp", &VideoManager::_vp),
                                           engine::MakeField("_path", &VideoManager::_path),
                                           engine::MakeField("_isLooping", &VideoManager::_isLooping)}};
    return &table;
}

VideoManager* VideoManager::Inst() {
    if (VideoManager* live = inst.get(); live && !Leaving(*live)) return live;
    inst = nullptr;
    engine::GameObject* prefab = LoadTemplate();
    if (!prefab) {
        Debug::LogError("Failed to load CGVedio prefab from Resources!");
        return nullptr;
    }
    // Without the canvas, or a template without a video player, no player can be made.
    if (engine::GameObject* canvas = engine::GameObject::Find("UIRoot/Canvas")) {
        engine::GameObject* object = engine::Instantiate(prefab, canvas);
        if (auto* rect = object->GetComponent<engine::RectTransform>()) {
            rect->anchorMin = {0, 0};
            rect->anchorMax = {1, 1};
            rect->SetOffsetMin({0, 0});
            rect->SetOffsetMax({0, 0});
            rect->localScale = {1, 1};
        }
        object->SetAsFirstSibling();  // drawn behind the canvas's other children
        if (auto* own = object->GetComponent<VideoManager>()) {
            inst = own;
        } else if (engine::GameObject* child = object->FindChild("VideoPlayer");
                   child && child->GetComponent<VideoPlayer>()) {
            auto* added = object->AddComponent<VideoManager>();
            added->_vp = child->GetComponent<VideoPlayer>();
            inst = added;
        } else {
            engine::Object::Destroy(object);
        }
    }
    Debug::LogError(std::string("Video Inst =") + (inst ? "False" : "True"));
    return inst.get();
}

void VideoManager::Start() {
    if (_vp && !_isInit) InitRawImage();
    gameObject()->name = kTemplate;
    InitMuteStatu();
}

void VideoManager::OnDestroy() { Release(); }

void VideoManager::InitRawImage() {
    auto* image = gameObject()->GetComponent<engine::RawImage>();
    if (!_videoTexture) _videoTexture = engine::RenderTexture::GetTemporary(kTargetWidth, kTargetHeight, kTargetDepth);
    if (image) image->texture = _videoTexture;
    if (VideoPlayer* player = _vp.get())
        player->targetTexture =
            image ? std::dynamic_pointer_cast<engine::RenderTexture>(image->texture) : nullptr;
    _isInit = true;
}

void VideoManager::InitMuteStatu() {
    VideoPlayer* player = _vp.get();
    if (!player) return;
    player->SetDirectAudioMute(kTrack, engine::PlayerPrefs::GetInt(kSoundMuteKey, 0) == 1);
    player->SetDirectAudioVolume(kTrack, kVolume);
}

void VideoManager::OnVideoManagerEvent(bool isMute) {
    if (!_vp) return;
    Debug::Log(std::string("OnVideoManagerEvent isMute = ") + (isMute ? "True" : "False"));
    SetCGSoundMute(isMute);
}

void VideoManager::SetCGSoundMute(bool isOn) {
    if (VideoPlayer* player = _vp.get()) player->SetDirectAudioMute(kTrack, isOn);
}

void VideoManager::Configure(VideoPlayer& player) const {
    player.source = engine::VideoSource::Url;
    player.url = _path;
    player.isLooping = _isLooping;
    player.waitForFirstFrame = true;
}

void VideoManager::Play(std::function<void(const std::string&)> _callbackReached) {
    VideoPlayer* player = _vp.get();
    if (!player) return;
    Configure(*player);
    player->Play();
    player->loopPointReached.AddListener([callback = std::move(_callbackReached)](VideoPlayer* source) {
        // A copy: the callback may destroy the player, and the address with it.
        const std::string url = source->url;
        if (callback) callback(url);
    });
}

void VideoManager::PrePareAndPlay(std::function<void(const std::any&)> _callbackPrePare, bool isPlay) {
    VideoPlayer* player = _vp.get();
    if (!player) return;
    Configure(*player);
    player->Prepare();
    player->prepareCompleted.AddListener([callback = std::move(_callbackPrePare), isPlay](VideoPlayer* source) {
        const engine::Ref<VideoPlayer> alive(source);  // the callback may destroy the player
        source->Pause();
        source->SetFrame(0);
        if (callback) callback(std::any(source->frameCount()));
        if (isPlay && alive) alive->Play();
    });
}

void VideoManager::Play() {
    VideoPlayer* player = _vp.get();
    if (!player) return;
    player->Pause();
    player->SetFrame(0);
    player->Play();
}

void VideoManager::Pause() {
    if (VideoPlayer* player = _vp.get()) player->Pause();
}

void VideoManager::Stop() {
    if (VideoPlayer* player = _vp.get()) player->Stop();
}

void VideoManager::Release() {
    Debug::Log("Video Release ");
    try {
        if (auto* image = gameObject() ? gameObject()->GetComponent<engine::RawImage>() : nullptr)
            image->texture = nullptr;
        if (VideoPlayer* player = _vp.get()) player->targetTexture = nullptr;
        if (_videoTexture) engine::RenderTexture::ReleaseTemporary(_videoTexture);
        _videoTexture = nullptr;
        // Only the single instance lets go of itself: a second player released must not orphan the first.
        if (inst.get() == this) inst = nullptr;
    } catch (const std::exception& e) {
        Debug::LogError(std::string("Video Exception e.message=") + e.what());
    }
}

}  // namespace tazu
