#pragma once
// Zip archives read with libzip: every entry of an archive held in memory, or one entry of an archive file by name.
// Archives often come from outside (downloads, user content), so every read is capped: the number of entries, each
// entry's size and the total. Declared sizes are checked before anything is inflated, and inflated bytes are counted
// against the declared size, so an archive that lies about its sizes fails instead of filling memory.
// Entry names are returned as the archive spells them; they are keys, never paths to open.
// Safe to call from any thread (each call works on its own archive).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct ZipLimits {
    std::size_t maxEntries = 1024;
    std::uint64_t maxEntrySize = std::uint64_t{32} << 20;   // inflated bytes of one entry
    std::uint64_t maxTotalSize = std::uint64_t{128} << 20;  // inflated bytes of all entries together
};

struct ZipEntry {
    std::string name;   // as stored; a folder entry ends with '/' and has no bytes
    std::string bytes;  // the inflated content
};

struct ZipContents {
    std::vector<ZipEntry> entries;  // every entry, in archive order, empty names and folders included
    // Names that more than one entry carries, each once, in the order in which they first repeat. The archive is
    // read whole all the same; what a repeated name means is the caller's rule.
    std::vector<std::string> duplicateNames;
};

// Every entry of the archive in `bytes`; nothing (with the reason in `error`) when the archive does not open, an
// entry cannot be read, or a limit is exceeded.
std::optional<ZipContents> ReadZip(std::string_view bytes, const ZipLimits& limits = {}, std::string* error = nullptr);

// The inflated content of the entry named exactly `name` in the archive file `archive` (the first one when several
// carry the name); nothing when the archive does not open, has no such entry, or the entry exceeds `maxSize`.
std::optional<std::string> ReadZipFileEntry(const std::filesystem::path& archive, std::string_view name,
                                            std::uint64_t maxSize, std::string* error = nullptr);

}  // namespace engine
