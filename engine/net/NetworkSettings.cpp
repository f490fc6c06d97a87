/*
 * Defines the network settings with their starting values, which hold until other code assigns new
 * ones.
 */
#include "engine/net/NetworkSettings.h"

namespace engine {

std::string NetworkSettings::caFile;
double NetworkSettings::stallTimeoutSeconds = 30.0;
std::uint64_t NetworkSettings::maxBodyBytes = std::uint64_t{64} << 20;  // 64 MiB
std::uint64_t NetworkSettings::maxFileBodyBytes = std::uint64_t{1} << 30;  // 1 GiB

}  // namespace engine
