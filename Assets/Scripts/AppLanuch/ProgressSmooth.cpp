#include "Assets/Scripts/AppLanuch/ProgressSmooth.h"

#include <algorithm>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/FieldTable.h"
#include "engine/Time.h"

namespace tazu {
namespace {
const engine::ComponentRegistration<ProgressSmooth> registration;
}  // namespace

const engine::FieldTable* ProgressSmooth::Fields() const {
    static const engine::FieldTable table{{engine::MakeField("progressSlider", &ProgressSmooth::progressSlider)}};
    return &table;
}

void ProgressSmooth::Awake() { ResetFlag(); }

void ProgressSmooth::SetValue(float targetValue, float frameSpeed) {
    if (!progressSlider) return;
    if (targetValue > progressSlider->maxValue || targetValue < progressSlider->minValue) return;
    _targetValue = targetValue;
    _stepSpeed = frameSpeed;
}

void ProgressSmooth::ResetFlag() {
    currentValue = 0;
    _targetValue = 0;
    _stepSpeed = 0;
    if (progressSlider) progressSlider->SetValue(0);
}

float ProgressSmooth::currentProgress() const {
    if (!progressSlider) return 0;
    return progressSlider->value() / progressSlider->maxValue;
}

void ProgressSmooth::Update() {
    if (!progressSlider) return;
    // The test reads the slider, which the last step may have carried just past the target.
    const float shown = progressSlider->value();
    if (_stepSpeed > 0 && shown > _targetValue) return;
    if (_stepSpeed < 0 && shown < _targetValue) return;
    currentValue += _stepSpeed * static_cast<float>(engine::Time::deltaTime());
    currentValue = std::min(currentValue, progressSlider->maxValue);
    currentValue = std::max(currentValue, progressSlider->minValue);
    progressSlider->SetValue(currentValue);
    if (auto changed = progressDidChangeAction) changed(currentValue);
}

}  // namespace tazu
