/*
 * Looks up a component type's fields by name, sets them from JSON and copies them between
 * components. Set finds the entry with Find and calls its closure, which ends in a FieldKind Read;
 * CopyAll calls the copy closures, which end in a FieldKind Copy. The FieldKind Read functions
 * write `out` only once the value has passed their checks, so a refused value leaves the field as
 * it was.
 */
#include "engine/scene/FieldTable.h"

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace engine {

FieldTable::FieldTable(std::vector<Field> fields, const FieldTable* base) : fields_(std::move(fields)), base_(base) {}

// The type's own fields are searched before the base's, so an own field hides a base field of the
// same name here, while CopyAll still copies both. The result points into a table's vector and is
// valid as long as that table.
const FieldTable::Field* FieldTable::Find(std::string_view name) const {
    for (const auto& field : fields_)
        if (field.name == name) return &field;
    return base_ ? base_->Find(name) : nullptr;
}

bool FieldTable::Set(Component& component, std::string_view name, const Json& value, const ReferenceResolver& resolve,
                     std::string& error) const {
    const Field* field = Find(name);
    if (!field) {
        error = "no field named " + std::string(name);
        return false;
    }
    return field->set(component, value, resolve, error);
}

void FieldTable::CopyAll(const Component& from, Component& to, const CopyMap& copies) const {
    if (base_) base_->CopyAll(from, to, copies);
    for (const auto& field : fields_) field.copy(from, to, copies);
}

bool FieldKind<bool>::Read(const Json& value, bool& out, const ReferenceResolver&, std::string& error) {
    if (!value.is_boolean()) {
        error = "expected true or false, found " + value.dump();
        return false;
    }
    out = value.get<bool>();
    return true;
}

bool FieldKind<std::string>::Read(const Json& value, std::string& out, const ReferenceResolver&, std::string& error) {
    if (!value.is_string()) {
        error = "expected a text, found " + value.dump();
        return false;
    }
    out = value.get<std::string>();
    return true;
}

bool FieldKind<Vector2>::Read(const Json& value, Vector2& out, const ReferenceResolver&, std::string& error) {
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()) {
        error = "expected two numbers [x, y], found " + value.dump();
        return false;
    }
    out = {static_cast<float>(value[0].get<double>()), static_cast<float>(value[1].get<double>())};
    return true;
}

bool ReadObjectReference(const Json& value, GameObject*& out, const ReferenceResolver& resolve, std::string& error) {
    if (value.is_null()) {
        out = nullptr;
        return true;
    }
    // A null from the resolver is a failure, and `out` is null by then. Callers therefore read
    // into a local pointer and touch the field only on success.
    out = resolve(value, error);
    return out != nullptr;
}

// `object` must not be null; the Ref<C> reader handles a null reference before it calls this. With
// several matches, the first in attach order wins.
Component* FindReferencedComponent(GameObject* object, const std::function<bool(Component*)>& test,
                                   std::string_view typeName, std::string& error) {
    for (const auto& component : object->components())
        if (test(component.get())) return component.get();
    error = "the object '" + object->name + "' has no " + std::string(typeName) + " component";
    return nullptr;
}

// With copies = {A: A2}, a reference to A becomes A2, while one to B, outside the copied tree,
// stays B.
Object* MappedCopy(Object* original, const CopyMap& copies) {
    auto it = copies.find(original);
    return it == copies.end() ? original : it->second;
}

bool FieldKind<Ref<GameObject>>::Read(const Json& value, Ref<GameObject>& out, const ReferenceResolver& resolve,
                                      std::string& error) {
    GameObject* object = nullptr;
    if (!ReadObjectReference(value, object, resolve, error)) return false;
    out = object;
    return true;
}

void FieldKind<Ref<GameObject>>::Copy(const Ref<GameObject>& from, Ref<GameObject>& to, const CopyMap& copies) {
    // get() gives null for a destroyed target, so the copy then holds no object rather than a
    // stale pointer.
    to = dynamic_cast<GameObject*>(MappedCopy(from.get(), copies));
}

}  // namespace engine
