#pragma once
// Certificate authorities made at run time for servers on loopback (the local service, the tests' servers): an
// authority's certificate for the client to trust, and server certificates for 127.0.0.1 and localhost that it signs.
// Everything goes to files in a folder the caller names. An authority is used by one thread at a time.
#include <filesystem>
#include <memory>
#include <string>

namespace certificates {

struct ServerIdentity {
    std::filesystem::path certificateFile;  // PEM
    std::filesystem::path keyFile;          // PEM
};

class LoopbackAuthority {
public:
    // A new authority named `name`; its certificate is written to `folder`/`name`.pem.
    LoopbackAuthority(const std::filesystem::path& folder, const std::string& name);
    ~LoopbackAuthority();
    LoopbackAuthority(const LoopbackAuthority&) = delete;
    LoopbackAuthority& operator=(const LoopbackAuthority&) = delete;

    const std::filesystem::path& certificateFile() const { return certificateFile_; }
    // A server certificate and key for 127.0.0.1 and localhost, signed by this authority.
    ServerIdentity Issue(const std::string& serverName) const;

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
    std::filesystem::path folder_;
    std::filesystem::path certificateFile_;
};

}  // namespace certificates
