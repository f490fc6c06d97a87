#include "update/BGSizeToFit.h"

#include <algorithm>
#include <array>

#include "engine/scene/ComponentRegistry.h"
#include "engine/Debug.h"
#include "engine/scene/FieldTable.h"
#include "engine/scene/GameObject.h"
#include "engine/Screen.h"
#include "engine/TextFormat.h"
#include "engine/ui/RectTransform.h"

namespace tazu {
namespace {
const engine::ComponentRegistration<BGSizeToFit> registration;

void LogFormatted(std::string_view format, float a, float b, const engine::Object* context) {
    const std::array<engine::FormatArg, 2> args{a, b};
    engine::Debug::Log(engine::FormatText(format, args).value_or(std::string(format)), context);
}
}  // namespace

const engine::FieldTable* BGSizeToFit::Fields() const {
    static const engine::FieldTable table{{engine::MakeField("customBgImg", &BGSizeToFit::customBgImg)}};
    return &table;
}

float BGSizeToFit::ScreenRatio() {
    const engine::Resolution resolution = engine::Screen::currentResolution();
    const int longer = std::max(resolution.width, resolution.height);
    const int shorter = std::min(resolution.width, resolution.height);
    if (shorter <= 0) return 0;
    return static_cast<float>(longer) / static_cast<float>(shorter);
}

// 1. The two ratios: the display's (longer side over shorter) and the texture's (width over height).
// 2. The area's longer side mx and shorter side mn, from this object's rectangle.
// 3. A texture narrower than the display covers the width: (mx, mx / tr); any other the height: (tr * mn, mn).
void BGSizeToFit::Resize() {
    if (!customBgImg || !customBgImg->texture) return;
    const float sr = ScreenRatio();
    if (!(sr > 0)) return;
    const engine::Texture& texture = *customBgImg->texture;
    if (texture.width <= 0 || texture.height <= 0) return;
    const float tr = static_cast<float>(texture.width) / static_cast<float>(texture.height);
    LogFormatted("[Resize] screenRatio: {0}, texRatio: {1}", sr, tr, this);

    auto* area = GetComponent<engine::RectTransform>();
    auto* image = customBgImg->GetComponent<engine::RectTransform>();
    if (!area || !image) {
        engine::Debug::LogError("BGSizeToFit: " + gameObject()->GetPath() + " or its image has no layout rectangle",
                                this);
        return;
    }
    const engine::Rect rect = area->rect();
    const float mx = std::max(rect.width, rect.height), mn = std::min(rect.width, rect.height);
    const engine::Vector2 size = tr < sr ? engine::Vector2{mx, mx / tr} : engine::Vector2{tr * mn, mn};
    LogFormatted("[Resize] fixedSizeX: {0}, fixedSizeY: {1}", size.x, size.y, this);
    image->sizeDelta = size;
}

}  // namespace tazu
