#include "engine/ui/Button.h"

#include "engine/scene/FieldTable.h"

namespace engine {

const FieldTable* Button::Fields() const {
    static const FieldTable table{{MakeField("interactable", &Button::interactable)}};
    return &table;
}

}  // namespace engine
