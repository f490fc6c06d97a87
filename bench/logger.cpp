// The file logger against spdlog's asynchronous file logger: 8 threads log 1,000,000 distinct lines of 60 to 200
// characters in all, into a file each. Measured per logger, each in a process of its own: the callers' time per
// line, the time until the last line is in the file (the logger stopped and its writer joined), the lines that
// did not reach the file, and the memory the logging took on top of the prepared lines. The clock starts when the
// logger is turned on; for spdlog after its queue has been made.
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Assets/Scripts/AppLanuch/Log/Logger.h"
#include "engine/Debug.h"
#include "engine/Player.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kThreads = 8;
constexpr long kLines = 1'000'000;
constexpr int kRounds = 3;

struct Result {
    double callerNsPerLine = 0;
    double totalMs = 0;
    long linesWritten = 0;
    double peakExtraMb = 0;
    double setupMs = 0;  // made before the clock starts (spdlog's queue)
};

// Each thread's lines: its number and a sequence number first, so that no two lines are alike, then filler text.
std::vector<std::vector<std::string>> MakeLines() {
    static const std::string filler =
        "the quick brown fox jumps over the lazy dog while the launcher checks versions, downloads bundles and "
        "reports progress to the update panel; every subsystem writes its story into the same log file here ";
    std::vector<std::vector<std::string>> lines(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        std::mt19937 random(static_cast<unsigned>(t + 1));
        std::uniform_int_distribution<size_t> length(60, 200);
        long count = kLines / kThreads + (t < kLines % kThreads ? 1 : 0);
        lines[t].reserve(static_cast<size_t>(count));
        for (long i = 0; i < count; ++i) {
            std::string line = std::string("t").append(std::to_string(t)).append(" #").append(std::to_string(i)).append(" ");
            size_t want = length(random);
            size_t offset = static_cast<size_t>(i) % 97;
            line.append(filler, offset, want - std::min(want, line.size()));
            lines[t].push_back(std::move(line));
        }
    }
    return lines;
}

long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
    return 0;
}

// Resets the peak resident size, so that the peak covers the logging only.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

long CountLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    long lines = 0;
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        lines += std::count(buffer.begin(), buffer.begin() + in.gcount(), '\n');
        if (!in) break;
    }
    return lines;
}

// Runs `log(thread, line)` from all threads at once; returns the summed time spent inside the calls' loops.
template <class Log>
double RunThreads(const std::vector<std::vector<std::string>>& lines, Log log) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<double> spent(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (!go) std::this_thread::yield();
            auto begin = Clock::now();
            for (const std::string& line : lines[t]) log(t, line);
            spent[t] = std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
        });
    while (ready < kThreads) std::this_thread::yield();
    go = true;
    for (auto& thread : threads) thread.join();
    double sum = 0;
    for (double s : spent) sum += s;
    return sum;
}

// The figures of a run that began at `begin` with `baseKb` resident and whose last line is now in `file`.
Result Finish(Clock::time_point begin, long baseKb, double spentNs, const fs::path& file) {
    Result result;
    result.totalMs = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    result.callerNsPerLine = spentNs / kLines;
    result.peakExtraMb = static_cast<double>(StatusKb("VmHWM:") - baseKb) / 1024;
    result.linesWritten = CountLines(file);
    return result;
}

Result RunSystem(const std::vector<std::vector<std::string>>& lines, const fs::path& folder) {
    engine::PlayerOptions options;
    options.persistentDataPath = (folder / "data").string();
    options.streamingAssetsPath = (folder / "packed").string();
    options.temporaryCachePath = (folder / "cache").string();
    engine::Player player(options);
    // The file is the subject; the console echo would measure the terminal.
    tazu::Logger::SetIsPrintToConsole(false);
    long baseKb = StatusKb("VmRSS:");
    ResetPeak();
    auto begin = Clock::now();
    tazu::Logger::TurnOn();
    std::string file = *tazu::Logger::currentLogFile();
    double spent = RunThreads(lines, [](int, const std::string& line) { engine::Debug::Log(line); });
    tazu::Logger::TurnOff();  // writes out the queue and joins the writer
    return Finish(begin, baseKb, spent, file);
}

