#pragma once
// A file written off the main thread: the caller queues chunks, a background writer writes them in order (computing
// the MD5 on the way when asked), and the caller looks later whether the file is finished. A frame therefore never
// waits on the disk. Abandoning drops what is still queued and waits only for a chunk being written, so the file
// holds a prefix of what was queued as soon as Abandon returns.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class FileSink {
public:
    // Opens `path` (creating its folder): appending after its bytes, or created or emptied.
    FileSink(std::filesystem::path path, bool append, bool computeMd5);
    ~FileSink();  // abandons
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void Write(const char* data, size_t size);
    // No more chunks: the file is closed once they are written.
    void Finish();
    void Abandon();

    // Everything queued is written and the file closed (or writing failed).
    bool finished() const;
    size_t queuedBytes() const;
    // Why writing failed; empty when it did not.
    std::string error() const;
    // The MD5 of what was written, lower-case hex, once finished without error (when asked for).
    std::optional<std::string> md5() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace engine
