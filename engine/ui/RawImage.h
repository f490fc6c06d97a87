#pragma once
// A screen element that shows a texture as it is (an image texture or a render target). The texture comes from code
// (a download, a decoded file, a video's target); a file can only say that there is none. Instantiation shares the
// original's texture. Headless: the texture is data that tests read and a front-end may draw. Main thread only.
#include <memory>

#include "engine/scene/Component.h"
#include "engine/scene/FieldTable.h"
#include "engine/image/Texture.h"

namespace engine {

class RawImage : public Component {
    ENGINE_COMPONENT(RawImage)
public:
    // What the element shows; none: nothing.
    std::shared_ptr<Texture> texture;

    const FieldTable* Fields() const override;
};

// A texture field: null in files; copies share the texture.
template <>
struct FieldKind<std::shared_ptr<Texture>> : PlainFieldKind<std::shared_ptr<Texture>> {
    static bool Read(const Json& value, std::shared_ptr<Texture>& out, const ReferenceResolver&, std::string& error);
};

}  // namespace engine
