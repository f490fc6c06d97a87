#pragma once
// The serialised fields of a component type: the values that template and scene files set by name, and that
// instantiation copies from an original to its copy. A type lists them once, in a static FieldTable that its
// Component::Fields() override returns. Callbacks and working state stay out of the table, so a copy starts them
// fresh. Field kinds: bool, integers, enumerations, floating point, text, two numbers (Vector2, written [x, y]),
// Ref<GameObject> and Ref<C> of a component type C; further kinds are added as FieldKind specialisations.
// Main thread only.
#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/io/Json.h"
#include "engine/scene/Object.h"
#include "engine/scene/Vector2.h"

namespace engine {

class Component;
class GameObject;

// The scene object that a reference written in a file names, or null with the reason in `error`.
using ReferenceResolver = std::function<GameObject*(const Json& reference, std::string& error)>;
// Originals to their copies while a tree is instantiated.
using CopyMap = std::unordered_map<const Object*, Object*>;

// How one kind of value is read from a file and copied. Unsupported kinds do not compile.
template <class V, class = void>
struct FieldKind;

class FieldTable {
public:
    struct Field {
        std::string name;
        std::function<bool(Component&, const Json&, const ReferenceResolver&, std::string& error)> set;
        std::function<void(const Component& from, Component& to, const CopyMap&)> copy;
    };

    // `base`: the table of the type's base class, whose fields the type also has.
    explicit FieldTable(std::vector<Field> fields, const FieldTable* base = nullptr);

    const Field* Find(std::string_view name) const;
    // Sets the named field from its file value; false, with the reason, for an unknown field or a value of the wrong
    // kind (the field keeps its value then).
    bool Set(Component& component, std::string_view name, const Json& value, const ReferenceResolver& resolve,
             std::string& error) const;
    // Copies every field; a reference to an object that `copies` maps goes to its copy, any other stays as it is.
    void CopyAll(const Component& from, Component& to, const CopyMap& copies) const;

private:
    std::vector<Field> fields_;
    const FieldTable* base_;
};

// One entry of a FieldTable: the field `name` of the component type T, stored in `member`.
template <class T, class V>
FieldTable::Field MakeField(std::string name, V T::*member) {
    static_assert(std::is_base_of_v<Component, T>, "fields belong to component types");
    return {std::move(name),
            [member](Component& c, const Json& value, const ReferenceResolver& resolve, std::string& error) {
                return FieldKind<V>::Read(value, static_cast<T&>(c).*member, resolve, error);
            },
            [member](const Component& from, Component& to, const CopyMap& copies) {
                FieldKind<V>::Copy(static_cast<const T&>(from).*member, static_cast<T&>(to).*member, copies);
            }};
}

// Plain values are copied as they are.
template <class V>
struct PlainFieldKind {
    static void Copy(const V& from, V& to, const CopyMap&) { to = from; }
};

template <>
struct FieldKind<bool> : PlainFieldKind<bool> {
    static bool Read(const Json& value, bool& out, const ReferenceResolver&, std::string& error);
};

template <>
struct FieldKind<std::string> : PlainFieldKind<std::string> {
    static bool Read(const Json& value, std::string& out, const ReferenceResolver&, std::string& error);
};

// An integer in the field's range; a fraction or a value out of range is refused rather than cut.
template <std::integral V>
    requires(!std::same_as<V, bool>)
struct FieldKind<V> : PlainFieldKind<V> {
    static bool Read(const Json& value, V& out, const ReferenceResolver&, std::string& error) {
        const std::optional<V> exact = IntegerIn<V>(value);
        if (!exact) {
            error = "expected an integer in range, found " + value.dump();
            return false;
        }
        out = *exact;
        return true;
    }
};

// An enumeration, written in files as its number; a number outside the underlying type's range is refused.
template <class V>
    requires std::is_enum_v<V>
struct FieldKind<V> : PlainFieldKind<V> {
    static bool Read(const Json& value, V& out, const ReferenceResolver& resolve, std::string& error) {
        std::underlying_type_t<V> number{};
        if (!FieldKind<std::underlying_type_t<V>>::Read(value, number, resolve, error)) return false;
        out = static_cast<V>(number);
        return true;
    }
};

template <std::floating_point V>
struct FieldKind<V> : PlainFieldKind<V> {
    static bool Read(const Json& value, V& out, const ReferenceResolver&, std::string& error) {
        if (!value.is_number()) {
            error = "expected a number, found " + value.dump();
            return false;
        }
        out = static_cast<V>(value.get<double>());
        return true;
    }
};

// Two numbers, [x, y].
template <>
struct FieldKind<Vector2> : PlainFieldKind<Vector2> {
    static bool Read(const Json& value, Vector2& out, const ReferenceResolver&, std::string& error);
};

// Reads a reference: null is none; otherwise the resolver names a scene object.
bool ReadObjectReference(const Json& value, GameObject*& out, const ReferenceResolver& resolve, std::string& error);
// The component of type name `typeName` that `test` accepts on `object`; null with the reason otherwise.
Component* FindReferencedComponent(GameObject* object, const std::function<bool(Component*)>& test,
                                   std::string_view typeName, std::string& error);
// The copy of `original` when the copied tree holds it, else `original` itself.
Object* MappedCopy(Object* original, const CopyMap& copies);

template <>
struct FieldKind<Ref<GameObject>> {
    static bool Read(const Json& value, Ref<GameObject>& out, const ReferenceResolver& resolve, std::string& error);
    static void Copy(const Ref<GameObject>& from, Ref<GameObject>& to, const CopyMap& copies);
};

template <class C>
    requires std::is_base_of_v<Component, C>
struct FieldKind<Ref<C>> {
    static bool Read(const Json& value, Ref<C>& out, const ReferenceResolver& resolve, std::string& error) {
        GameObject* object = nullptr;
        if (!ReadObjectReference(value, object, resolve, error)) return false;
        if (!object) {
            out = nullptr;
            return true;
        }
        auto* found = FindReferencedComponent(
            object, [](Component* c) { return dynamic_cast<C*>(c) != nullptr; }, C::kTypeName, error);
        if (!found) return false;
        out = static_cast<C*>(found);
        return true;
    }
    static void Copy(const Ref<C>& from, Ref<C>& to, const CopyMap& copies) {
        to = dynamic_cast<C*>(MappedCopy(from.get(), copies));
    }
};

}  // namespace engine
