#pragma once
// The resource-bundle file format, and its reader. A bundle is self-delimiting, so it can be read in place at any
// byte offset of a file (after a leading block, or inside a pack file with other bundles after it). All numbers are
// little-endian.
// Any thread: the reader touches only the source it is given, and one source is read by one thread at a time (a
// file source may close and reopen its file); the count and limit of files kept open are atomic.
//
//   header (32 bytes)  magic "\x89BNDL\r\n\x1a", u32 format version (1), u32 entry count, u64 total length of the
//                      bundle (header included), u64 length of the table that follows the header
//   table              one record per entry, back to back, filling the table exactly:
//                        u8 type, u8 flags (bit 0: sub-object), u16 zero, u32 path length, u32 short-name length,
//                        u32 sub-object count, u64 payload offset, u64 payload size (both from the bundle's start),
//                        then the path, the short name and the sub-objects' entry indices (u32 each)
//   payloads           after the table, up to the total length; bytes that no entry names are allowed
//
// An entry is an asset under its path as the manifest lists it ("Assets/UI/Main.prefab"), with its short name (the
// file name without extension) and its type: a template (an object tree as JSON, the form of TemplateReader), a text
// asset (exact bytes), a texture (PNG) or a scene (JSON, the form of SceneFile). An asset may own sub-objects,
// entries of their own marked as such, which only a load of the asset with its sub-objects hands out, in the order
// listed. Sub-objects are templates, text assets or textures and own none themselves.
//
// Every byte of a bundle is outside input: the reader checks the header, bounds every length and offset by the
// bundle and the file with overflow-safe sums, and refuses unknown types, flags and malformed records. Any thread may
// use these functions on its own objects.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class BundleEntryType : std::uint8_t { Template = 1, TextAsset = 2, Texture = 3, Scene = 4 };

namespace bundle_format {
inline constexpr char kMagic[8] = {'\x89', 'B', 'N', 'D', 'L', '\r', '\n', '\x1a'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint64_t kHeaderSize = 32;
inline constexpr std::uint64_t kRecordSize = 32;  // the fixed part of a table record
inline constexpr std::uint8_t kSubObjectFlag = 1;
// Limits that keep a hostile header from making the reader allocate much: the table is read whole into memory.
inline constexpr std::uint64_t kMaxTableLength = 16u << 20;
inline constexpr std::uint64_t kMaxPayloadSize = 1u << 30;
}  // namespace bundle_format

// The short name of an asset path: the last segment without its extension ("Assets/UI/Main.prefab" gives "Main";
// a segment with nothing before its last "." stays whole).
std::string_view BundleShortName(std::string_view path);

struct BundleEntry {
    BundleEntryType type = BundleEntryType::TextAsset;
    bool isSubObject = false;
    std::uint64_t payloadOffset = 0;  // from the bundle's first byte
    std::uint64_t payloadSize = 0;
    // Where the names and the sub-object list are in the table.
    std::uint32_t pathAt = 0, pathLength = 0;
    std::uint32_t shortNameAt = 0, shortNameLength = 0;
    std::uint32_t firstSubObject = 0, subObjectCount = 0;  // into BundleTable::subObjects
};

// The parsed, checked table of one bundle.
struct BundleTable {
    std::uint32_t version = 0;
    std::uint64_t totalLength = 0;
    std::vector<char> text;  // the table's bytes; entries' names point into it
    std::vector<BundleEntry> entries;
    std::vector<std::uint32_t> subObjects;

    std::string_view Path(const BundleEntry& entry) const { return {text.data() + entry.pathAt, entry.pathLength}; }
    std::string_view ShortName(const BundleEntry& entry) const {
        return {text.data() + entry.shortNameAt, entry.shortNameLength};
    }
};

// Where a bundle's bytes are: a file from a byte offset on, or bytes in memory. Reads are relative to the bundle's
// first byte. A file source that is kept open reads the file it opened, also once that file was replaced or deleted
// under its name. One that is not (Close, or KeepOpen refused past the limit of kept files) reopens the file for
// each read and refuses to read once the file there is no longer the one it opened (replaced, or changed in size or
// time). Either way a loaded bundle never mixes the bytes of two files.
class BundleSource {
public:
    virtual ~BundleSource() = default;
    // Bytes from the bundle's first byte to the end of the file or memory.
    virtual std::uint64_t available() const = 0;
    virtual bool Read(std::uint64_t at, std::uint64_t size, std::string& out, std::string* error) const = 0;
    // Reads the bytes from `at` on into the parts one after another, each filled whole: one read of the file for
    // payloads that lie back to back, where Read would make one each.
    struct Part {
        char* data;
        std::size_t size;
    };
    virtual bool ReadParts(std::uint64_t at, std::span<const Part> parts, std::string* error) const;
    // Lets go of what the first reads kept open; later reads open again.
    virtual void Close() {}
    // Keeps the opened file for every later read, while fewer than KeptOpenLimit files are kept in the process;
    // otherwise closes it (as Close). Whether it is kept.
    virtual bool KeepOpen() { return false; }

    // How many files the sources of the whole process keep open at most (a quarter of the limit of open files
    // unless set), and how many they keep now.
    static std::size_t KeptOpenLimit();
    static void SetKeptOpenLimit(std::size_t files);
    static std::size_t KeptOpenCount();

    // Opens the file for the reads that follow (until Close); null with the reason when it cannot be read or is
    // shorter than `offset`.
    static std::unique_ptr<BundleSource> OpenFile(const std::filesystem::path& path, std::uint64_t offset,
                                                  std::string* error);
    static std::unique_ptr<BundleSource> FromMemory(std::shared_ptr<const std::string> bytes);

    // Identity of an opened file (device, inode) for the "same file is loaded" test; zeros for memory.
    std::uint64_t device = 0, inode = 0;
};

// Reads and checks the header and the table; nothing, with the reason, for anything that is not a whole bundle of
// this format.
std::optional<BundleTable> ReadBundleTable(const BundleSource& source, std::string* error);

}  // namespace engine
