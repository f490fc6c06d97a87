#pragma once
// Whole-file reads and crash-safe whole-file writes, file lengths, hex digests, and the texts of failed writes.
// Safe from any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& path);
// The bytes of a file of the player's own (below a data folder, see DataFolders) that holds at most `most` bytes.
// Nothing for a file that is missing, a link (at it or on its way), unreadable, or larger; only for the last,
// `error` says so ("<path> has <n> bytes, more than the <most> allowed"), so that a caller may tell damage from an
// absent file. A file larger than its bound is never read into memory.
std::optional<std::string> ReadFileWithin(const std::filesystem::path& path, std::uint64_t most,
                                          std::string* error = nullptr);

// Writes a sibling temporary file, flushes it to the disk and renames it over `path`, so that a process killed at
// any moment leaves either the old or the new file (and at most a temporary sibling, `path` + kAtomicWriteSuffix,
// which a failed write removes). Creates the folder when missing.
inline constexpr std::string_view kAtomicWriteSuffix = ".tmp";
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);

// The length of a regular file; nothing when there is none at `path` (a folder, a device or a symbolic link is no
// regular file, and a link on the way is not followed: see DataFolders).
std::optional<std::uint64_t> FileLength(const std::filesystem::path& path);

// Bytes as lower-case hexadecimal digits, two per byte.
std::string ToHex(const unsigned char* bytes, std::size_t size);

// How the platform words a failure for lack of storage or memory: a full device or quota (ENOSPC, EDQUOT), a file
// that may grow no more (EFBIG), or a failed allocation. Callers look for this text to tell the player that the
// device is full.
inline constexpr std::string_view kOutOfStorage = "System out of memory.";
bool IsOutOfStorage(int errorNumber);
// "Cannot write <path>: <reason>", led by kOutOfStorage when the reason is a lack of storage or memory.
std::string WriteErrorText(const std::filesystem::path& path, int errorNumber);

}  // namespace engine
