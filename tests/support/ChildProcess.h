#pragma once
// A child process for tests that run the real executables: started with posix_spawn, its standard streams on
// descriptors that the test chooses (a file, a pseudo-terminal), waited for through a process descriptor, so that a
// wait is an event with a time-out rather than a guess; killed and reaped when it still runs at the end.
// Main thread only.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace support {

class ChildProcess {
public:
    // `in`, `out`, `err`: the child's standard streams (-1: /dev/null).
    ChildProcess(const std::vector<std::string>& args, int in, int out, int err);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    void Signal(int signal) const;
    // The exit code (128 + the signal for a child ended by one) once it ended within `timeout`; none otherwise.
    std::optional<int> Wait(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    std::optional<int> code_;
};

}  // namespace support
