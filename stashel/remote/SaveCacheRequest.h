#pragma once
// One write into the remote-file cache, run by the scheduler so that the load that fetched the content never waits
// on the disk. A file already cached with the same length is left alone (the request ends Failed, silently).
// Otherwise the content is written to a temporary sibling and renamed over the cache file, so a kill or a full disk
// leaves the old file or the new one, never a truncated one; a failed write logs
// "SaveCacheRequest:<path>,<reason>" at error level and ends Failed. The folder is never created here: before
// SandboxStorage::Init there is no cache. Main thread only.
#include <cstdint>
#include <string>

#include "stashel/core/Request.h"

namespace stashel {

class SaveCacheRequest : public Request {
    STASHEL_REQUEST(SaveCacheRequest)
public:
    SaveCacheRequest(std::uint64_t size, std::string path, std::string bytes)
        : _size(size), _path(std::move(path)), _bytes(std::move(bytes)) {}

    std::uint64_t _size;  // the caller's count of how much the cache grows; the cache counts what the write did
    std::string _path;    // the cache file
    std::string _bytes;   // the content

    // What a successful write did: the length of the file it replaced (0 for a new file) and the length written.
    std::uint64_t replacedSize() const { return replacedSize_; }
    std::uint64_t writtenSize() const { return _bytes.size(); }

protected:
    void OnStart() override;

private:
    std::uint64_t replacedSize_ = 0;
};

}  // namespace stashel
