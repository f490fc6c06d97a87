/*
 * Reads zip archives through libzip, either whole from a block of memory or one named entry from a
 * file on disk. Both ways run the same steps on an entry: Stat fetches its name and declared size,
 * the caller holds that size against its limit, and Inflate then unpacks exactly that many bytes.
 * The order matters, because Inflate reserves memory for the declared size and relies on the
 * caller having checked it. Libzip handles sit in owning pointers, so an early return on failure
 * releases them.
 */
#include "engine/io/Zip.h"

#include <zip.h>

#include <memory>
#include <unordered_map>

#include "engine/Failure.h"

namespace engine {
namespace {

// Discarding closes the archive without writing anything back, which suits archives opened
// read-only.
struct ArchiveDiscarder {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscarder>;
using EntryFile = std::unique_ptr<zip_file_t, EntryCloser>;

// A libzip error record that frees itself.
class ZipError {
public:
    // The record has to be initialised before libzip may fill it, and finalised to free text it
    // holds; copying is disabled because two copies would free the same text.
    ZipError() { zip_error_init(&error_); }
    explicit ZipError(int code) { zip_error_init_with_code(&error_, code); }
    ~ZipError() { zip_error_fini(&error_); }
    ZipError(const ZipError&) = delete;
    ZipError& operator=(const ZipError&) = delete;
    zip_error_t* get() { return &error_; }
    std::string text() { return zip_error_strerror(&error_); }

private:
    zip_error_t error_;
};

struct EntryInfo {
    std::string name;
    std::uint64_t size = 0;  // as the archive declares it
};

// Libzip marks in `valid` which fields it filled in. A missing name is taken as empty, but a
// missing size is an error, since the limits and Inflate both depend on it.
bool Stat(zip_t* archive, zip_uint64_t index, EntryInfo& info, std::string* error) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0)
        return Fail(error, "zip entry " + std::to_string(index) + ": " + zip_strerror(archive));
    info.name = (stat.valid & ZIP_STAT_NAME) && stat.name ? stat.name : "";
    if (!(stat.valid & ZIP_STAT_SIZE)) return Fail(error, "zip entry " + Quoted(info.name) + " declares no size");
    info.size = stat.size;
    return true;
}

// Inflates one entry into `out`, refusing more bytes than it declares (and fewer): the declared size was checked
// against the limits, so memory never grows past it.
bool Inflate(zip_t* archive, zip_uint64_t index, const EntryInfo& info, std::string& out, std::string* error) {
    // The entry handle is local to this call, so it closes before the archive it reads from, which
    // the caller still owns.
    EntryFile file(zip_fopen_index(archive, index, 0));
    if (!file) return Fail(error, "zip entry " + Quoted(info.name) + ": " + zip_strerror(archive));
    out.clear();
    out.reserve(static_cast<size_t>(info.size));
    char chunk[65536];
    // Reading goes on until libzip reports the end, even once the declared size is reached: that
    // last read is what reveals surplus bytes.
    for (;;) {
        zip_int64_t got = zip_fread(file.get(), chunk, sizeof chunk);
        if (got < 0) return Fail(error, "zip entry " + Quoted(info.name) + ": " + zip_file_strerror(file.get()));
        if (got == 0) break;
        // `out` never exceeds `info.size`, so the unsigned subtraction cannot wrap. With 100000
        // bytes declared, a first chunk of 65536 leaves 34464; a next chunk of 34465 is refused
        // before it is appended.
        if (static_cast<std::uint64_t>(got) > info.size - out.size())
            return Fail(error, "zip entry " + Quoted(info.name) + " holds more than the " + std::to_string(info.size) +
                                   " bytes it declares");
        out.append(chunk, static_cast<size_t>(got));
    }
    if (out.size() != info.size)
        return Fail(error, "zip entry " + Quoted(info.name) + " holds fewer than the " + std::to_string(info.size) +
                               " bytes it declares");
    return true;
}

}  // namespace

