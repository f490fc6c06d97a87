#pragma once
// Receivers of a web request's body: in memory (text and bytes), into a file (a new file, or the continuation of a
// partial one), or decoded into a texture. The player's network thread calls them, in this order: ReceiveResponse
// once the final response's head is in, ReceiveData per piece of body, then Complete (the body is whole) or Abort
// (the request ended otherwise: what arrived is kept). A receiver may finish in the background after Complete or
// Abort: the request is done once Pending is false, and fails when `error` is set by then.
// Threads: made and set up on the main thread, then used by the network thread alone until the request is done;
// after that the main thread may read it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/HttpHeaders.h"

namespace engine {

class FileSink;
class FileWriters;
class Texture2D;

class DownloadHandler {
public:
    virtual ~DownloadHandler() = default;

    // False ends the request as a data-processing error, with `error` saying why.
    virtual bool ReceiveResponse(long status, const HttpHeaders& headers);
    virtual bool ReceiveData(const char* data, size_t size) = 0;
    virtual bool Complete() { return true; }
    virtual void Abort() {}
    // True while the receiver still finishes in the background.
    virtual bool Pending() { return false; }
    // True while it takes no more data for now (the request holds the transfer until then).
    virtual bool Busy() const { return false; }
    // Set by the network thread before the first call: a receiver that finishes in the background calls it (from
    // any thread, before Pending can read false) so that the request is seen done at once, not at the next poll.
    std::function<void()> wake;

    // The bytes kept in memory (none for a file receiver).
    virtual std::string_view data() const { return {}; }
    std::string text() const { return std::string(data()); }

    std::string error;
    // The answer was refused for its size (a body or an image larger than allowed): the same answer would be refused
    // again, so a retry is no use.
    bool tooLarge = false;
};

// Keeps the body in memory, whatever the status (the text of an error answer is often what a caller reports). The
// body is bounded before it is taken: by `maxLength` when the caller lists its size, else by the setting
// NetworkSettings::maxBodyBytes as it stands when the receiver is made, and never longer than the answer announces.
// A body that would pass its bound ends the request at that moment, as an error; an announcement beyond the bound
// ends it at its first byte.
class DownloadHandlerBuffer : public DownloadHandler {
public:
    DownloadHandlerBuffer();
    bool ReceiveResponse(long status, const HttpHeaders& headers) override;
    bool ReceiveData(const char* data, size_t size) override;
    std::string_view data() const override { return bytes_; }
    // The bytes kept, moved out (none are left); main thread, once the request is done.
    std::string TakeData() { return std::move(bytes_); }

    // The listed size of the body, when the caller knows it; set before the request is sent.
    std::optional<uint64_t> maxLength;

protected:
    std::string bytes_;

private:
    uint64_t setting_;                    // the setting's bound, read when made
    std::optional<uint64_t> announced_;  // the answer's "Content-Length"
};

// Decodes a PNG or JPEG body into a texture once it is whole; a body that does not decode is a data-processing error,
// and so is an image beyond the largest texture (Texture2D::kMaxImageSide; refused from its header, before decoding,
// as `tooLarge`).
class DownloadHandlerTexture : public DownloadHandlerBuffer {
public:
    explicit DownloadHandlerTexture(bool readable = true) : readable_(readable) {}
    bool Complete() override;
    std::shared_ptr<Texture2D> texture;

private:
    bool readable_;
};

// Writes a successful (2xx) body to a file, creating its folder, on one of the player's background writers
// (FileSink), so that no thread of the transfer waits on the disk. The file is not touched before the answer is
// known, and never by an answer of another status. With `continueFrom`, the file is continued: a 206 answer is
// taken when its "Content-Range" starts there (any other start is refused), and the file keeps its first
// `continueFrom` bytes before it; a 200 answer replaces the file. Whatever arrived before the transfer ended,
// however it ended, is written. Made on the main thread of a running player.
class DownloadHandlerFile : public DownloadHandler {
public:
    explicit DownloadHandlerFile(std::filesystem::path path, std::optional<uint64_t> continueFrom = std::nullopt);
    ~DownloadHandlerFile() override;
    DownloadHandlerFile(const DownloadHandlerFile&) = delete;
    DownloadHandlerFile& operator=(const DownloadHandlerFile&) = delete;

    bool ReceiveResponse(long status, const HttpHeaders& headers) override;
    bool ReceiveData(const char* data, size_t size) override;
    bool Complete() override;
    void Abort() override;
    bool Pending() override;
    bool Busy() const override;

    const std::filesystem::path& path() const { return path_; }
    // Most bytes the file may hold (a listed size); a longer body ends the request as an error, the file never
    // longer than this. Unset: NetworkSettings::maxFileBodyBytes as it was when the receiver was made.
    std::optional<uint64_t> maxLength;
    // Whether the body was appended to the bytes already there (false once known to replace the file).
    bool appended() const { return appended_; }
    // Also compute the MD5 of the whole file while it is written (a continued file's kept bytes are read back once,
    // off the calling threads).
    bool computeMd5 = false;
    // That MD5 in lower-case hex, once the whole body was received and written; nothing otherwise or when not asked.
    const std::optional<std::string>& md5() const { return md5_; }

private:
    void Open(std::optional<uint64_t> keep);
    std::filesystem::path path_;
    std::optional<uint64_t> continueFrom_;
    std::shared_ptr<FileWriters> writers_;
    bool appended_ = false;
    bool discard_ = false;
    bool whole_ = false;  // Complete was called: the file is the whole body
    std::unique_ptr<FileSink> sink_;
    std::optional<std::string> md5_;
    uint64_t length_ = 0;  // bytes the file holds once everything queued is written
    uint64_t settingLimit_;  // the bound without a maxLength
};

}  // namespace engine
