/*
 * Maps type names to factories so that a component can be created from its name; registering a
 * name again replaces its factory, and an unknown name creates null.
 */
#include "engine/scene/ComponentRegistry.h"

#include <map>

#include "engine/scene/Component.h"

namespace engine {
namespace {
std::map<std::string, ComponentRegistry::Factory, std::less<>>& Factories() {
    // Built on first use, so registering from another file's static initialiser works in whatever
    // order they run.
    static std::map<std::string, ComponentRegistry::Factory, std::less<>> factories;
    return factories;
}
}  // namespace

void ComponentRegistry::Register(std::string_view typeName, Factory factory) {
    Factories()[std::string(typeName)] = std::move(factory);
}

bool ComponentRegistry::Has(std::string_view typeName) { return Factories().count(typeName) != 0; }

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view typeName) {
    auto it = Factories().find(typeName);
    return it == Factories().end() ? nullptr : it->second();
}

}  // namespace engine
