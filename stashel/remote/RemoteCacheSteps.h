#pragma once
// The steps that the strategies of the remote loads share (the remote-image strategy, from which the avatar-part one
// derives, and the remote-bytes strategy): where a load takes its content from, and the check of a cached copy
// against the length the server gives. Each strategy keeps its own state and steps; these functions decide and
// fill in what they are given. Main thread only.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "engine/net/WebRequest.h"

namespace stashel {

class RemoteCacheSteps {
public:
    // Where a load begins: reading a local address, checking a cached copy, or fetching the content.
    enum class Source { Local, Cached, Fetch };
    // A local address is read at its absolute form (`savePath`). A remote one has its cache file as `savePath`: it is
    // `Cached` when the file is there (with `localFileSize` its length), `Fetch` otherwise. Nothing, with the
    // reason, for a local address that has no absolute form.
    static std::optional<Source> Locate(const std::string& address, bool isLocalUrl, std::string& savePath,
                                        std::uint64_t& localFileSize, std::string* error);

    // What one pass of the check of a cached copy found: nothing yet, a copy to use, or one to fetch again.
    enum class Check { Waiting, Current, Stale };
    // Without `needCheck` the copy is current. Otherwise a HEAD request of the address (made in `head` on the first
    // pass, one check per pass) decides: a "Content-Length" that reads as `localFileSize` keeps the copy, one that is
    // missing, unreadable or different makes it stale. Nothing, with the request's error, when the request fails.
    static std::optional<Check> CheckResSize(bool needCheck, std::unique_ptr<engine::WebRequest>& head,
                                             const std::string& address, std::uint64_t localFileSize,
                                             std::string* error);

    // The bytes of the cached copy at `savePath`; nothing, with the reason, when it cannot be read or is longer than
    // any body taken from the network may be (NetworkSettings::maxBodyBytes), so that it is no copy of one.
    static std::optional<std::string> ReadCopy(const std::string& savePath, std::string& error);

    // Waits for each of the web requests that is still running, as a synchronous finish does between two steps.
    static void WaitForRunning(std::initializer_list<engine::WebRequest*> requests);
};

}  // namespace stashel
