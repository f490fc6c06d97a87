#pragma once
// Random numbers in a range, from one generator per player run.
// Main thread only.
namespace engine {

class Random {
public:
    // An integer in [min, max), or min when the range is empty.
    static int Range(int min, int max);
    // A float in [min, max].
    static float Range(float min, float max);
    static void InitState(unsigned seed);
};

}  // namespace engine
