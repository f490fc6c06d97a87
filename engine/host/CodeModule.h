#pragma once
// A code module: a shared library loaded from bytes, whose static methods are found by type and method name through
// the table it exports (CodeModuleAbi.h) and called without an instance. The bytes go into an anonymous memory file
// that the dynamic loader opens by its descriptor, so nothing is written to disk and no path comes from outside.
// A loaded module stays loaded until the process ends: what its code made (objects, frame hooks) may still run.
// Main thread only.
#include <memory>
#include <string>
#include <string_view>

#include "engine/host/CodeModuleAbi.h"

namespace engine {

class CodeModule {
public:
    using StaticMethod = void (*)();

    // Loads the module; null, with the reason in `error`, when the bytes are no loadable library or export no valid
    // table. `name` only names the module in messages.
    static CodeModule* Load(std::string_view bytes, std::string_view name, std::string* error = nullptr);

    const std::string& name() const { return name_; }
    bool HasType(std::string_view type) const;
    // The static method, or null when the module has no such type or method.
    StaticMethod GetMethod(std::string_view type, std::string_view method) const;
    // Calls a static method; false, with the exception's text in `error`, when it throws.
    static bool Invoke(StaticMethod method, std::string* error = nullptr);

    CodeModule(const CodeModule&) = delete;
    CodeModule& operator=(const CodeModule&) = delete;
    ~CodeModule();

private:
    CodeModule(std::string name, int fd, void* handle, const EngineModuleTable* table);

    std::string name_;
    int fd_;        // the memory file; kept open so that its descriptor's name stays unique to this module
    void* handle_;  // from dlopen
    const EngineModuleTable* table_;
};

}  // namespace engine
