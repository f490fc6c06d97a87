#pragma once
// The screen of the running player: the size of its window, in pixels, as the GUI and the canvases lay out on it
// (from the player's options at start, changed by the front-end when its window changes), and the display's current
// resolution as the player's options give it. Belongs to the running player. Main thread only.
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
    // A new window size; a negative side counts as 0.
    static void SetResolution(int width, int height);
};

}  // namespace engine