Result RunPeer(const std::vector<std::vector<std::string>>& lines, const fs::path& folder) {
    fs::path file = folder / "peer.log";
    long baseKb = StatusKb("VmRSS:");
    ResetPeak();
    // A queue that holds every line, so that callers never block on a full queue (spdlog's default of 8192 slots
    // makes eight producers wait on its condition variable for almost every line). Its memory counts; the time to
    // make it does not: it is made once, before logging starts, and building a million empty slots would otherwise
    // take a good part of the window.
    auto setup = Clock::now();
    spdlog::init_thread_pool(static_cast<size_t>(kLines), 1);
    auto begin = Clock::now();
    auto logger = spdlog::basic_logger_mt<spdlog::async_factory>("peer", file.string(), true);
    logger->set_pattern("%H:%M:%S.%e|L|%v");
    double spent = RunThreads(lines, [&](int, const std::string& line) {
        logger->log(spdlog::level::info, spdlog::string_view_t(line.data(), line.size()));
    });
    logger->flush();
    logger.reset();
    spdlog::shutdown();  // drains the queue, joins the worker and closes the file
    Result result = Finish(begin, baseKb, spent, file);
    result.setupMs = std::chrono::duration<double, std::milli>(begin - setup).count();
    return result;
}

// One measurement in a child process, so that each logger's memory is its own.
Result Measure(bool system) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) std::exit(1);
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        auto lines = MakeLines();
        support::TempDir folder;
        Result result = system ? RunSystem(lines, folder.path()) : RunPeer(lines, folder.path());
        ssize_t written = write(pipeFds[1], &result, sizeof result);
        _exit(written == sizeof result ? 0 : 1);
    }
    close(pipeFds[1]);
    Result result;
    ssize_t got = read(pipeFds[0], &result, sizeof result);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != sizeof result || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a measurement failed\n");
        std::exit(1);
    }
    return result;
}

Result Median(std::vector<Result> runs) {
    auto middle = [&](auto field) {
        std::vector<double> values;
        for (auto& r : runs) values.push_back(r.*field);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    Result m;
    m.callerNsPerLine = middle(&Result::callerNsPerLine);
    m.totalMs = middle(&Result::totalMs);
    m.peakExtraMb = middle(&Result::peakExtraMb);
    m.setupMs = middle(&Result::setupMs);
    m.linesWritten = std::min_element(runs.begin(), runs.end(), [](auto& a, auto& b) {
                         return a.linesWritten < b.linesWritten;
                     })->linesWritten;
    return m;
}

void Print(const char* name, const Result& r) {
    std::printf("%-22s caller %7.1f ns/line   total %8.1f ms   lines %ld/%ld   peak memory +%.1f MB\n", name,
                r.callerNsPerLine, r.totalMs, r.linesWritten, kLines, r.peakExtraMb);
}

}  // namespace

int main(int argc, char** argv) {
    // "system" or "peer" measures one logger alone, once (for profiling).
    if (argc > 1) {
        bool system = std::string(argv[1]) == "system";
        Print(system ? "file logger" : "spdlog async logger", Measure(system));
        return 0;
    }
    std::vector<Result> system, peer;
    for (int round = 0; round < kRounds; ++round) {
        system.push_back(Measure(true));
        peer.push_back(Measure(false));
    }
    Result s = Median(system), p = Median(peer);
    std::printf("%d threads, %ld lines of 60 to 200 characters, median of %d runs\n", kThreads, kLines, kRounds);
    Print("file logger", s);
    Print("spdlog async logger", p);
    std::printf("(spdlog's queue of %ld slots took %.1f ms to make, before its clock started)\n", kLines, p.setupMs);
    std::printf("FIGURE caller_ratio %.3f\n", s.callerNsPerLine / p.callerNsPerLine);
    std::printf("FIGURE total_ratio %.3f\n", s.totalMs / p.totalMs);
    std::printf("FIGURE lines_lost %ld\n", kLines - s.linesWritten);
    return 0;
}
