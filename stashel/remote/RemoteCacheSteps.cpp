/*
 * Decides where a load takes its content from, whether a cached copy still matches the server's
 * length, and reads that copy. The functions keep no state of their own: Locate fills the caller's
 * savePath and localFileSize, which the caller then passes to CheckResSize and ReadCopy. An empty
 * optional means failure, with the reason in the error string.
 */
#include "stashel/remote/RemoteCacheSteps.h"

#include "engine/Failure.h"
#include "engine/io/Files.h"
#include "engine/net/HttpHeaders.h"
#include "engine/net/NetworkSettings.h"
#include "stashel/remote/RemoteAddress.h"
#include "stashel/remote/SandboxStorage.h"

namespace stashel {

std::optional<RemoteCacheSteps::Source> RemoteCacheSteps::Locate(const std::string& address, bool isLocalUrl,
                                                                  std::string& savePath, std::uint64_t& localFileSize,
                                                                  std::string* error) {
    if (isLocalUrl) {
        auto absolute = RemoteAddress::Absolute(address, error);
        if (!absolute) return std::nullopt;
        savePath = std::move(*absolute);
        return Source::Local;
    }
    // Set even when no file exists yet, because a fetch saves its content under this path.
    savePath = SandboxStorage::GetCacheFilePath(address);
    auto length = engine::FileLength(savePath);
    if (!length) return Source::Fetch;
    localFileSize = *length;
    return Source::Cached;
}

std::optional<RemoteCacheSteps::Check> RemoteCacheSteps::CheckResSize(bool needCheck,
                                                                      std::unique_ptr<engine::WebRequest>& head,
                                                                      const std::string& address,
                                                                      std::uint64_t localFileSize, std::string* error) {
    if (!needCheck) return Check::Current;
    // An existing `head` means that the check has begun, so a caller that wants a new check must
    // empty the pointer first.
    if (!head) {
        head = engine::WebRequest::Head(address);
        head->SendWebRequest();
        return Check::Waiting;
    }
    if (!head->isDone()) return Check::Waiting;
    if (head->result() != engine::WebRequestResult::Success) return engine::Fail(error, head->error());
    auto field = head->GetResponseHeader("Content-Length");
    std::optional<std::uint64_t> length = field ? engine::ParseUInt64(*field) : std::nullopt;
    // For a cached file of 2048 bytes, "2048" keeps it, while "2047" or no header at all makes it
    // stale.
    return length && *length == localFileSize ? Check::Current : Check::Stale;
}

std::optional<std::string> RemoteCacheSteps::ReadCopy(const std::string& savePath, std::string& error) {
    auto bytes = engine::ReadFileWithin(savePath, engine::NetworkSettings::maxBodyBytes, &error);
    if (!bytes && error.empty()) error = "Could not read " + savePath;
    return bytes;
}

void RemoteCacheSteps::WaitForRunning(std::initializer_list<engine::WebRequest*> requests) {
    // Null entries are skipped, so callers can pass requests that they never made.
    for (engine::WebRequest* web : requests)
        if (web && !web->isDone()) web->WaitForCompletion();
}

}  // namespace stashel
