/*
 * Describes a label's two strings in one field table, built on the first call and shared by every
 * label.
 */
#include "engine/ui/Text.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/FieldTable.h"

namespace engine {
namespace {
const ComponentRegistration<Text> registration;
}

const FieldTable* Text::Fields() const {
    static const FieldTable table{{MakeField("text", &Text::text), MakeField("font", &Text::font)}};
    return &table;
}

}  // namespace engine
