/*
 * Reads a bundle's bytes from a file or from memory and turns its header and table into a checked
 * BundleTable. ReadBundleTable runs a TableReader over a BundleSource; positions passed to a
 * source count from the bundle's start, and the file source adds the bundle's place in the file.
 * File sources share one process-wide count of files kept open, and a source that gets no slot
 * closes its file and opens it again for each read. Failures come back as false or an empty
 * result, with the reason in `error`.
 */
#include "engine/bundle/BundleFormat.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "engine/Failure.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

using namespace bundle_format;

// Little-endian: the last byte is taken first and ends up highest, so the bytes 34 12 (hex) give
// 0x1234. The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
// others. `count` may be at most 8.
std::uint64_t Le(const char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

// a + b <= limit, without overflow.
bool FitsWithin(std::uint64_t a, std::uint64_t b, std::uint64_t limit) { return a <= limit && b <= limit - a; }

// Files that loaded bundles keep open, in the whole process, and how many they may keep: a quarter of the process's
// limit of open files, so that bundles never starve the network and the logs of descriptors.
std::atomic<std::size_t> keptOpen{0};

// Uses the soft limit: 1024 allowed files give 256 for bundles. With no limit, or one that cannot
// be read, 4096 stands in.
std::size_t DefaultKeptOpenLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
    return static_cast<std::size_t>(limit.rlim_cur / 4);
}

std::atomic<std::size_t>& KeptOpenLimitSetting() {
    // Worked out once, at first use; a later change of the process's limit is not noticed.
    static std::atomic<std::size_t> limit{DefaultKeptOpenLimit()};
    return limit;
}

// A bundle inside a file. It starts with the file open; KeepOpen either claims one of the shared
// slots or closes the file, after which reads open the path again and check that it is still the
// same file. The const reads use positioned system calls and leave fd_ as it is, so they share no
// file position.
class FileSource final : public BundleSource {
public:
    ~FileSource() override {
        Close();
        // Only a source that took a slot gives one back, otherwise the count would fall below the
        // files really kept.
        if (kept_) keptOpen.fetch_sub(1, std::memory_order_relaxed);
    }

    static std::unique_ptr<FileSource> Open(const fs::path& path, std::uint64_t offset, std::string* error) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            Fail(error, "cannot open " + path.string() + ": " + std::strerror(errno));
            return nullptr;
        }
        // From here the source owns the descriptor, so the early returns below close it through
        // the destructor.
        auto source = std::unique_ptr<FileSource>(new FileSource(path, offset, fd));
        struct stat st {};
        // Opening a directory for reading succeeds on POSIX systems, so the kind is checked here;
        // st_size is a byte count to rely on only for a regular file.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            Fail(error, path.string() + " is not a readable file");
            return nullptr;
        }
        // Kept as the file's identity, which SameFile compares when the path is opened again.
        source->stat_ = st;
        source->device = static_cast<std::uint64_t>(st.st_dev);
        source->inode = static_cast<std::uint64_t>(st.st_ino);
        const auto size = static_cast<std::uint64_t>(st.st_size);
        // An offset equal to the size passes and leaves 0 bytes available; the header check
        // refuses that later. It also keeps the subtraction below from wrapping.
        if (offset > size) {
            Fail(error, path.string() + " has " + std::to_string(size) + " bytes, fewer than the offset " +
                            std::to_string(offset));
            return nullptr;
        }
        source->available_ = size - offset;
        return source;
    }

    std::uint64_t available() const override { return available_; }

    bool Read(std::uint64_t at, std::uint64_t size, std::string& out, std::string* error) const override {
        // Once this holds, offset_ + at cannot overflow, because it is at most the file's size.
        if (!FitsWithin(at, size, available_)) return Fail(error, "read past the end of " + path_.string());
        const int fd = OpenForRead(error);
        if (fd < 0) return false;
        bool ok = ReadAll(fd, offset_ + at, size, out, error);
        // Closes a descriptor opened for this read only; the one in fd_ stays open for the next.
        if (fd != fd_) ::close(fd);
        return ok;
    }

    // Reads one contiguous range straight into the callers' buffers, without a copy in between.
    // When it fails part of the way, some of the parts may already be filled.
    bool ReadParts(std::uint64_t at, std::span<const Part> parts, std::string* error) const override {
        std::vector<iovec> pieces;
        pieces.reserve(parts.size());
        std::uint64_t size = 0;
        for (const Part& part : parts) {
            // An empty piece left at the end would make preadv return 0, which ReadAllInto takes
            // for the end of the file.
            if (part.size == 0) continue;
            pieces.push_back({part.data, part.size});
            size += part.size;
        }
        if (!FitsWithin(at, size, available_)) return Fail(error, "read past the end of " + path_.string());
        const int fd = OpenForRead(error);
        if (fd < 0) return false;
        bool ok = ReadAllInto(fd, offset_ + at, pieces, error);
        if (fd != fd_) ::close(fd);
        return ok;
    }

    void Close() override {
        if (fd_ >= 0) ::close(fd_);
        // Makes a second Close harmless and sends later reads through reopening the path.
        fd_ = -1;
    }

    // Claims a slot by compare and exchange, so that threads racing for the last one cannot both
    // get it. With a limit of 256 and a count of 255, one thread moves it to 256; the other's
    // exchange fails, reloads `count` as 256 and takes the branch that closes. Relaxed order is
    // enough, as the counter guards no other data.
    bool KeepOpen() override {
        if (kept_) return true;
        if (fd_ < 0) return false;
        const std::size_t limit = KeptOpenLimitSetting().load(std::memory_order_relaxed);
        std::size_t count = keptOpen.load(std::memory_order_relaxed);
        do {
            if (count >= limit) {
                Close();
                return false;
            }
        } while (!keptOpen.compare_exchange_weak(count, count + 1, std::memory_order_relaxed));
        kept_ = true;
        return true;
    }

