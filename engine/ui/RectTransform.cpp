/*
 * Lays out screen rectangles on demand, with nothing cached: rect() asks the nearest ancestor
 * rectangle for its size, and so on upwards until a CanvasScaler or the screen supplies one.
 */
#include "engine/ui/RectTransform.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/FieldTable.h"
#include "engine/scene/GameObject.h"
#include "engine/Screen.h"
#include "engine/ui/CanvasScaler.h"

namespace engine {
namespace {

const ComponentRegistration<RectTransform> registration;

Vector2 ScreenSize() { return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}; }

}  // namespace

const FieldTable* RectTransform::Fields() const {
    static const FieldTable table{{MakeField("anchorMin", &RectTransform::anchorMin),
                                   MakeField("anchorMax", &RectTransform::anchorMax),
                                   MakeField("anchoredPosition", &RectTransform::anchoredPosition),
                                   MakeField("sizeDelta", &RectTransform::sizeDelta),
                                   MakeField("pivot", &RectTransform::pivot),
                                   MakeField("localScale", &RectTransform::localScale)}};
    return &table;
}

// Ancestors without a RectTransform are skipped, not treated as the end.
RectTransform* RectTransform::parentRect() const {
    for (GameObject* up = gameObject() ? gameObject()->parent() : nullptr; up; up = up->parent())
        if (auto* rect = up->GetComponent<RectTransform>()) return rect;
    return nullptr;
}

Rect RectTransform::rect() const {
    Vector2 size;
    if (auto* scaler = GetComponent<CanvasScaler>()) {
        // A canvas ignores its own anchors and sizeDelta: a 1600x1200 screen at scale 2 gives
        // 800x600.
        size = ScreenSize() * (1.0f / scaler->scaleFactor());
    } else {
        RectTransform* parent = parentRect();
        Vector2 parentSize = parent ? Vector2{parent->rect().width, parent->rect().height} : ScreenSize();
        // In an 800x600 parent, anchors (0, 0) to (0.5, 1) and sizeDelta (-20, 0) give 380x600.
        size = parentSize * (anchorMax - anchorMin) + sizeDelta;
    }
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

// Keeps the opposite corner in place: with pivot 0.5, a shift of 10 shrinks the size by 10 and
// moves the position by 5.
void RectTransform::SetOffsetMin(Vector2 value) {
    Vector2 shift = value - offsetMin();
    sizeDelta = sizeDelta - shift;
    anchoredPosition = anchoredPosition + shift * (Vector2{1, 1} - pivot);
}

void RectTransform::SetOffsetMax(Vector2 value) {
    // Taken before either field changes, as both updates need the same shift.
    Vector2 shift = value - offsetMax();
    sizeDelta = sizeDelta + shift;
    anchoredPosition = anchoredPosition + shift * pivot;
}

}  // namespace engine