std::optional<ZipContents> ReadZip(std::string_view bytes, const ZipLimits& limits, std::string* error) {
    // 1. Open the archive over the caller's bytes (libzip would take no bytes for an empty archive).
    if (bytes.empty()) return Fail(error, "not a zip archive: no bytes");
    ZipError openError;
    // The 0 tells libzip not to free the buffer. It reads straight from the caller's bytes, which
    // must stay unchanged until the archive is closed on return.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, openError.get());
    if (!source) return Fail(error, "zip: " + openError.text());
    Archive archive(zip_open_from_source(source, ZIP_RDONLY, openError.get()));
    if (!archive) {
        // Opening takes over the source only on success; after a failure it still belongs to this
        // function and would leak without this call.
        zip_source_free(source);
        return Fail(error, "zip: " + openError.text());
    }

    // 2. Check the entry count and every declared size before inflating anything.
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // Handled before the cast below, where -1 would turn into a huge unsigned count.
    if (count < 0) return Fail(error, "zip: cannot count the entries");
    if (static_cast<std::uint64_t>(count) > limits.maxEntries)
        return Fail(error, "zip archive has " + std::to_string(count) + " entries, more than " +
                               std::to_string(limits.maxEntries));
    std::vector<EntryInfo> infos(static_cast<size_t>(count));
    std::uint64_t total = 0;
    for (size_t i = 0; i < infos.size(); ++i) {
        if (!Stat(archive.get(), i, infos[i], error)) return std::nullopt;
        if (infos[i].size > limits.maxEntrySize)
            return Fail(error, "zip entry " + Quoted(infos[i].name) + " is " + std::to_string(infos[i].size) +
                                   " bytes, more than " + std::to_string(limits.maxEntrySize));
        total += infos[i].size;  // each term is capped, so the sum cannot wrap
        // Reaching a limit exactly is allowed. With the default limits, four entries of 32 MiB
        // make 128 MiB and pass, while a fifth of one byte fails.
        if (total > limits.maxTotalSize)
            return Fail(error, "zip archive holds more than " + std::to_string(limits.maxTotalSize) + " bytes");
    }

    // 3. Inflate each entry within its declared size; note repeated names.
    ZipContents contents;
    contents.entries.resize(infos.size());
    // The keys are views into the names stored in `contents.entries`. That vector got its full
    // size above and must not grow during the loop, or the views would dangle.
    std::unordered_map<std::string_view, int> seen;
    for (size_t i = 0; i < infos.size(); ++i) {
        ZipEntry& entry = contents.entries[i];
        if (!Inflate(archive.get(), i, infos[i], entry.bytes, error)) return std::nullopt;
        // The name is moved only after Inflate, which quotes it in its error texts.
        entry.name = std::move(infos[i].name);
        // Testing for exactly 2 lists a repeated name once: the names a, b, a, a give a single
        // "a", added at the third entry.
        if (++seen[entry.name] == 2) contents.duplicateNames.push_back(entry.name);
    }
    return contents;
}

std::optional<std::string> ReadZipFileEntry(const std::filesystem::path& archivePath, std::string_view name,
                                            std::uint64_t maxSize, std::string* error) {
    const std::string entryName(name);
    // The lookup below takes a C string, which ends at the first NUL, so a name such as "a", NUL,
    // "b" would otherwise find the entry "a".
    if (entryName.find('\0') != std::string::npos)
        return Fail(error, "zip entry name holds a NUL character");
    int code = 0;
    Archive archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &code));
    // `zip_open` reports failure as a bare code, so a temporary ZipError turns it into text.
    if (!archive) return Fail(error, archivePath.string() + ": " + ZipError(code).text());
    zip_int64_t index = zip_name_locate(archive.get(), entryName.c_str(), 0);
    if (index < 0)
        return Fail(error, archivePath.string() + " has no entry " + Quoted(entryName));
    EntryInfo info;
    if (!Stat(archive.get(), static_cast<zip_uint64_t>(index), info, error)) return std::nullopt;
    if (info.size > maxSize)
        return Fail(error, "zip entry " + Quoted(entryName) + " is " + std::to_string(info.size) +
                               " bytes, more than " + std::to_string(maxSize));
    std::string bytes;
    if (!Inflate(archive.get(), static_cast<zip_uint64_t>(index), info, bytes, error)) return std::nullopt;
    return bytes;
}

}  // namespace engine
