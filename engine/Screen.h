#pragma once
// The screen of the running player: the size of its window and the display's current resolution, in pixels, as the
// player's options give them. Main thread only.
namespace engine {

struct Resolution {
    int width = 0;
    int height = 0;
};

class Screen {
public:
    static int width();
    static int height();
    static Resolution currentResolution();
};

}  // namespace engine
