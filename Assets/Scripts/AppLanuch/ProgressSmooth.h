#pragma once
// The update panel's progress bar: moves its slider toward a target at a fixed speed per second of game time instead
// of jumping there. With a positive speed the bar never moves down; it stops at most one frame's step past its
// target. Main thread only: it steps in the frame loop.
#include <functional>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Slider.h"

namespace tazu {

class ProgressSmooth : public engine::Component {
    ENGINE_COMPONENT(ProgressSmooth)
public:
    // Set in the template; its minimum and maximum bound every target.
    engine::Ref<engine::Slider> progressSlider;

    float _targetValue = 0;
    float _stepSpeed = 0;  // change per second: positive up, negative down, 0 stands still
    float currentValue = 0;
    // Called with currentValue after every step.
    std::function<void(float)> progressDidChangeAction;

    // Heads for `targetValue` at `frameSpeed` per second. Ignored without a slider, and for a target outside the
    // slider's range (the old target and speed stay).
    void SetValue(float targetValue, float frameSpeed);
    // Value, target and speed back to 0, and the slider to 0.
    void ResetFlag();
    // The slider's value divided by its maximum.
    float currentProgress() const;

    const engine::FieldTable* Fields() const override;

protected:
    void Awake() override;
    void Update() override;
};

}  // namespace tazu
