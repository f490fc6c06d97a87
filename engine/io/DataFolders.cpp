#include "engine/io/DataFolders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

namespace fs = std::filesystem;

namespace engine {
namespace {

std::mutex& FoldersMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<fs::path>& Folders() {  // guarded by FoldersMutex
    static std::vector<fs::path> folders;
    return folders;
}

// An absolute path without "." or ".." parts and without a trailing separator.
fs::path Normal(const fs::path& path) {
    fs::path full = path;
    if (!full.is_absolute()) {
        std::error_code ec;
        full = fs::absolute(path, ec);
        if (ec) full = path;
    }
    full = full.lexically_normal();
    if (!full.has_filename() && full.has_parent_path() && full != full.root_path()) full = full.parent_path();
    return full;
}

// Where a path lies: the folder it is taken below (trusted as it is) and its parts below that folder.
struct Place {
    fs::path root;
    std::vector<std::string> parts;  // never empty; the last one is the path's own name
};

// Whether `text` is an absolute path already in its normal form (no "." or ".." parts, no doubled or trailing
// separator), as the paths made by the player's path functions are: it needs no parsing then.
bool IsPlain(std::string_view text) {
    if (text.size() < 2 || text.front() != '/' || text.back() == '/') return false;
    if (text.find("//") != std::string_view::npos || text.find("/./") != std::string_view::npos ||
        text.find("/../") != std::string_view::npos)
        return false;
    return !text.ends_with("/.") && !text.ends_with("/..");
}

// The length of the data folder that holds the normal path `full` (the longest one), or of its own folder when
// none does. Compared as text: this runs for every file that is measured.
size_t RootLength(std::string_view full) {
    size_t best = 0;
    {
        std::lock_guard lock(FoldersMutex());
        for (const fs::path& folder : Folders()) {
            std::string_view text = folder.native();
            const bool below = text == "/" ? full.size() > 1
                                           : full.size() > text.size() + 1 && full.starts_with(text) &&
                                                 full[text.size()] == '/';
            if (below && text.size() > best) best = text.size();
        }
    }
    if (best > 0) return best;
    const size_t slash = full.rfind('/');
    return slash == 0 ? 1 : slash;
}

fs::path RootOf(const fs::path& full) {
    return fs::path(full.native().substr(0, RootLength(full.native())));
}

std::optional<Place> Locate(const fs::path& path) {
    if (path.empty()) return std::nullopt;
    const fs::path full = IsPlain(path.native()) ? path : Normal(path);
    if (!full.has_filename()) return std::nullopt;  // the file-system root names no file
    Place place{RootOf(full), {}};
    for (const fs::path& part : full.lexically_relative(place.root)) place.parts.push_back(part.string());
    if (place.parts.empty()) return std::nullopt;
    return place;
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool IsLinkAt(int folder, const std::string& name) {
    struct stat info {};
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// Makes the folder `name` inside `folder`; a link in its place is removed first.
bool MakeFolderAt(int folder, const std::string& name) {
    if (IsLinkAt(folder, name) && ::unlinkat(folder, name.c_str(), 0) != 0) return false;
    return ::mkdirat(folder, name.c_str(), 0755) == 0 || errno == EEXIST;
}

int OpenFolderAt(int folder, const std::string& name) {
    return ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens the root, then each of the first `count` parts as a folder without following a link. With `create`, a
// missing folder is made and a link in a folder's place is replaced by one. -1 (errno set) when it cannot.
Fd OpenFolders(const Place& place, size_t count, bool create) {
    Fd folder(::open(place.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 && errno == ENOENT && create) {
        std::error_code ec;
        fs::create_directories(place.root, ec);
        folder = Fd(::open(place.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    for (size_t i = 0; i < count && folder.get() >= 0; ++i) {
        Fd next(OpenFolderAt(folder.get(), place.parts[i]));
        if (next.get() < 0 && create && MakeFolderAt(folder.get(), place.parts[i]))
            next = Fd(OpenFolderAt(folder.get(), place.parts[i]));
        folder = std::move(next);
    }
    return folder;
}

std::string CannotOpen(const fs::path& path, const char* reason) {
    return "Cannot open " + path.string() + ": " + reason;
}

// The normal form of `path` as text, and the length of the folder it is taken below.
std::pair<std::string, size_t> Split(const fs::path& path) {
    std::string full = IsPlain(path.native()) ? path.native() : Normal(path).native();
    const size_t rootLength = RootLength(full);
    return {std::move(full), rootLength};
}

// Whether every folder on the way from the root to the last part of `full` is a real folder, each looked at by
// itself (the path cut after it), so that a link on the way is seen instead of followed.
bool FoldersAreReal(std::string& full, size_t rootLength) {
    for (size_t end = full.find('/', rootLength + 1); end != std::string::npos; end = full.find('/', end + 1)) {
        full[end] = '\0';
        struct stat info {};
        const bool real = ::lstat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        full[end] = '/';
        if (!real) return false;
    }
    return true;
}

// Opens a regular file whose folders are all in place, without following a link at its name; -1 for anything
// else, which the walk below then makes right (or explains).
int OpenInPlace(const fs::path& path, int flags) {
    auto [full, rootLength] = Split(path);
    if (rootLength >= full.size() || !FoldersAreReal(full, rootLength)) return -1;
    Fd file(::open(full.c_str(), flags, 0644));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return file.release();
}

}  // namespace

void DataFolders::Set(std::vector<fs::path> folders) {
    for (fs::path& folder : folders) folder = Normal(folder);
    std::erase_if(folders, [](const fs::path& folder) { return folder.empty(); });
    std::lock_guard lock(FoldersMutex());
    Folders() = std::move(folders);
}

int DataFolders::OpenForWriting(const fs::path& path, bool keep, std::string* error) {
    // Without blocking: a pipe planted at the name would otherwise hold the opening thread for ever (the flag does
    // nothing to a regular file's reads and writes).
    const int flags = (keep ? O_RDWR : O_WRONLY | O_TRUNC) | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (int fd = OpenInPlace(path, flags); fd >= 0) return fd;
    // A folder is missing, or a link stands in the way: the walk makes the folders and replaces the links.
    auto place = Locate(path);
    if (!place) {
        if (error) *error = CannotOpen(path, "it names no file");
        return -1;
    }
    const size_t last = place->parts.size() - 1;
    Fd folder = OpenFolders(*place, last, true);
    if (folder.get() < 0) {
        if (error) *error = CannotOpen(path, std::strerror(errno));
        return -1;
    }
    const std::string& name = place->parts[last];
    Fd file(::openat(folder.get(), name.c_str(), flags, 0644));
    if (file.get() < 0 && IsLinkAt(folder.get(), name) && ::unlinkat(folder.get(), name.c_str(), 0) == 0)
        file = Fd(::openat(folder.get(), name.c_str(), flags, 0644));
    if (file.get() < 0) {
        if (error) *error = CannotOpen(path, std::strerror(errno));
        return -1;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        if (error) *error = CannotOpen(path, "it is no regular file");
        return -1;
    }
    return file.release();
}

std::optional<struct stat> DataFolders::Status(const fs::path& path) {
    if (path.empty()) return std::nullopt;
    auto [full, rootLength] = Split(path);
    if (rootLength >= full.size() || !FoldersAreReal(full, rootLength)) return std::nullopt;
    struct stat info {};
    if (::lstat(full.c_str(), &info) != 0) return std::nullopt;
    return info;
}

bool DataFolders::Remove(const fs::path& path) {
    auto place = Locate(path);
    if (!place) return false;
    const size_t last = place->parts.size() - 1;
    Fd folder = OpenFolders(*place, last, false);
    // No folder on the way (or a link in a folder's place): nothing of the player's is there.
    if (folder.get() < 0) return errno == ENOENT || errno == ELOOP || errno == ENOTDIR;
    return ::unlinkat(folder.get(), place->parts[last].c_str(), 0) == 0 || errno == ENOENT;
}

bool DataFolders::MakeFolders(const fs::path& folder, std::string* error) {
    auto place = Locate(folder);
    if (!place) return false;
    if (OpenFolders(*place, place->parts.size(), true).get() >= 0) return true;
    if (error) *error = "Cannot make folder " + folder.string() + ": " + std::strerror(errno);
    return false;
}

}  // namespace engine
