#pragma once
// The launch panel: plays the launch animation with its sound and, once the animation's fixed duration of game time
// has passed, marks itself finished and calls the boot driver's completion handler. Main thread only: the completion
// is a delayed call of the frame loop.
#include <functional>
#include <string>
#include <string_view>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Animation.h"
#include "engine/ui/AudioSource.h"

namespace tazu {

class AppLanuchPanel : public engine::Component {
    ENGINE_COMPONENT(AppLanuchPanel)
public:
    static constexpr std::string_view AnimationState = "ui_op_ani";

    float _aniDur = 2.0f;  // seconds from the start of the animation to the completion
    bool _isLanuchFinsh = false;
    engine::Ref<engine::Animation> anim;           // set in the template
    engine::Ref<engine::AudioSource> audioSource;  // set in the template
    std::function<void()> lanuchCompleteAction;

    // Starts the animation and the sound; after _aniDur seconds DelayAnimation runs. A second call before then
    // schedules a second completion; each one calls the handler stored last.
    void PlayLanuchAni(std::function<void()> lanuchComplete);
    // Marks the panel finished, then calls the stored handler.
    void DelayAnimation();
    void PlayLanuchAudio();
    bool isLanuchFinsh() const { return _isLanuchFinsh; }

    bool CallMethod(std::string_view method, const std::string& argument) override;
    const engine::FieldTable* Fields() const override;
};

}  // namespace tazu
