/*
 * Computes a canvas's scale from the screen and reference sizes, afresh on each call.
 */
#include "engine/ui/CanvasScaler.h"

#include <cmath>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/FieldTable.h"
#include "engine/Screen.h"

namespace engine {
namespace {
const ComponentRegistration<CanvasScaler> registration;
}

const FieldTable* CanvasScaler::Fields() const {
    static const FieldTable table{{MakeField("referenceResolution", &CanvasScaler::referenceResolution),
                                   MakeField("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)}};
    return &table;
}

float CanvasScaler::scaleFactor() const {
    float width = static_cast<float>(Screen::width()), height = static_cast<float>(Screen::height());
    // Written as a negated test so that NaN also ends here.
    if (!(width > 0 && height > 0 && referenceResolution.x > 0 && referenceResolution.y > 0)) return 1;
    float byWidth = std::log2(width / referenceResolution.x);
    float byHeight = std::log2(height / referenceResolution.y);
    // For 1600x600 against 800x600 the logarithms are 1 and 0; a match of 0.5 gives 2^0.5, about
    // 1.41.
    return std::exp2(byWidth + (byHeight - byWidth) * matchWidthOrHeight);
}

}  // namespace engine
