// Code modules for the tests, one library per kind (ENTRY_KIND): a working entry that logs through the executable's
// engine, one whose type lacks the entry method, one without the entry type, and one whose entry throws.
#include <stdexcept>

#include "engine/host/CodeModuleAbi.h"
#include "engine/Debug.h"

namespace {

[[maybe_unused]] void LoadHotDll() {
#if ENTRY_KIND == 3
    throw std::runtime_error("the entry gave up");
#else
    engine::Debug::Log("HotDllDownload.LoadHotDll ran");
#endif
}

[[maybe_unused]] void Other() { engine::Debug::Log("HotDllDownload.Other ran"); }

}  // namespace

ENGINE_MODULE_TABLE {
#if ENTRY_KIND == 0 || ENTRY_KIND == 3
    static const EngineModuleMethod methods[] = {{"HotDllDownload", "Other", &Other},
                                                 {"HotDllDownload", "LoadHotDll", &LoadHotDll}};
#elif ENTRY_KIND == 1
    static const EngineModuleMethod methods[] = {{"HotDllDownload", "Other", &Other}};
#else
    static const EngineModuleMethod methods[] = {{"SomethingElse", "LoadHotDll", &LoadHotDll}};
#endif
    static const EngineModuleTable table{EngineModuleAbiVersion, sizeof(methods) / sizeof(methods[0]), methods};
    return &table;
}
