#pragma once
// Component types by their registered name, so that scene and template files can name the components they carry.
// Types register during static initialisation; lookups are main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Component;

class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    template <class T>
    static void Register() {
        Register(T::kTypeName, [] { return std::make_unique<T>(); });
    }
    static void Register(std::string_view typeName, Factory factory);
    static bool Has(std::string_view typeName);
    // A new component of the type, or null when it is not registered.
    static std::unique_ptr<Component> Create(std::string_view typeName);
};

// Registers T as the program starts: `const engine::ComponentRegistration<T> registration;` in the type's source file.
template <class T>
struct ComponentRegistration {
    ComponentRegistration() { ComponentRegistry::Register<T>(); }
};

}  // namespace engine
