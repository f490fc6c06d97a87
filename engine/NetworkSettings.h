#pragma once
// Process-wide settings of the player's network clients (the web requests and the worker transfers). Main thread
// only: a request reads them when it is sent and keeps those values for its whole run.
#include <string>

namespace engine {

struct NetworkSettings {
    // PEM file of the certificate authorities that server certificates are checked against; empty: the system's.
    static std::string caFile;
    // A transfer that receives nothing for this long ends as a connection error (a dead server never hangs us).
    static double stallTimeoutSeconds;
};

}  // namespace engine
