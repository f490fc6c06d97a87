#pragma once
// The layout rectangle of a screen-UI object, in the units of its canvas. Its corners are anchored to fractions of
// the parent rectangle (anchorMin, anchorMax); sizeDelta is how much larger than the anchored area it is, and
// anchoredPosition where its pivot lies relative to the anchors. The parent rectangle is the nearest ancestor's
// RectTransform; an object that carries a CanvasScaler is a canvas, whose rectangle is the screen in canvas units;
// above every rectangle lies the screen. Headless: the values are data that tests read and the terminal front-end
// draws. Main thread only.
#include "engine/scene/Component.h"
#include "engine/scene/Vector2.h"

namespace engine {

// A rectangle by its lower-left corner and its size.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
};

class RectTransform : public Component {
    ENGINE_COMPONENT(RectTransform)
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 anchoredPosition{0, 0};
    Vector2 sizeDelta{100, 100};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 localScale{1, 1};

    // The rectangle in its own units, relative to the pivot: (-pivot * size, size).
    Rect rect() const;
    // The lower-left and upper-right corners relative to their anchors.
    Vector2 offsetMin() const { return anchoredPosition - sizeDelta * pivot; }
    Vector2 offsetMax() const { return anchoredPosition + sizeDelta * (Vector2{1, 1} - pivot); }
    // Moves one corner, keeping the other where it is.
    void SetOffsetMin(Vector2 value);
    void SetOffsetMax(Vector2 value);

    // The rectangle this one is laid out in: the nearest ancestor's; null at the top (the screen is then the parent).
    RectTransform* parentRect() const;

    const FieldTable* Fields() const override;
};

}  // namespace engine
