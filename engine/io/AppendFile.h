#pragma once
// A file opened for appending only (created with its folders when missing), written with large unbuffered writes;
// the caller keeps its own buffer. Closed with the object.
// One thread at a time uses an object (the logger's writer thread).
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile() { Close(); }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens `path` positioned at its end; false with the reason when it cannot be opened.
    bool Open(const std::filesystem::path& path, std::string* error = nullptr);
    bool isOpen() const { return fd_ >= 0; }
    // Whether the file held no bytes when it was opened.
    bool wasEmpty() const { return wasEmpty_; }
    // Writes all of `bytes` to the system; false with the reason on failure.
    bool Write(std::string_view bytes, std::string* error = nullptr);
    void Close();

private:
    int fd_ = -1;
    bool wasEmpty_ = false;
};

}  // namespace engine
