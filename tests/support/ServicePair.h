#pragma once
// Two HTTPS servers on loopback standing in for a service's production and test endpoints, with certificates from a
// test authority that the player's network clients trust while the pair lives. Each records what it received.
#include <filesystem>
#include <memory>
#include <string>

#include "support/ContentServer.h"
#include "tools/certificates/LoopbackAuthority.h"

namespace support {

class ServicePair {
public:
    // Certificates and the servers' empty site folders go below `folder`.
    explicit ServicePair(const std::filesystem::path& folder);
    ~ServicePair();
    ServicePair(const ServicePair&) = delete;
    ServicePair& operator=(const ServicePair&) = delete;

    // Base addresses, "https://127.0.0.1:<port>".
    std::string productionEndpoint() const;
    std::string testEndpoint() const;

    // Answers `path` as scripted on both endpoints.
    void Serve(const std::string& path, const Script& script);
    // Requests of one method for one path, on both endpoints together.
    size_t Count(const std::string& method, const std::string& path) const;
    void ClearLogs();

    certificates::LoopbackAuthority authority;
    std::unique_ptr<ContentServer> production;
    std::unique_ptr<ContentServer> test;
};

}  // namespace support
