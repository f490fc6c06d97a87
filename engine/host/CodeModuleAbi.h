#pragma once
// What a code module (a shared library loaded by CodeModule) exports: one C function, `engine_module_table`, that
// returns its table of static methods by (type name, method name). Included by the engine and by modules alike.
// A module calls into the engine through the symbols that the executable exports, so it is built with the same
// compiler flags as the executable and links no engine library of its own.
// Main thread only: the engine reads the table and calls the methods there.
#include <cstdint>

extern "C" {

struct EngineModuleMethod {
    const char* type;    // "HotDllDownload", without a namespace
    const char* method;  // "LoadHotDll"
    void (*function)();  // a static method without arguments; a result, if any, is dropped by the module's wrapper
};

struct EngineModuleTable {
    std::uint32_t abiVersion;  // EngineModuleAbiVersion
    std::uint32_t count;
    const EngineModuleMethod* methods;
};

}  // extern "C"

inline constexpr std::uint32_t EngineModuleAbiVersion = 1;
inline constexpr const char* EngineModuleTableSymbol = "engine_module_table";

// In a module: `ENGINE_MODULE_TABLE { static const EngineModuleMethod m[] = {...}; static const EngineModuleTable
// t{EngineModuleAbiVersion, 1, m}; return &t; }`
#define ENGINE_MODULE_TABLE extern "C" __attribute__((visibility("default"))) const EngineModuleTable* engine_module_table()
