#include "engine/bundle/Type.h"

#include "engine/scene/GameObject.h"
#include "engine/bundle/TextAsset.h"
#include "engine/image/Texture2D.h"

namespace engine {
namespace {

template <class T>
bool IsInstanceOf(const Object* object) {
    return dynamic_cast<const T*>(object) != nullptr;
}

constexpr Type kObject{"Object", nullptr, &IsInstanceOf<Object>};
constexpr Type kGameObject{"GameObject", &kObject, &IsInstanceOf<GameObject>};
constexpr Type kTextAsset{"TextAsset", &kObject, &IsInstanceOf<TextAsset>};
constexpr Type kTexture2D{"Texture2D", &kObject, &IsInstanceOf<Texture2D>};

}  // namespace

bool Type::IsA(const Type& other) const {
    for (const Type* type = this; type; type = type->base_)
        if (type == &other) return true;
    return false;
}

template <>
const Type& Type::Of<Object>() {
    return kObject;
}
template <>
const Type& Type::Of<GameObject>() {
    return kGameObject;
}
template <>
const Type& Type::Of<TextAsset>() {
    return kTextAsset;
}
template <>
const Type& Type::Of<Texture2D>() {
    return kTexture2D;
}

}  // namespace engine
