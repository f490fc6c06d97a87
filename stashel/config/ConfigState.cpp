#include "stashel/config/ConfigState.h"

#include "stashel/core/Runtime.h"

namespace stashel {

ConfigState& ConfigState::Get() { return Runtime::Area<ConfigState>(); }

}  // namespace stashel
