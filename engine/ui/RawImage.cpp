/*
 * Registers the image type and reads its texture field, for which a file can give nothing but
 * null.
 */
#include "engine/ui/RawImage.h"

#include "engine/scene/ComponentRegistry.h"

namespace engine {
namespace {
const ComponentRegistration<RawImage> registration;
}

const FieldTable* RawImage::Fields() const {
    static const FieldTable table{{MakeField("texture", &RawImage::texture)}};
    return &table;
}

bool FieldKind<std::shared_ptr<Texture>>::Read(const Json& value, std::shared_ptr<Texture>& out,
                                               const ReferenceResolver&, std::string& error) {
    if (!value.is_null()) {
        error = "a texture is set from code; a file can only give null, found " + value.dump();
        return false;
    }
    // Drops only this field's share; the texture lives on while others hold it.
    out.reset();
    return true;
}

}  // namespace engine