private:
    FileSource(fs::path path, std::uint64_t offset, int fd) : path_(std::move(path)), offset_(offset), fd_(fd) {}

    // A file replaced by renaming another over it shows a different inode, and one rewritten in
    // place normally a different size or modification time. Without this check, payload offsets
    // from the old table could be applied to new contents.
    bool SameFile(const struct stat& st) const {
        return st.st_dev == stat_.st_dev && st.st_ino == stat_.st_ino && st.st_size == stat_.st_size &&
               st.st_mtim.tv_sec == stat_.st_mtim.tv_sec && st.st_mtim.tv_nsec == stat_.st_mtim.tv_nsec;
    }

    // The file kept open, or the file under the path opened again when it is still the one first opened; -1 when
    // there is none such. A descriptor other than fd_ is the caller's to close.
    int OpenForRead(std::string* error) const {
        if (fd_ >= 0) return fd_;
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            Fail(error, "cannot open " + path_.string() + ": " + std::strerror(errno));
            return -1;
        }
        struct stat st {};
        // Looks at the opened descriptor, not the path, so the file checked is the very file that
        // will be read.
        if (::fstat(fd, &st) != 0 || !SameFile(st)) {
            ::close(fd);
            Fail(error, path_.string() + " changed since its bundle was loaded");
            return -1;
        }
        return fd;
    }

    // Fills the pieces in order from `position` on, as many system calls as the file's answers take.
    bool ReadAllInto(int fd, std::uint64_t position, std::vector<iovec>& pieces, std::string* error) const {
        std::size_t next = 0;
        while (next < pieces.size()) {
            // preadv refuses more than IOV_MAX pieces in one call; the rest go in later rounds.
            const int count = static_cast<int>(std::min<std::size_t>(pieces.size() - next, IOV_MAX));
            ssize_t got = ::preadv(fd, pieces.data() + next, count, static_cast<off_t>(position));
            if (got < 0 && errno == EINTR) continue;
            // A result of 0 means the file ends before the pieces are full, as after it was cut
            // short. Going on would loop forever.
            if (got <= 0)
                return Fail(error, "cannot read " + path_.string() + (got < 0 ? std::string(": ") + std::strerror(errno)
                                                                          : std::string(": the file is shorter")));
            position += static_cast<std::uint64_t>(got);
            // Steps over what was filled, since a read may stop anywhere. With pieces of 100 and
            // 50 bytes and 120 read, the first is used up, leaving 20; the second then starts 20
            // bytes further on with 30 to go, and `next` stays on it for the next call.
            for (auto left = static_cast<std::size_t>(got); left > 0;) {
                iovec& piece = pieces[next];
                if (left < piece.iov_len) {
                    piece.iov_base = static_cast<char*>(piece.iov_base) + left;
                    piece.iov_len -= left;
                    break;
                }
                left -= piece.iov_len;
                ++next;
            }
        }
        return true;
    }

    bool ReadAll(int fd, std::uint64_t position, std::uint64_t size, std::string& out, std::string* error) const {
        out.resize(static_cast<size_t>(size));
        // A read of nothing succeeds here, because preadv would answer 0 and be taken for a file
        // that is too short.
        if (out.empty()) return true;
        std::vector<iovec> whole{{out.data(), out.size()}};
        if (ReadAllInto(fd, position, whole, error)) return true;
        // A failed read leaves no partly filled bytes with the caller.
        out.clear();
        return false;
    }

    fs::path path_;
    std::uint64_t offset_;
    int fd_;
    bool kept_ = false;  // counted in keptOpen
    struct stat stat_ {};
    std::uint64_t available_ = 0;
};

