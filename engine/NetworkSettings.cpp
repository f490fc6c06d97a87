/*
 * Defines the network clients' shared mutable settings, with defaults used until overwritten.
 */
#include "engine/NetworkSettings.h"

namespace engine {

std::string NetworkSettings::caFile;
double NetworkSettings::stallTimeoutSeconds = 30.0;
uint64_t NetworkSettings::maxFileBodyBytes = uint64_t{1} << 30;

}  // namespace engine
