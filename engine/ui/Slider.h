#pragma once
// A slider of the screen UI: a value between a minimum and a maximum, as a progress bar shows it. Headless: the
// value is data that tests read and the terminal front-end draws. Main thread only.
#include "engine/scene/Component.h"

namespace engine {

class Slider : public Component {
    ENGINE_COMPONENT(Slider)
public:
    float minValue = 0;
    float maxValue = 1;

    // The value, always within [minValue, maxValue].
    float value() const { return Clamp(value_); }
    // Sets the value, held within [minValue, maxValue].
    void SetValue(float value) { value_ = Clamp(value); }
    // Where the value lies from minValue (0) to maxValue (1); 0 when the range is empty.
    float normalizedValue() const;

    const FieldTable* Fields() const override;

private:
    float Clamp(float value) const;
    float value_ = 0;
};

}  // namespace engine
