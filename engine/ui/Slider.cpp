/*
 * Holds a slider's value to its limits on reading as well as on writing, since the field table
 * names value_ itself and the limits can change after a SetValue.
 */
#include "engine/ui/Slider.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/FieldTable.h"

namespace engine {
namespace {
const ComponentRegistration<Slider> registration;
}

const FieldTable* Slider::Fields() const {
    static const FieldTable table{{MakeField("minValue", &Slider::minValue), MakeField("maxValue", &Slider::maxValue),
                                   MakeField("value", &Slider::value_)}};
    return &table;
}

float Slider::Clamp(float value) const {
    if (value < minValue) return minValue;
    if (value > maxValue) return maxValue;
    return value;
}

float Slider::normalizedValue() const {
    // Equal or reversed limits, or a NaN one, give 0 before the division; limits 10 and 30 with
    // value 15 give 0.25.
    if (!(maxValue > minValue)) return 0;
    return (value() - minValue) / (maxValue - minValue);
}

}  // namespace engine
