/*
 * Forwards each reading to the current player; without one, times and counts are zero and the
 * clock counts as manual, so callers need no check of their own.
 */
#include "engine/Time.h"

#include "engine/Player.h"

namespace engine {

long Time::frameCount() { return Player::Exists() ? Player::Current().frameCount() : 0; }
double Time::time() { return Player::Exists() ? Player::Current().time() : 0; }
double Time::deltaTime() { return Player::Exists() ? Player::Current().deltaTime() : 0; }
double Time::realtimeSinceStartup() { return Player::Exists() ? Player::Current().realtimeSinceStartup() : 0; }
bool Time::realtimeIsManual() { return !Player::Exists() || Player::Current().options().manualClock; }

}  // namespace engine
