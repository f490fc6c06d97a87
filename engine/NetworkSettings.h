#pragma once
// Process-wide settings of the player's network clients (the frame-driven web requests and the worker transfers).
// Set them before a request starts; a running request keeps the values it started with.
#include <string>

namespace engine {

struct NetworkSettings {
    // PEM file of the certificate authorities that server certificates are checked against; empty: the system's.
    static std::string caFile;
    // A transfer that receives nothing for this long ends as a connection error (a dead server never hangs us).
    static double stallTimeoutSeconds;
    // Main-thread time per frame that the web requests may spend on received data; the rest waits for the next frame.
    static double frameBudgetSeconds;
};

}  // namespace engine
