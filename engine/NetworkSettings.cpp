#include "engine/NetworkSettings.h"

namespace engine {

std::string NetworkSettings::caFile;
double NetworkSettings::stallTimeoutSeconds = 30.0;

}  // namespace engine
