#include "engine/ui/Text.h"

#include "engine/scene/FieldTable.h"

namespace engine {

const FieldTable* Text::Fields() const {
    static const FieldTable table{{MakeField("text", &Text::text), MakeField("font", &Text::font)}};
    return &table;
}

}  // namespace engine
