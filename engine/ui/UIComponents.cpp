#include "engine/ui/UIComponents.h"

#include "engine/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

namespace engine {

void RegisterUIComponents() {
    static const bool registered = [] {
        ComponentRegistry::Register<Text>();
        ComponentRegistry::Register<Button>();
        return true;
    }();
    (void)registered;
}

}  // namespace engine
