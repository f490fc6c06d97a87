#pragma once
// An FTP server for tests: Debian's pyftpdlib in a child process on 127.0.0.1 at a free port, serving a folder to
// anonymous users (with restart offsets). Faults per file name: the data connection dropped after some bytes, a slow
// or a stalled transfer. The process is stopped with the object.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

namespace support {

class FtpServer {
public:
    // Serves `root`; its script, fault table and log go to `workFolder`.
    FtpServer(std::filesystem::path root, std::filesystem::path workFolder);
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const;

    // Faults by file name relative to the root; they apply to transfers that begin after the call.
    void DropAfter(const std::string& name, size_t bytes);
    void Stall(const std::string& name);
    // Sends the file in pieces of 1 KiB, each after a pause.
    void Slow(const std::string& name, int millisecondsPerKilobyte);
    // Whether a stalled transfer of the file has begun (and now holds).
    bool Stalling(const std::string& name) const;
    void ClearFaults();

private:
    void WriteFaults();
    std::filesystem::path root_, work_;
    std::map<std::string, long long> dropAfter_;
    std::map<std::string, bool> stall_;
    std::map<std::string, int> slow_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace support
