/*
 * Registers the built-in components in one explicit pass, which does not wait on file-scope
 * registration objects such as those of Text and Slider.
 */
#include "engine/ui/UIComponents.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Animation.h"
#include "engine/ui/AudioSource.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/video/VideoPlayer.h"

namespace engine {

void RegisterUIComponents() {
    // The initializer of this static runs on the first call only. Were a registration to throw,
    // the static would stay uninitialized and the next call would start again from Text.
    static const bool registered = [] {
        ComponentRegistry::Register<Text>();
        ComponentRegistry::Register<Button>();
        ComponentRegistry::Register<Slider>();
        ComponentRegistry::Register<RawImage>();
        ComponentRegistry::Register<RectTransform>();
        ComponentRegistry::Register<CanvasScaler>();
        ComponentRegistry::Register<Animation>();
        ComponentRegistry::Register<AudioSource>();
        ComponentRegistry::Register<VideoPlayer>();
        return true;
    }();
    (void)registered;
}

}  // namespace engine
