#include "engine/host/CodeModule.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Failure.h"

namespace engine {
namespace {

// Modules are never unloaded (see the header); this list only ends them with the process.
std::vector<std::unique_ptr<CodeModule>>& Loaded() {
    static std::vector<std::unique_ptr<CodeModule>> modules;
    return modules;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The dynamic loader trusts the file's program headers and maps what they list; a segment past the end of the bytes
// would fault on first touch. So the bytes must be a shared library for this machine whose every segment lies
// within them.
bool IsWholeLibrary(std::string_view bytes, std::string* error) {
    Elf64_Ehdr header;
    if (bytes.size() < sizeof header) return Fail(error, "too short for a library");
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return Fail(error, "no library");
#if defined(__x86_64__)
    constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
    constexpr int kMachine = EM_AARCH64;
#else
#error "unknown machine"
#endif
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_type != ET_DYN || header.e_machine != kMachine)
        return Fail(error, "a library for another machine");
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phoff > bytes.size() ||
        (bytes.size() - header.e_phoff) / sizeof(Elf64_Phdr) < header.e_phnum)
        return Fail(error, "cut within its program headers");
    for (std::uint16_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_offset > bytes.size() || bytes.size() - segment.p_offset < segment.p_filesz)
            return Fail(error, "cut within a segment");
    }
    return true;
}

}  // namespace

CodeModule::CodeModule(std::string name, int fd, void* handle, const EngineModuleTable* table)
    : name_(std::move(name)), fd_(fd), handle_(handle), table_(table) {}

CodeModule::~CodeModule() {
    if (handle_) ::dlclose(handle_);
    if (fd_ >= 0) ::close(fd_);
}

// 1. The bytes must be a whole library for this machine.
// 2. They go into a sealed anonymous memory file (no disk, no outside path).
// 3. The dynamic loader opens it through /proc/self/fd; the descriptor stays open for the module's life, so no
//    later module gets the same name, which the loader would take for this one.
// 4. The exported table must be there, of our ABI version, with a name and a function in every row.
CodeModule* CodeModule::Load(std::string_view bytes, std::string_view name, std::string* error) {
    if (bytes.empty()) return Fail(error, "the code module " + std::string(name) + " is empty"), nullptr;
    std::string reason;
    if (!IsWholeLibrary(bytes, &reason))
        return Fail(error, "the code module " + std::string(name) + " does not load: " + reason), nullptr;
    const int fd = ::memfd_create("code-module", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return Fail(error, std::string("memfd_create: ") + std::strerror(errno)), nullptr;
    if (!WriteAll(fd, bytes) || ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL)) {
        const std::string reason = std::strerror(errno);
        ::close(fd);
        return Fail(error, "cannot hold the code module " + std::string(name) + ": " + reason), nullptr;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    ::dlerror();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        ::close(fd);
        return Fail(error, "the code module " + std::string(name) + " does not load: " + (reason ? reason : "")),
               nullptr;
    }
    auto module = std::unique_ptr<CodeModule>(new CodeModule(std::string(name), fd, handle, nullptr));
    using TableFunction = const EngineModuleTable* (*)();
    auto function = reinterpret_cast<TableFunction>(::dlsym(handle, EngineModuleTableSymbol));
    const EngineModuleTable* table = function ? function() : nullptr;
    if (!table) return Fail(error, "the code module " + std::string(name) + " exports no method table"), nullptr;
    if (table->abiVersion != EngineModuleAbiVersion || (table->count > 0 && !table->methods))
        return Fail(error, "the code module " + std::string(name) + " has a method table of another kind"), nullptr;
    for (std::uint32_t i = 0; i < table->count; ++i) {
        const EngineModuleMethod& row = table->methods[i];
        if (!row.type || !row.method || !row.function)
            return Fail(error, "the code module " + std::string(name) + " has an incomplete method table"), nullptr;
    }
    module->table_ = table;
    Loaded().push_back(std::move(module));
    return Loaded().back().get();
}

bool CodeModule::HasType(std::string_view type) const {
    for (std::uint32_t i = 0; i < table_->count; ++i)
        if (type == table_->methods[i].type) return true;
    return false;
}

CodeModule::StaticMethod CodeModule::GetMethod(std::string_view type, std::string_view method) const {
    for (std::uint32_t i = 0; i < table_->count; ++i) {
        const EngineModuleMethod& row = table_->methods[i];
        if (type == row.type && method == row.method) return row.function;
    }
    return nullptr;
}

bool CodeModule::Invoke(StaticMethod method, std::string* error) {
    try {
        method();
        return true;
    } catch (const std::exception& e) {
        return Fail(error, e.what());
    } catch (...) {
        return Fail(error, "an exception that is no std::exception");
    }
}

}  // namespace engine
