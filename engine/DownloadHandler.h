#pragma once
// Receivers of a web request's body: in memory (text and bytes), into a file (a new file, or the continuation of a
// partial one), or decoded into a texture. A web request calls them on the main thread, in this order:
// ReceiveResponse once the final response's head is in, ReceiveData per piece of body, then Complete (the body is
// whole) or Abort (the request ended otherwise).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/HttpHeaders.h"

namespace engine {

class Texture2D;

class DownloadHandler {
public:
    virtual ~DownloadHandler() = default;

    // False ends the request as a data-processing error, with `error` saying why.
    virtual bool ReceiveResponse(long status, const HttpHeaders& headers);
    virtual bool ReceiveData(const char* data, size_t size) = 0;
    virtual bool Complete() { return true; }
    virtual void Abort() {}

    // The bytes kept in memory (none for a file receiver).
    virtual std::string_view data() const { return {}; }
    std::string text() const { return std::string(data()); }

    std::string error;
};

// Keeps the body in memory, whatever the status (the text of an error answer is often what a caller reports).
class DownloadHandlerBuffer : public DownloadHandler {
public:
    bool ReceiveData(const char* data, size_t size) override;
    std::string_view data() const override { return bytes_; }

protected:
    std::string bytes_;
};

// Decodes a PNG or JPEG body into a texture once it is whole; a body that does not decode is a data-processing error.
class DownloadHandlerTexture : public DownloadHandlerBuffer {
public:
    explicit DownloadHandlerTexture(bool readable = true) : readable_(readable) {}
    bool Complete() override;
    std::shared_ptr<Texture2D> texture;

private:
    bool readable_;
};

// Writes a successful (2xx) body to a file, creating its folder. The file is not touched before the answer is known,
// and never by an answer of another status. With `append`, the file is continued: a 206 answer is appended when its
// "Content-Range" starts where the file ends (any other start is refused), and a 200 answer replaces the file.
class DownloadHandlerFile : public DownloadHandler {
public:
    explicit DownloadHandlerFile(std::filesystem::path path, bool append = false);
    ~DownloadHandlerFile() override;
    DownloadHandlerFile(const DownloadHandlerFile&) = delete;
    DownloadHandlerFile& operator=(const DownloadHandlerFile&) = delete;

    bool ReceiveResponse(long status, const HttpHeaders& headers) override;
    bool ReceiveData(const char* data, size_t size) override;
    bool Complete() override;
    void Abort() override;

    const std::filesystem::path& path() const { return path_; }
    // Most bytes the file may hold; a longer body is written up to it and then ends the request as an error.
    std::optional<uint64_t> maxLength;
    // Whether the body was appended to the bytes already there (false once known to replace the file).
    bool appended() const { return appended_; }
    // Also compute the MD5 of a file written from its first byte, as it is written (no second read of the file).
    bool computeMd5 = false;
    // That MD5 in lower-case hex, once the body is complete; nothing for an appended body or when not asked.
    const std::optional<std::string>& md5() const { return md5_; }

private:
    bool Open(bool keepBytes);
    void Close();
    struct Digest;
    std::unique_ptr<Digest> digest_;
    std::optional<std::string> md5_;
    std::filesystem::path path_;
    bool append_;
    bool appended_ = false;
    bool discard_ = false;
    int fd_ = -1;
    uint64_t length_ = 0;  // bytes in the file
};

}  // namespace engine
