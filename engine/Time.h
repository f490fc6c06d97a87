#pragma once
// The frame clock of the running player: frame count, game time, the last frame's delta and the real time since
// start. All come from the player's clock (real or manual), so tests that step frames are deterministic.
// Main thread only.
namespace engine {

class Time {
public:
    static long frameCount();
    static double time();       // game time at the start of this frame, in seconds
    static double deltaTime();  // game time between the last frame and this one
    // Real seconds since the player started; read "now", so it moves inside a frame on the real clock (and on the
    // manual clock when a test advances it).
    static double realtimeSinceStartup();
    // Whether real time moves only when a test advances it (the manual clock, or no player at all), so that reading
    // it twice with nothing advanced between gives the same time.
    static bool realtimeIsManual();
};

}  // namespace engine