// A bundle held in memory. It shares ownership of the bytes, so they live at least as long as the
// source.
class MemorySource final : public BundleSource {
public:
    explicit MemorySource(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}

    std::uint64_t available() const override { return bytes_ ? bytes_->size() : 0; }

    bool Read(std::uint64_t at, std::uint64_t size, std::string& out, std::string* error) const override {
        if (!FitsWithin(at, size, available())) return Fail(error, "read past the end of the bundle's bytes");
        out.assign(bytes_->data() + at, static_cast<size_t>(size));
        return true;
    }

private:
    std::shared_ptr<const std::string> bytes_;
};

bool ValidName(std::string_view name) { return !name.empty() && name.find('\0') == std::string_view::npos; }

// Steps of reading the table:
// 1. the header: magic, version, and the lengths bounded by the bytes there are;
// 2. the records in order, each bounded by what is left of the table, its payload by the bundle's length;
// 3. the sub-object lists, once every entry's kind is known.
class TableReader {
public:
    // Keeps a reference to the source and the pointer to the error text, so both must outlive the
    // reader. A reader serves for one Read, which moves the table out.
    TableReader(const BundleSource& source, std::string* error) : source_(source), error_(error) {}

    std::optional<BundleTable> Read() {
        std::uint32_t count = 0;
        std::uint64_t tableLength = 0;
        std::string first;
        if (!ReadHeader(first, count, tableLength)) return std::nullopt;
        // Most often the first read already holds the table, and it is copied from there; a longer
        // one is read again in full from its start, not pieced together.
        if (kHeaderSize + tableLength <= first.size()) {
            const char* table = first.data() + kHeaderSize;
            table_.text.assign(table, table + tableLength);
        } else {
            std::string text;
            if (!source_.Read(kHeaderSize, tableLength, text, error_)) return std::nullopt;
            table_.text.assign(text.begin(), text.end());
        }
        table_.entries.reserve(count);
        std::uint64_t at = 0;
        for (std::uint32_t i = 0; i < count; ++i)
            if (!ReadRecord(i, count, tableLength, at)) return std::nullopt;
        // The records must fill the table exactly; leftover bytes mean that the count and the
        // length disagree.
        if (at != tableLength) return Refuse("the table has " + std::to_string(tableLength - at) +
                                             " bytes after its last record");
        if (!CheckSubObjects()) return std::nullopt;
        // The move is spelt out because table_ is a member, which a plain return would copy.
        return std::move(table_);
    }

private:
    // Reads the header and what follows it up to kFirstRead bytes, which holds the whole table of most bundles, so
    // that one read gives both.
    bool ReadHeader(std::string& header, std::uint32_t& count, std::uint64_t& tableLength) {
        constexpr std::uint64_t kFirstRead = 2048;
        const std::uint64_t available = source_.available();
        // Every fixed field below is read without a further check, so the whole header must be
        // there first.
        if (available < kHeaderSize) return Fail(error_, "no bundle header: only " + std::to_string(available) + " bytes");
        if (!source_.Read(0, std::min(available, kFirstRead), header, error_)) return false;
        if (std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) return Fail(error_, "no bundle header here");
        table_.version = static_cast<std::uint32_t>(Le(header.data() + 8, 4));
        if (table_.version != kVersion)
            return Fail(error_, "bundle format version " + std::to_string(table_.version) + " is not supported");
        count = static_cast<std::uint32_t>(Le(header.data() + 12, 4));
        table_.totalLength = Le(header.data() + 16, 8);
        tableLength = Le(header.data() + 24, 8);
        if (tableLength > kMaxTableLength) return Fail(error_, "the bundle's table is too long");
        // After this, kHeaderSize + tableLength cannot overflow, which Read and ReadRecord rely
        // on.
        if (!FitsWithin(kHeaderSize, tableLength, table_.totalLength))
            return Fail(error_, "the bundle's table runs past the bundle's length");
        if (table_.totalLength > available)
            return Fail(error_, "the bundle's length " + std::to_string(table_.totalLength) + " runs past the " +
                                    std::to_string(available) + " bytes there are");
        // Dividing avoids the overflow that count * kRecordSize could have. It also bounds the
        // reserve in Read by the table's real length, so a huge count in a small bundle allocates
        // nothing.
        if (count > tableLength / kRecordSize) return Fail(error_, "more entries than the table can hold");
        return true;
    }

