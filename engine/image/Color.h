#pragma once
// A colour as four floating-point channels, 0 to 1 for the colours a texture can hold. A plain value; any thread.
namespace engine {

struct Color {
    float r = 0, g = 0, b = 0, a = 0;

    // The blend from `from` (t = 0) to `to` (t = 1), channel by channel; t is clamped to [0, 1].
    static Color Lerp(const Color& from, const Color& to, float t) {
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
                from.a + (to.a - from.a) * t};
    }

    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace engine
