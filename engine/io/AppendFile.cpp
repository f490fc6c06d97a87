/*
 * Appends bytes through a POSIX descriptor, where a negative fd_ means closed. Open comes before
 * Write, and Close can be repeated.
 */
#include "engine/io/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

bool AppendFile::Open(const std::filesystem::path& path, std::string* error) {
    Close();
    std::error_code ec;
    // An error here is not reported itself; the open below then gives the reason.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        if (error) *error = "open " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // A file whose status cannot be read counts as not empty.
    wasEmpty_ = ::fstat(fd_, &info) == 0 && info.st_size == 0;
    return true;
}

bool AppendFile::Write(std::string_view bytes, std::string* error) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    // One write may take only part of the bytes, so the loop continues after them; an interrupted
    // call is repeated.
    while (left > 0) {
        ssize_t written = fd_ >= 0 ? ::write(fd_, data, left) : -1;
        if (written < 0) {
            if (fd_ >= 0 && errno == EINTR) continue;
            if (error) *error = fd_ >= 0 ? std::strerror(errno) : "the file is not open";
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

void AppendFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace engine
