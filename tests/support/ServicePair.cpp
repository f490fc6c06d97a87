/*
 * Starts two HTTPS content servers with certificates from one authority and makes the engine's
 * network clients trust that authority. Scripts and log clearing go to both servers, and counts
 * are summed over them.
 */
#include "support/ServicePair.h"

#include "engine/net/NetworkSettings.h"

namespace support {

// `authority` is declared before the servers, so it exists when they ask it for certificates. The
// trusted CA file is one static setting, so two pairs alive at once would overwrite each other's.
ServicePair::ServicePair(const std::filesystem::path& folder) : authority(folder / "certs", "ServiceCA") {
    std::filesystem::create_directories(folder / "production");
    std::filesystem::create_directories(folder / "test");
    production = std::make_unique<ContentServer>(folder / "production", authority.Issue("production"));
    test = std::make_unique<ContentServer>(folder / "test", authority.Issue("test"));
    engine::NetworkSettings::caFile = authority.certificateFile().string();
}

ServicePair::~ServicePair() {
    engine::NetworkSettings::caFile.clear();
    production.reset();
    test.reset();
}

std::string ServicePair::productionEndpoint() const {
    std::string address = production->url();
    address.pop_back();  // the trailing "/"
    return address;
}

std::string ServicePair::testEndpoint() const {
    std::string address = test->url();
    address.pop_back();
    return address;
}

// Both servers get the script, so the answer does not depend on which endpoint the client picked.
void ServicePair::Serve(const std::string& path, const Script& script) {
    production->SetScript(path, script);
    test->SetScript(path, script);
}

size_t ServicePair::Count(const std::string& method, const std::string& path) const {
    return production->Count(method, path) + test->Count(method, path);
}

void ServicePair::ClearLogs() {
    production->ClearLog();
    test->ClearLog();
}

}  // namespace support
