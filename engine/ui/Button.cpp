/*
 * Registers the button type and exposes `interactable` to files; onClick is not in the table, so
 * listeners come from code.
 */
#include "engine/ui/Button.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/FieldTable.h"

namespace engine {
namespace {
const ComponentRegistration<Button> registration;
}

const FieldTable* Button::Fields() const {
    static const FieldTable table{{MakeField("interactable", &Button::interactable)}};
    return &table;
}

}  // namespace engine
