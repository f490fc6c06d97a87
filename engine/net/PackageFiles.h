#pragma once
// Files packed into the application package, addressed as "jar:file://<package>!/<entry>": the package is an
// archive (read with libzip) or, as on a desktop, a folder. The entry is a path inside the package and never leaves
// it: an entry that is empty, absolute, holds a ".." segment or a NUL character is refused. Any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct PackageAddress {
    std::filesystem::path package;  // the package's local path
    std::string entry;              // the entry's path inside it, decoded
};

// Entries larger than this are refused: a package file is read into memory whole.
inline constexpr std::uint64_t kMaxPackageEntrySize = std::uint64_t{1} << 30;

// Whether the address names a file inside a package ("jar:file://…").
bool IsPackageAddress(std::string_view address);

// The package and the entry that the address names; nothing, with the reason in `error`, when it is malformed or
// the entry would leave the package.
std::optional<PackageAddress> ParsePackageAddress(std::string_view address, std::string* error = nullptr);

// The bytes of the file that the address names.
std::optional<std::string> ReadPackageFile(std::string_view address, std::string* error = nullptr,
                                           std::uint64_t maxSize = kMaxPackageEntrySize);

// The bytes of `entry` inside `package` (an archive file or a folder).
std::optional<std::string> ReadPackageEntry(const std::filesystem::path& package, std::string_view entry,
                                            std::string* error = nullptr,
                                            std::uint64_t maxSize = kMaxPackageEntrySize);

}  // namespace engine
