#pragma once
// CPU time of the calling thread and of every thread of this process, for the benchmarks that weigh each thread's
// share. Any thread.
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace bench {

// The calling thread's CPU time so far, in seconds.
inline double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The CPU time of each thread of this process so far, by thread id (the kernel's scheduler statistics).
inline std::map<long, double> ThreadTimes() {
    std::map<long, double> times;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(entry.path() / "schedstat");
        unsigned long long run = 0;
        if (stat >> run) times[std::atol(entry.path().filename().c_str())] = run / 1e9;
    }
    return times;
}

}  // namespace bench
