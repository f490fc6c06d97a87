#include "stashel/config/ConfigState.h"

namespace stashel {

ConfigState& ConfigState::Get() {
    static ConfigState state;
    return state;
}

}  // namespace stashel