    // Checks one record and appends its entry, moving `at` past it. The fixed part holds type,
    // flags, three 4-byte lengths and the payload's place and size; the path, the short name and
    // the 4-byte sub-object indices follow it. `at` never exceeds tableLength, so the subtractions
    // from it cannot wrap.
    bool ReadRecord(std::uint32_t index, std::uint32_t count, std::uint64_t tableLength, std::uint64_t& at) {
        auto refuse = [&](const std::string& what) {
            return Fail(error_, "entry " + std::to_string(index) + ": " + what);
        };
        if (tableLength - at < kRecordSize) return refuse("the record is cut off");
        const char* record = table_.text.data() + at;
        BundleEntry entry;
        const auto type = static_cast<std::uint8_t>(record[0]);
        const auto flags = static_cast<std::uint8_t>(record[1]);
        if (type < 1 || type > 4) return refuse("unknown type " + std::to_string(type));
        // Unknown flag bits and nonzero reserved bytes are refused, not ignored.
        if ((flags & ~kSubObjectFlag) != 0 || Le(record + 2, 2) != 0) return refuse("unknown flags");
        entry.type = static_cast<BundleEntryType>(type);
        entry.isSubObject = (flags & kSubObjectFlag) != 0;
        const std::uint64_t pathLength = Le(record + 4, 4);
        const std::uint64_t shortLength = Le(record + 8, 4);
        const std::uint64_t subCount = Le(record + 12, 4);
        entry.payloadOffset = Le(record + 16, 8);
        entry.payloadSize = Le(record + 24, 8);
        at += kRecordSize;
        // A path of 10 bytes, a short name of 4 and two sub-objects take 10 + 4 + 2 * 4 = 22
        // bytes. Adding in 64 bits keeps large lengths from wrapping to a small sum that would
        // pass the next check.
        const std::uint64_t variable = pathLength + shortLength + subCount * 4;  // each term below 2^34
        if (variable > tableLength - at) return refuse("names or sub-objects run past the table");
        if (subCount > count) return refuse("more sub-objects than entries");
        entry.pathAt = static_cast<std::uint32_t>(at);
        entry.pathLength = static_cast<std::uint32_t>(pathLength);
        entry.shortNameAt = static_cast<std::uint32_t>(at + pathLength);
        entry.shortNameLength = static_cast<std::uint32_t>(shortLength);
        // Must follow the length check above, since both names are read out of the table's text.
        if (!ValidName(table_.Path(entry)) || !ValidName(table_.ShortName(entry)))
            return refuse("an empty name or one with a NUL byte");
        // Payloads may begin only after the table, so none can overlap the header or the records.
        const std::uint64_t dataStart = kHeaderSize + tableLength;
        if (entry.payloadOffset < dataStart || entry.payloadSize > kMaxPayloadSize ||
            !FitsWithin(entry.payloadOffset, entry.payloadSize, table_.totalLength))
            return refuse("the payload lies outside the bundle's payloads");
        const char* subs = record + kRecordSize + pathLength + shortLength;
        // The lists of all entries lie one after another in table_.subObjects, and an entry keeps
        // only its start and count. If the first entry lists two, the second entry's list starts
        // at 2.
        entry.firstSubObject = static_cast<std::uint32_t>(table_.subObjects.size());
        entry.subObjectCount = static_cast<std::uint32_t>(subCount);
        for (std::uint64_t s = 0; s < subCount; ++s) {
            const auto sub = static_cast<std::uint32_t>(Le(subs + 4 * s, 4));
            // The index may point to a record not read yet, so only its range is checked here;
            // CheckSubObjects looks at its kind.
            if (sub >= count || sub == index) return refuse("a sub-object index out of range");
            table_.subObjects.push_back(sub);
        }
        at += variable;
        table_.entries.push_back(entry);
        return true;
    }

