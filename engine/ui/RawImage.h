#pragma once
// An image of the screen UI that shows a texture as it is. The texture comes from code (a download, a decoded file);
// a file can only say that there is none. Instantiation shares the original's texture. Main thread only.
#include <memory>

#include "engine/Component.h"
#include "engine/FieldTable.h"
#include "engine/Texture2D.h"

namespace engine {

class RawImage : public Component {
    ENGINE_COMPONENT(RawImage)
public:
    std::shared_ptr<Texture2D> texture;

    const FieldTable* Fields() const override;
};

// A texture field: null in files; copies share the texture.
template <>
struct FieldKind<std::shared_ptr<Texture2D>> : PlainFieldKind<std::shared_ptr<Texture2D>> {
    static bool Read(const Json& value, std::shared_ptr<Texture2D>& out, const ReferenceResolver&, std::string& error);
};

}  // namespace engine
