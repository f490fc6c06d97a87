#include "Assets/Scripts/AppLanuch/AppLanuchPanel.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/Debug.h"
#include "engine/scene/FieldTable.h"
#include "engine/scene/GameObject.h"

namespace tazu {
namespace {
const engine::ComponentRegistration<AppLanuchPanel> registration;
}  // namespace

const engine::FieldTable* AppLanuchPanel::Fields() const {
    using engine::MakeField;
    static const engine::FieldTable table{{MakeField("_aniDur", &AppLanuchPanel::_aniDur),
                                           MakeField("anim", &AppLanuchPanel::anim),
                                           MakeField("audioSource", &AppLanuchPanel::audioSource)}};
    return &table;
}

bool AppLanuchPanel::CallMethod(std::string_view method, const std::string& argument) {
    static const engine::MethodTable<AppLanuchPanel> methods{{"DelayAnimation", &AppLanuchPanel::DelayAnimation},
                                                             {"PlayLanuchAudio", &AppLanuchPanel::PlayLanuchAudio}};
    return methods.Call(*this, method, argument) || Component::CallMethod(method, argument);
}

void AppLanuchPanel::PlayLanuchAni(std::function<void()> lanuchComplete) {
    _isLanuchFinsh = false;
    lanuchCompleteAction = std::move(lanuchComplete);
    // Without the animation the start-up still goes on after the same time.
    if (anim)
        anim->Play(AnimationState);
    else
        engine::Debug::LogError("AppLanuchPanel: " + gameObject()->name + " has no animation", this);
    PlayLanuchAudio();
    Invoke("DelayAnimation", _aniDur);
}

void AppLanuchPanel::DelayAnimation() {
    _isLanuchFinsh = true;
    if (auto complete = lanuchCompleteAction) complete();
}

void AppLanuchPanel::PlayLanuchAudio() {
    if (audioSource) audioSource->Play();
}

}  // namespace tazu
