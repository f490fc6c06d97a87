#pragma once
// What the tests that run the player executable share: its packed folder with the shipped first scene, a loopback
// port that nothing listens on (a dead configuration service), the player's arguments, and reading its output.
// Main thread only.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/ShippedResources.h"

namespace apptest {

namespace fs = std::filesystem;

// A port on 127.0.0.1 that was free a moment ago and is closed now: connections to it are refused.
inline int ClosedPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 9;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(socket);
    return port;
}

// The player against a dead configuration service, with the shipped first scene and no content, in `dir`.
inline std::vector<std::string> PlayerArgs(const fs::path& dir, std::vector<std::string> extra = {}) {
    launchertest::InstallShippedResources(dir / "packed");
    const std::string dead = "http://127.0.0.1:" + std::to_string(ClosedPort());
    std::vector<std::string> args = {PLAYER, "--packed", (dir / "packed").string(), "--data", (dir / "data").string(),
                                     "--cache", (dir / "cache").string(), "--device-file",
                                     (fs::path(SOURCE_DIR) / "tools/demo/device.json").string(), "--config-prod", dead,
                                     "--config-test", dead};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

}  // namespace apptest
