#pragma once
// A text label of the screen UI: what it shows and in which font (a font is known by its name). Headless: the text is
// plain data that tests read and the terminal front-end draws. Main thread only.
#include <string>

#include "engine/scene/Component.h"

namespace engine {

class Text : public Component {
    ENGINE_COMPONENT(Text)
public:
    std::string text;
    std::string font;

    const FieldTable* Fields() const override;
};

}  // namespace engine
