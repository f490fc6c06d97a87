#include "engine/io/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "engine/io/DataFolders.h"

namespace fs = std::filesystem;

namespace engine {

std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Read in chunks into a string of our own: a stream copy that runs out of memory stops where it is and still
    // reads as a success, handing over the start of the file as if it were the whole.
    std::string bytes;
    try {
        std::error_code ec;
        if (const auto length = fs::file_size(path, ec); !ec) bytes.reserve(static_cast<size_t>(length));
        char chunk[1 << 16];
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.append(chunk, static_cast<size_t>(in.gcount()));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::optional<std::string> ReadFileWithin(const fs::path& path, std::uint64_t most, std::string* error) {
    const auto length = FileLength(path);
    if (!length) return std::nullopt;
    if (*length > most) {
        if (error)
            *error = path.string() + " has " + std::to_string(*length) + " bytes, more than the " +
                     std::to_string(most) + " allowed";
        return std::nullopt;
    }
    return ReadFile(path);
}

bool WriteFileAtomically(const fs::path& path, std::string_view bytes, std::string* error) {
    fs::path temp = path;
    temp += kAtomicWriteSuffix;
    // A failed write leaves no temporary file behind.
    // A lack of storage reads as such (kOutOfStorage leads the text), so that the player is told the device is full.
    auto fail = [error, &temp](const std::string& what, int number) {
        if (error) {
            *error = what + ": " + std::strerror(number);
            if (IsOutOfStorage(number)) *error = std::string(kOutOfStorage) + " " + *error;
        }
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    };
    // A link at the temporary name (or on its way) is replaced, never written through; the rename then puts the
    // file in place of whatever is at `path`, a link included.
    std::string why;
    int fd = DataFolders::OpenForWriting(temp, false, &why);
    if (fd < 0) {
        if (error) *error = why;
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            const int number = errno;
            ::close(fd);
            return fail("write " + temp.string(), number);
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    if (::fsync(fd) != 0) {
        const int number = errno;
        ::close(fd);
        return fail("fsync " + temp.string(), number);
    }
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail("rename " + temp.string(), errno);
    // Make the rename itself durable.
    fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

std::optional<std::uint64_t> FileLength(const fs::path& path) {
    auto status = DataFolders::Status(path);
    if (!status || !S_ISREG(status->st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(status->st_size);
}

std::string ToHex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return text;
}

bool IsOutOfStorage(int errorNumber) {
    return errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EFBIG || errorNumber == ENOMEM;
}

std::string WriteErrorText(const fs::path& path, int errorNumber) {
    std::string text = "Cannot write " + path.string() + ": " + std::strerror(errorNumber);
    return IsOutOfStorage(errorNumber) ? std::string(kOutOfStorage) + " " + text : text;
}

}  // namespace engine
