#pragma once
// A text asset: bytes stored in a resource bundle, handed out exactly as they were stored (code modules, data files
// and texts alike). An engine object, so it compares equal to none once its bundle destroyed it. Main thread only.
#include <string>
#include <string_view>

#include "engine/scene/Object.h"

namespace engine {

class TextAsset final : public Object {
public:
    explicit TextAsset(std::string name = {}, std::string content = {})
        : Object(std::move(name)), bytes(std::move(content)) {}

    // The bytes read as text (no decoding: the same bytes).
    std::string_view text() const { return bytes; }

    std::string bytes;
};

}  // namespace engine
