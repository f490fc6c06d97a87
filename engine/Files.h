#pragma once
// Whole-file reads and crash-safe whole-file writes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& path);

// Writes a sibling temporary file, flushes it to the disk and renames it over `path`, so that a process killed at
// any moment leaves either the old or the new file (and at most a temporary sibling, `path` + kAtomicWriteSuffix,
// which a failed write removes). Creates the folder when missing.
inline constexpr std::string_view kAtomicWriteSuffix = ".tmp";
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);

}  // namespace engine