    // Runs after the last record, as a list may name later entries. An owner may not itself be a
    // sub-object and everything it lists must be one, so ownership is one level deep and cannot
    // form a cycle.
    bool CheckSubObjects() {
        for (std::size_t i = 0; i < table_.entries.size(); ++i) {
            const BundleEntry& entry = table_.entries[i];
            if (entry.subObjectCount == 0) {
                if (entry.isSubObject && entry.type == BundleEntryType::Scene)
                    return Fail(error_, "entry " + std::to_string(i) + ": a scene cannot be a sub-object");
                continue;
            }
            if (entry.isSubObject || entry.type == BundleEntryType::Scene)
                return Fail(error_, "entry " + std::to_string(i) + ": only an asset may own sub-objects");
            for (std::uint32_t s = 0; s < entry.subObjectCount; ++s) {
                const BundleEntry& sub = table_.entries[table_.subObjects[entry.firstSubObject + s]];
                if (!sub.isSubObject || sub.type == BundleEntryType::Scene)
                    return Fail(error_, "entry " + std::to_string(i) + ": lists an entry that is no sub-object");
            }
        }
        return true;
    }

    std::optional<BundleTable> Refuse(const std::string& what) {
        Fail(error_, what);
        return std::nullopt;
    }

    const BundleSource& source_;
    std::string* error_;
    BundleTable table_;
};

}  // namespace

// The folder part goes first, so a dot in a folder name does not count. Only the last extension is
// dropped: "ui/menu.panel.prefab" gives "menu.panel". A leading dot is part of the name, so
// ".hidden" stays whole, and a path ending in a slash gives an empty name.
std::string_view BundleShortName(std::string_view path) {
    const auto slash = path.rfind('/');
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = file.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot);
}

// The general way for sources without scattered reads: one Read of the whole range into a
// temporary string, then a copy to each part in order. The parts are touched only once that read
// has succeeded.
bool BundleSource::ReadParts(std::uint64_t at, std::span<const Part> parts, std::string* error) const {
    std::uint64_t size = 0;
    for (const Part& part : parts) size += part.size;
    std::string bytes;
    if (!Read(at, size, bytes, error)) return false;
    std::size_t from = 0;
    for (const Part& part : parts) {
        // Empty parts are skipped because their data pointer may be null, which memcpy does not
        // allow even for 0 bytes.
        if (part.size > 0) std::memcpy(part.data, bytes.data() + from, part.size);
        from += part.size;
    }
    return true;
}

std::unique_ptr<BundleSource> BundleSource::OpenFile(const fs::path& path, std::uint64_t offset, std::string* error) {
    return FileSource::Open(path, offset, error);
}

std::size_t BundleSource::KeptOpenLimit() { return KeptOpenLimitSetting().load(std::memory_order_relaxed); }

// A lower limit closes nothing that is already kept; it counts from the next KeepOpen on.
void BundleSource::SetKeptOpenLimit(std::size_t files) { KeptOpenLimitSetting().store(files, std::memory_order_relaxed); }

std::size_t BundleSource::KeptOpenCount() { return keptOpen.load(std::memory_order_relaxed); }

std::unique_ptr<BundleSource> BundleSource::FromMemory(std::shared_ptr<const std::string> bytes) {
    return std::make_unique<MemorySource>(std::move(bytes));
}

std::optional<BundleTable> ReadBundleTable(const BundleSource& source, std::string* error) {
    return TableReader(source, error).Read();
}

}  // namespace engine
