#pragma once
// nginx serving a folder on 127.0.0.1, as a studio's content server would: a plain static server with ranges, HEAD
// and keep-alive. It runs as one process (no daemon, no master) with a configuration, pid file, logs and temporary
// folders of its own in a work folder of the caller's; it needs no root and touches no system file. It listens on a
// free port, and the constructor returns once it does. The destructor stops the process and reaps it.
//
// Every request is logged to the work folder (method, path, status, Range); Requests() reads them back.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace support {

struct NginxRequest {
    std::string method;
    std::string path;   // as asked, "/a.bin"
    int status = 0;
    std::string range;  // the "Range" header, empty when none
};

class Nginx {
public:
    // Serves `root`; `work` (made when missing) takes the configuration, pid, logs and temporary folders.
    Nginx(const std::filesystem::path& root, const std::filesystem::path& work);
    ~Nginx();
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    int port() const { return port_; }
    // The address of a served path ("a/b.bin" or "/a/b.bin").
    std::string url(const std::string& path = "") const;

    // The requests logged so far, in order. nginx logs a request once its response has been handed to the network,
    // which may be a moment after the client has it all.
    std::vector<NginxRequest> Requests() const;
    // The Range header of each logged request of `method` for `path` ("a.bin"), in order ("" for none).
    std::vector<std::string> Ranges(const std::string& method, const std::string& path) const;

private:
    // Starts nginx on port_ and waits until it listens; false when it ended at once (the port may have been taken).
    bool Start(const std::string& binary, const std::filesystem::path& root);
    std::string ErrorLog() const;

    std::filesystem::path work_;
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int port_ = 0;
};

}  // namespace support
