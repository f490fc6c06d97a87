#pragma once
// The local configuration and content service of the demo, the kill test and the start-up benchmark: one HTTP and
// one HTTPS listener on 127.0.0.1 (the HTTPS one with a certificate from an authority made at start, whose
// certificate the player is told to trust) that answer the same addresses:
//   /configuration/appConfig   the application configuration, from the config folder's "appConfig.json";
//   /configuration/hotUpdate   the hot-update information, from "hotUpdate.json", its "downloadURL", "file",
//                              "hash" and "size" pointing at the published set, and "panelURL" at the panel;
//   /cdn/<file>                the published set's folder (GET and HEAD, "Range: bytes=N-");
//   /panels/<file>             the optional downloadable update panel.
// Switches show the unhappy paths. Safe from any thread; the handlers run on the listeners' threads.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace devserver {

struct DevServerOptions {
    std::filesystem::path content;  // the published set: "versions.json", manifests, bundles
    std::filesystem::path config;   // "appConfig.json" and "hotUpdate.json"; absent files answer defaults
    std::filesystem::path panel;    // a panel bundle file to offer; empty: none
    std::filesystem::path state;    // where the authority's and the server's certificates are written
    int httpPort = 0;               // 0: any free port
    int httpsPort = 0;
    bool contentOverHttps = false;  // the information's addresses use the HTTPS listener
    int failFirst = 0;              // the first this many hot-update information answers are "500"
    int forceUpdate = -1;           // replaces "forceUpdate" when not negative
    int slowMs = 0;                 // a pause before each chunk of a content body
    std::uint64_t chunkBytes = 64 * 1024;
    std::int64_t cutAfter = -1;     // a content body's connection drops after this many bytes
    int cutFirst = 1 << 30;         // ... for this many bodies only
};

class DevServer {
public:
    // Starts both listeners; throws std::runtime_error when it cannot.
    explicit DevServer(DevServerOptions options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    std::string httpAddress() const;   // "http://127.0.0.1:<port>"
    std::string httpsAddress() const;  // "https://127.0.0.1:<port>"
    // The authority's certificate, for the player's CA file.
    std::filesystem::path caFile() const;
    // Requests answered so far, by kind.
    std::uint64_t configAnswers() const;
    std::uint64_t contentAnswers() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
