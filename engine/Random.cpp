/*
 * Both ranges draw from the current player's one generator, which InitState reseeds.
 */
#include "engine/Random.h"

#include <random>

#include "engine/Player.h"

namespace engine {

int Random::Range(int min, int max) {
    if (max <= min) return min;
    // The distribution includes both ends: Range(0, 3) draws from 0 to 2.
    return std::uniform_int_distribution<int>(min, max - 1)(Player::Current().random());
}

float Random::Range(float min, float max) {
    if (max <= min) return min;
    return std::uniform_real_distribution<float>(min, max)(Player::Current().random());
}

void Random::InitState(unsigned seed) { Player::Current().random().seed(seed); }

}  // namespace engine
