#pragma once
// Type descriptors of the engine's loadable object types: a short name (the type's name without namespace, as loads
// key their tables by it) and an is-a test along the base chain. Asset loads ask for a type: an asset is handed out
// only when its own type is the asked one or derives from it, so asking for Object takes anything.
// The descriptors are constants; any thread may read them.
#include <string_view>

namespace engine {

class Object;
class GameObject;
class TextAsset;
class Texture2D;

class Type {
public:
    constexpr Type(std::string_view shortName, const Type* base, bool (*isInstance)(const Object*))
        : name_(shortName), base_(base), isInstance_(isInstance) {}
    Type(const Type&) = delete;
    Type& operator=(const Type&) = delete;

    std::string_view Name() const { return name_; }
    const Type* BaseType() const { return base_; }
    // True when this type is `other` or derives from it.
    bool IsA(const Type& other) const;
    // True when the object is of this type (or of a type that derives from it); false for null.
    bool IsInstance(const Object* object) const { return object && isInstance_(object); }

    // The descriptor of T, for the types below.
    template <class T>
    static const Type& Of();

private:
    std::string_view name_;
    const Type* base_;
    bool (*isInstance_)(const Object*);
};

template <>
const Type& Type::Of<Object>();
template <>
const Type& Type::Of<GameObject>();
template <>
const Type& Type::Of<TextAsset>();
template <>
const Type& Type::Of<Texture2D>();

}  // namespace engine
