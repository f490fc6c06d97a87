#pragma once
// Process-wide settings of the player's network clients (the web requests and the worker transfers). Main thread
// only: a request reads them when it is sent and keeps those values for its whole run.
#include <cstdint>
#include <string>

namespace engine {

struct NetworkSettings {
    // PEM file of the certificate authorities that server certificates are checked against; empty: the system's.
    static std::string caFile;
    // A transfer that receives less than 1 KiB in this long ends as a connection error: a dead server, or one that
    // trickles a byte now and then, never hangs us (curl::StallWatch).
    static double stallTimeoutSeconds;
    // The most bytes a body received into memory may have when nothing lists its size: a body without a length
    // would otherwise have no end. A longer body ends its request as an error as soon as it passes this. Receivers
    // read it when they are made.
    static std::uint64_t maxBodyBytes;
    // The same for a body received into a file, whose bound is larger (the disk, not memory, holds it): when the
    // receiver knows no size of its own (a listed size sets one), a longer body ends its request as an error, the
    // file never longer than this.
    static std::uint64_t maxFileBodyBytes;
};

}  // namespace engine
