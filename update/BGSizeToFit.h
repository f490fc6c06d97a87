#pragma once
// Sizes a background image so that it covers its area at the texture's aspect ratio, cutting off what overhangs: a
// texture narrower than the screen takes the area's width, any other the area's height. It resizes once when it
// starts, and again on request. Main thread only.
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/RawImage.h"

namespace tazu {

class BGSizeToFit : public engine::Component {
    ENGINE_COMPONENT(BGSizeToFit)
public:
    // Set in the template: the image that is resized.
    engine::Ref<engine::RawImage> customBgImg;

    // Sets the size of the image's rectangle from this object's rectangle and the two aspect ratios. Nothing
    // happens without an image, a texture, a texture of some size, or a display of some size.
    void Resize();
    void SetBGSizeToFit() { Resize(); }
    // The display's current resolution, its longer side over its shorter; 0 when a side has no size.
    static float ScreenRatio();

    const engine::FieldTable* Fields() const override;

protected:
    void Start() override { Resize(); }
};

}  // namespace tazu
