// The downloader against curl and aria2c, as a game runs it: the player on the real clock at 60 frames per second
// for the headline figures, and at 1,000 for the CPU cost. Three scenarios, each run three times per side, every run
// printed and the median taken:
//   small:   2,000 files of 4 to 256 KiB, served by nginx;
//   large:   10 files of 20 MB, served by nginx;
//   latency: the small files with 20 ms added to every request, served by the loopback content server that can
//            delay its answers (in a child process, made before this process starts any thread).
// Sides: (a) the downloader, one batch, 10 transfers at once, MD5 checks; (b) curl --parallel with 10 at once, then
// md5sum -c; (c) aria2c -j 10 with a checksum per file. The servers run in processes of their own, so the CPU time of
// (a) is the client's alone. For the CPU cost of the small files, curl also runs with a HEAD beside each GET: the
// downloader's resumable transfers ask for every file's length first, so that side makes the same requests.
//
// Every scenario also prints the floor that the downloader's frame rules allow. A file holds its slot for the frames
// its two answers (the length, then the body) take to arrive, at least one each and more when a round trip is longer
// than a frame, plus two: F = 2 * max(1, ceil(rtt / frame)) + 2. Its first frame starts it and sends the length
// request; the body is verified in the frame its end is seen (the batch counts it done there); it leaves the running
// list in the next, and its successor starts in the frame after. The slots move in waves, so a batch of N files in S
// slots is done in the frame that verifies its last file: ceil(N / S) * F - 1 frames, the first at the start. The
// round trip is measured against the server before the runs (a HEAD on a kept connection), never taken from the
// downloader's own time. At 1,000 frames per second that floor alone is longer than curl + md5sum take, so the speed
// there is measured against the floor (ratio_vs_best_peer stays printed for information), and its CPU time against
// curl + md5sum's in the same run. The longest step of the main thread is taken over every run of every scenario,
// at both rates, the frame in which the downloader wakes included.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/ThreadTimes.h"
#include "engine/scene/GameObject.h"
#include "engine/Player.h"
#include "stashel/core/Utility.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/download/DownloadContentRequestBatch.h"
#include "stashel/download/Downloader.h"
#include "stashel/versions/Assets.h"
#include "support/ContentServer.h"
#include "support/Nginx.h"
#include "support/TempDir.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::ThreadCpu;
using bench::ThreadTimes;

constexpr int kParallel = 10;  // the downloader's own default
constexpr int kRuns = 3;
constexpr int kHeadlineRate = 60;
constexpr int kCpuRate = 1000;
constexpr int kSmallFiles = 2000;
constexpr int kLargeFiles = 10;
constexpr size_t kLargeSize = 20'000'000;
constexpr int kLatencyMs = 20;

struct File {
    std::string name;
    size_t size;
    std::string md5;
};

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    long frames = 0;
    bool ok = false;
    // The downloader's frames: wall time of each step on the main thread, and the main thread's own CPU time.
    double maxFrameMs = 0;        // the frame in which the downloader woke included
    double wakeFrameMs = 0;       // that frame
    double sendMs = 0;            // sending the batch, before the first frame
    long longestFrame = 0;        // its index
    double maxFrameCpuMs = 0;     // the most CPU time the main thread spent in one frame
    double maxFrameSystemMs = 0;  // the most of it spent in the kernel
    double maxFrameWaitMs = 0;    // the longest the main thread waited for a core in one frame
    double maxFrameBlockedMs = 0; // the longest it was neither running nor waiting for a core (a blocking call)
    double p99FrameMs = 0;
    long framesOverMs = 0;        // frames whose step took over 1 ms
    double mainCpuSeconds = 0;    // of cpuSeconds, the main thread's
    std::vector<double> threadSeconds;  // the other threads' CPU time, in the order they were made
};

using UrlOf = std::function<std::string(const std::string& name)>;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds(const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Of the calling thread's CPU time, what it spent in the kernel.
double ThreadSystemCpu() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// The main thread's time waiting for a core while it could run (the kernel's scheduler statistics), in seconds.
// The file stays open and is read again from its start: opening it in every frame cost the frames more than what
// they measured.
double RunQueueWait() {
    static const int fd = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);  // the main thread's
    char text[128];
    const ssize_t n = fd < 0 ? -1 : pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    text[n] = '\0';
    unsigned long long run = 0, wait = 0;
    std::sscanf(text, "%llu %llu", &run, &wait);
    return wait / 1e9;
}

double ProcessCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return CpuSeconds(u);
}

std::vector<File> MakeFiles(const fs::path& folder, int count, const std::function<size_t(std::mt19937_64&)>& size,
                            uint64_t seed) {
    fs::create_directories(folder);
    std::mt19937_64 random(seed);
    std::vector<File> files;
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes.resize(size(random));
        for (size_t j = 0; j < bytes.size(); j += 8) {
            uint64_t word = random();
            std::memcpy(bytes.data() + j, &word, std::min<size_t>(8, bytes.size() - j));
        }
        char name[32];
        std::snprintf(name, sizeof name, "f%04d.bin", i);
        std::ofstream out(folder / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write files");
        files.push_back({name, bytes.size(), stashel::Utility::ComputeHash(stashel::Utility::Bytes(bytes))});
    }
    return files;
}

// The content server with a delay per answer, in a child process; made before this process starts any thread.
class DelayingServer {
public:
    DelayingServer(const fs::path& root, std::chrono::milliseconds latency) {
        int portPipe[2], stopPipe[2];
        if (pipe(portPipe) != 0 || pipe(stopPipe) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(portPipe[0]);
            close(stopPipe[1]);
            {
                support::ContentServer server(root);
                server.SetLatency(latency);
                int port = server.port();
                if (write(portPipe[1], &port, sizeof port) != sizeof port) _exit(1);
                char c;
                while (read(stopPipe[0], &c, 1) > 0) {
                }
            }
            _exit(0);
        }
        close(portPipe[1]);
        close(stopPipe[0]);
        stop_ = stopPipe[1];
        if (read(portPipe[0], &port_, sizeof port_) != sizeof port_) throw std::runtime_error("server did not start");
        close(portPipe[0]);
    }
    ~DelayingServer() {
        close(stop_);
        waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }
    std::string url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + name; }

private:
    pid_t pid_ = -1;
    int stop_ = -1;
    int port_ = 0;
};

// The median round trip of a HEAD for `path` on one kept connection to 127.0.0.1:port.
double RoundTripSeconds(int port, const std::string& path) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot reach the server");
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const std::string request = "HEAD /" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<double> times;
    for (int i = 0; i < 15; ++i) {
        auto begin = Clock::now();
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) break;
        std::string head;
        char buffer[1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            head.append(buffer, static_cast<size_t>(n));
        }
        if (head.find("\r\n\r\n") == std::string::npos) break;
        times.push_back(Seconds(Clock::now() - begin));
    }
    close(fd);
    if (times.empty()) throw std::runtime_error("no answer to a HEAD");
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The least time the frame rules allow for `files` files (see the top of this file).
struct Floor {
    int framesPerAnswer;
    int framesPerFile;
    long frames;
    double seconds;
};

Floor FrameFloor(int files, int frameRate, double roundTrip) {
    const double frame = 1.0 / frameRate;
    Floor f{};
    f.framesPerAnswer = std::max(1, static_cast<int>(std::ceil(roundTrip / frame)));
    f.framesPerFile = 2 * f.framesPerAnswer + 2;
    const long waves = (files + kParallel - 1) / kParallel;
    f.frames = waves * f.framesPerFile - 1;
    f.seconds = (f.frames - 1) * frame;  // from the start of the first frame to the start of the last
    return f;
}

// Runs a command to its end; its CPU time is added to `cpu`.
// What it prints goes to a file in the work folder, shown when it fails.
bool Spawn(std::vector<std::string> args, double& cpu, const fs::path& workFolder) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string output = (workFolder / "output.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    cpu += CpuSeconds(usage);
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) {
        std::ifstream printed(output);
        std::fprintf(stderr, "%s failed:\n%s\n", argv[0], std::string(std::istreambuf_iterator<char>(printed), {}).c_str());
    }
    return ok;
}

// The player on the real clock with frames on a fixed schedule, as a display's refresh paces them.
Run RunDownloader(const UrlOf& url, const std::vector<File>& files, const fs::path& folder, int frameRate) {
    using namespace stashel;
    engine::PlayerOptions options;
    options.persistentDataPath = (folder / "data").string();
    options.streamingAssetsPath = (folder / "packed").string();
    options.temporaryCachePath = (folder / "cache").string();
    options.manualClock = false;
    options.targetFrameRate = frameRate;
    engine::Player player(options);
    Assets::DownloadDataPath() = options.persistentDataPath + "/Bundles";
    DownloadContent::Contents().clear();  // every run starts with nothing known and nothing on disk
    engine::GameObject::Create("Stashel")->AddComponent<Downloader>();  // 10 transfers at once
    // The frame in which the component wakes and starts counts among the frames too.
    auto wake = Clock::now();
    player.Step();
    const double wakeMs = Seconds(Clock::now() - wake) * 1000;

    auto batch = DownloadContentRequestBatch::Create();
    for (auto& f : files)
        batch->AddContent(
            DownloadContent::Get(url(f.name), Assets::GetDownloadDataPath(f.name).value(), f.md5, f.size, false));
    Run run;
    const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / frameRate));
    std::vector<double> frameMs;
    frameMs.reserve(1 << 16);
    auto threads0 = ThreadTimes();
    double cpu0 = ProcessCpu(), mainCpu0 = ThreadCpu();
    auto begin = Clock::now();
    auto next = begin;
    // Sent between frames, as in every earlier measurement; what it costs (one transfer made for each file) is
    // printed beside the frames.
    batch->SendRequest();
    run.sendMs = Seconds(Clock::now() - begin) * 1000;
    while (!batch->isDone()) {
        auto start = Clock::now();
        double cpuStart = ThreadCpu(), waitStart = RunQueueWait(), systemStart = ThreadSystemCpu();
        player.Step();
        double ms = Seconds(Clock::now() - start) * 1000;
        double cpuMs = (ThreadCpu() - cpuStart) * 1000, waitMs = (RunQueueWait() - waitStart) * 1000;
        run.maxFrameCpuMs = std::max(run.maxFrameCpuMs, cpuMs);
        run.maxFrameSystemMs = std::max(run.maxFrameSystemMs, (ThreadSystemCpu() - systemStart) * 1000);
        run.maxFrameWaitMs = std::max(run.maxFrameWaitMs, waitMs);
        run.maxFrameBlockedMs = std::max(run.maxFrameBlockedMs, ms - cpuMs - waitMs);
        if (ms > run.maxFrameMs) {
            run.maxFrameMs = ms;
            run.longestFrame = run.frames;
        }
        run.framesOverMs += ms > 1;
        frameMs.push_back(ms);
        ++run.frames;
        next += frame;
        if (batch->isDone()) break;
        auto now = Clock::now();
        if (next < now) next = now;  // a late frame moves the schedule, as a missed refresh does
        std::this_thread::sleep_until(next);
    }
    run.seconds = Seconds(Clock::now() - begin);
    run.wakeFrameMs = wakeMs;
    run.maxFrameMs = std::max(run.maxFrameMs, wakeMs);
    run.cpuSeconds = ProcessCpu() - cpu0;
    run.mainCpuSeconds = ThreadCpu() - mainCpu0;
    for (auto& [tid, seconds] : ThreadTimes())
        if (tid != gettid()) run.threadSeconds.push_back(seconds - (threads0.count(tid) ? threads0[tid] : 0));
    if (!frameMs.empty()) {
        std::sort(frameMs.begin(), frameMs.end());
        run.p99FrameMs = frameMs[std::min(frameMs.size() - 1, frameMs.size() * 99 / 100)];
    }
    run.ok = batch->result == DownloadRequest::Result::Success;
    if (!run.ok) std::fprintf(stderr, "downloader: %s\n", batch->error().c_str());
    return run;
}

// With `heads`, curl also asks for each file's length with a HEAD, as the downloader's resumable transfers do: the
// same requests, for the CPU time only (the HEADs run beside the bodies, not before them).
Run RunCurl(const UrlOf& url, const std::vector<File>& files, const fs::path& folder, double& downloadSeconds,
            bool heads = false) {
    fs::create_directories(folder);
    {
        std::ofstream config(folder / "list.cfg");
        std::ofstream sums(folder / "sums.md5");
        for (auto& f : files) {
            // With HEADs every request is an operation of its own ("next" between two), and only the global options
            // carry over from one to the next.
            if (heads && &f != &files.front()) config << "next\n";
            if (heads) config << "head\nfail\nurl = \"" << url(f.name) << "\"\noutput = \"/dev/null\"\nnext\n";
            config << (heads ? "fail\n" : "") << "url = \"" << url(f.name) << "\"\noutput = \"" << f.name << "\"\n";
            sums << f.md5 << "  " << f.name << "\n";
        }
    }
    Run run;
    auto begin = Clock::now();
    run.ok = Spawn({"curl", "--parallel", "--parallel-max", std::to_string(kParallel), "--silent", "--show-error",
                    "--fail", "--config", "list.cfg"},
                   run.cpuSeconds, folder);
    downloadSeconds = Seconds(Clock::now() - begin);
    run.ok = run.ok && Spawn({"md5sum", "--quiet", "-c", "sums.md5"}, run.cpuSeconds, folder);
    run.seconds = Seconds(Clock::now() - begin);
    return run;
}

Run RunAria(const UrlOf& url, const std::vector<File>& files, const fs::path& folder) {
    fs::create_directories(folder);
    {
        std::ofstream list(folder / "list.txt");
        for (auto& f : files) list << url(f.name) << "\n  out=" << f.name << "\n  checksum=md5=" << f.md5 << "\n";
    }
    Run run;
    auto begin = Clock::now();
    // No control file saved while a file downloads: aria2c would otherwise write and fsync one for every file.
    run.ok = Spawn({"aria2c", "--quiet=true", "--auto-save-interval=0", "-j", std::to_string(kParallel), "--max-connection-per-server=1",
                    "--split=1", "--file-allocation=none", "--allow-overwrite=true", "--auto-file-renaming=false",
                    "--console-log-level=error", "-d", folder.string(), "-i", "list.txt"},
                   run.cpuSeconds, folder);
    run.seconds = Seconds(Clock::now() - begin);
    return run;
}

// What a run wrote goes, and the disk takes the rest, before the next run begins: no run pays for another's.
void Settle(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    sync();
}

// The runs of one side, and their median by time.
struct Side {
    std::vector<Run> runs;
    double curlDownloadSeconds = 0;  // curl alone, without md5sum (median)
    std::vector<double> curlDownloads;
    const Run& median() const {
        static Run none;
        if (runs.empty()) return none;
        std::vector<const Run*> sorted;
        for (auto& r : runs) sorted.push_back(&r);
        std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->seconds < b->seconds; });
        return *sorted[sorted.size() / 2];
    }
    bool ok() const {
        return std::all_of(runs.begin(), runs.end(), [](const Run& r) { return r.ok; });
    }
    double maxFrameMs() const { return Most(&Run::maxFrameMs); }
    double Most(double Run::*field) const {
        double m = 0;
        for (auto& r : runs) m = std::max(m, r.*field);
        return m;
    }
};

struct Scenario {
    const char* name;
    std::vector<File>* files;
    UrlOf url;
    double roundTrip = 0;
    bool atCpuRate = false;  // also run the downloader at 1,000 frames per second, and curl with a HEAD per file
    double megabytes = 0;
    Side ours, oursCpu, curl, curlHeads, aria;
    Floor floor60{}, floorCpu{};
};

void Print(const char* what, const Run& run, double megabytes, bool withFrames) {
    std::printf("    %-34s %7.3f s %8.1f MB/s  cpu %6.3f s %6.2f ms/MB", what, run.seconds, megabytes / run.seconds,
                run.cpuSeconds, run.cpuSeconds * 1000 / megabytes);
    if (withFrames)
        std::printf("\n      %5ld frames; step: longest %.3f ms (frame %ld), p99 %.3f ms, %ld over 1 ms, the wake's %.3f ms, the send before "
                    "them %.3f ms; main thread: cpu %.3f s; in one frame at most %.3f ms on a core (%.3f ms in the kernel), %.3f ms "
                    "waiting for one, %.3f ms blocked",
                    run.frames, run.maxFrameMs, run.longestFrame, run.p99FrameMs, run.framesOverMs, run.wakeFrameMs,
                    run.sendMs, run.mainCpuSeconds, run.maxFrameCpuMs, run.maxFrameSystemMs, run.maxFrameWaitMs,
                    run.maxFrameBlockedMs);
    if (withFrames && !run.threadSeconds.empty()) {
        std::printf("\n      cpu of the other threads, in the order they were made:");
        for (double t : run.threadSeconds) std::printf(" %.3f s", t);
    }
    std::printf("%s\n", run.ok ? "" : "  FAILED");
}

void PrintSide(const char* what, const Side& side, double megabytes, bool withFrames) {
    for (size_t i = 0; i < side.runs.size(); ++i) {
        std::string label = std::string(what) + " run " + std::to_string(i + 1);
        Print(label.c_str(), side.runs[i], megabytes, withFrames);
    }
    std::string label = std::string(what) + " median";
    Print(label.c_str(), side.median(), megabytes, withFrames);
}

void RunScenario(Scenario& s, const fs::path& work) {
    for (auto& f : *s.files) s.megabytes += f.size / 1048576.0;
    s.floor60 = FrameFloor(static_cast<int>(s.files->size()), kHeadlineRate, s.roundTrip);
    s.floorCpu = FrameFloor(static_cast<int>(s.files->size()), kCpuRate, s.roundTrip);
    const fs::path out = work / "out";
    // The sides take turns, so a change in the machine's load falls on all of them alike.
    for (int i = 0; i < kRuns; ++i) {
        Settle(out);
        s.ours.runs.push_back(RunDownloader(s.url, *s.files, out, kHeadlineRate));
        if (s.atCpuRate) {
            Settle(out);
            s.oursCpu.runs.push_back(RunDownloader(s.url, *s.files, out, kCpuRate));
        }
        Settle(out);
        double download = 0;
        s.curl.runs.push_back(RunCurl(s.url, *s.files, out, download));
        s.curl.curlDownloads.push_back(download);
        if (s.atCpuRate) {
            Settle(out);
            s.curlHeads.runs.push_back(RunCurl(s.url, *s.files, out, download, true));
        }
        Settle(out);
        s.aria.runs.push_back(RunAria(s.url, *s.files, out));
    }
    Settle(out);
    auto downloads = s.curl.curlDownloads;
    std::sort(downloads.begin(), downloads.end());
    s.curl.curlDownloadSeconds = downloads[downloads.size() / 2];

    std::printf("scenario %s: %zu files, %.1f MB, %d at once, round trip %.3f ms\n", s.name, s.files->size(),
                s.megabytes, kParallel, s.roundTrip * 1000);
    PrintSide("(a) downloader, 60 fps", s.ours, s.megabytes, true);
    std::printf("      frame floor at 60 fps: %d frames a file (%d per answer), %ld frames, %.3f s; ours / floor %.3f\n",
                s.floor60.framesPerFile, s.floor60.framesPerAnswer, s.floor60.frames, s.floor60.seconds,
                s.ours.median().seconds / s.floor60.seconds);
    if (s.atCpuRate) {
        PrintSide("(a) downloader, 1000 fps", s.oursCpu, s.megabytes, true);
        std::printf("      frame floor at 1000 fps: %d frames a file, %ld frames, %.3f s; ours / floor %.3f\n",
                    s.floorCpu.framesPerFile, s.floorCpu.frames, s.floorCpu.seconds,
                    s.oursCpu.median().seconds / s.floorCpu.seconds);
    }
    PrintSide("(b) curl --parallel + md5sum -c", s.curl, s.megabytes, false);
    std::printf("      curl alone (median) %.3f s\n", s.curl.curlDownloadSeconds);
    if (s.atCpuRate) PrintSide("(b) the same with a HEAD per file", s.curlHeads, s.megabytes, false);
    PrintSide("(c) aria2c -j 10 with checksums", s.aria, s.megabytes, false);
    std::fflush(stdout);
}

}  // namespace

// With arguments, only the scenarios named (small, large, latency) run, and no figure is printed.
int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> only(argv + 1, argv + argc);
    auto wanted = [&](const char* key) { return only.empty() || std::find(only.begin(), only.end(), key) != only.end(); };
    support::TempDir dir;
    auto small = MakeFiles(dir / "site/small", kSmallFiles, [](std::mt19937_64& random) {
        // Sizes lean towards the small end, as bundle sizes do: 4 KiB + 252 KiB * u^1.5.
        std::uniform_real_distribution<double> unit(0, 1);
        return 4096 + static_cast<size_t>(252 * 1024 * std::pow(unit(random), 1.5));
    }, 20240601);
    auto large = MakeFiles(dir / "site/large", kLargeFiles, [](std::mt19937_64&) { return kLargeSize; }, 20240602);
    sync();
    // Forked before any thread of this process exists; nginx is a program of its own.
    DelayingServer delaying(dir / "site/small", std::chrono::milliseconds(kLatencyMs));
    support::Nginx nginx(dir / "site", dir / "nginx");

    Scenario smallFiles{"small (nginx)", &small, [&](const std::string& n) { return nginx.url("small/" + n); }};
    smallFiles.roundTrip = RoundTripSeconds(nginx.port(), "small/" + small[0].name);
    smallFiles.atCpuRate = true;
    Scenario largeFiles{"large (nginx)", &large, [&](const std::string& n) { return nginx.url("large/" + n); }};
    largeFiles.roundTrip = RoundTripSeconds(nginx.port(), "large/" + large[0].name);
    Scenario latency{"small, 20 ms added per request (content server)", &small,
                     [&](const std::string& n) { return delaying.url(n); }};
    latency.roundTrip = RoundTripSeconds(delaying.port(), small[0].name);

    std::printf("the player on the real clock: %d frames per second for the headline figures, %d for CPU cost; "
                "%d runs per side, the median taken\n",
                kHeadlineRate, kCpuRate, kRuns);
    if (wanted("small")) RunScenario(smallFiles, dir.path());
    if (wanted("large")) RunScenario(largeFiles, dir.path());
    if (wanted("latency")) RunScenario(latency, dir.path());
    if (!only.empty()) return 0;

    auto best = [](const Scenario& s) {
        return std::min(s.curl.ok() ? s.curl.median().seconds : 1e9, s.aria.ok() ? s.aria.median().seconds : 1e9);
    };
    const double smallFloorRatio = smallFiles.ours.median().seconds / smallFiles.floor60.seconds;
    const double latencyFloorRatio = latency.ours.median().seconds / latency.floor60.seconds;
    // Every run of every scenario, at both rates, each from the frame in which the downloader wakes.
    const std::vector<const Side*> sides = {&smallFiles.ours, &smallFiles.oursCpu, &largeFiles.ours, &latency.ours};
    auto most = [&](double Run::*field) {
        double m = 0;
        for (const Side* side : sides) m = std::max(m, side->Most(field));
        return m;
    };
    const double maxFrame = most(&Run::maxFrameMs);
    std::printf("main thread, every run: longest step %.3f ms; in one frame at most %.3f ms on a core "
                "(%.3f ms in the kernel), %.3f ms waiting for one, %.3f ms blocked\n",
                maxFrame, most(&Run::maxFrameCpuMs), most(&Run::maxFrameSystemMs), most(&Run::maxFrameWaitMs),
                most(&Run::maxFrameBlockedMs));
    const Run& cpuRun = smallFiles.oursCpu.median();
    const Run& curlSmall = smallFiles.curl.median();
    const double cpuFloorRatio = cpuRun.seconds / smallFiles.floorCpu.seconds;
    std::printf("floor ratios: small %.3f, with latency %.3f at 60 fps; small %.3f at 1000 fps\n", smallFloorRatio,
                latencyFloorRatio, cpuFloorRatio);
    const double curlHeadsCpu = smallFiles.curlHeads.median().cpuSeconds * 1000 / smallFiles.megabytes;
    std::printf("cpu per MB, small files: downloader at 1000 fps %.3f ms, curl + md5sum %.3f ms (with a HEAD per file "
                "%.3f ms), aria2c %.3f ms\n",
                cpuRun.cpuSeconds * 1000 / smallFiles.megabytes, curlSmall.cpuSeconds * 1000 / smallFiles.megabytes,
                curlHeadsCpu, smallFiles.aria.median().cpuSeconds * 1000 / smallFiles.megabytes);
    std::printf("ratio_vs_best_peer is for information: the frame floor at 1000 fps is %.3f s against the best peer's "
                "%.3f s\n",
                smallFiles.floorCpu.seconds, best(smallFiles));

    std::printf("FIGURE ratio_vs_curl_large_60fps %.3f\n", largeFiles.ours.median().seconds / largeFiles.curl.median().seconds);
    std::printf("FIGURE ratio_vs_frame_floor_60fps %.3f\n", std::max(smallFloorRatio, latencyFloorRatio));
    std::printf("FIGURE max_main_thread_ms_per_frame %.3f\n", maxFrame);
    std::printf("FIGURE ratio_vs_best_peer %.3f\n", cpuRun.seconds / best(smallFiles));
    std::printf("FIGURE ratio_vs_frame_floor_1000fps %.3f\n", cpuFloorRatio);
    std::printf("FIGURE cpu_ms_per_mb %.3f\n", cpuRun.cpuSeconds * 1000 / smallFiles.megabytes);
    std::printf("FIGURE cpu_ms_per_mb_curl_md5sum %.3f\n", curlSmall.cpuSeconds * 1000 / smallFiles.megabytes);
    std::printf("FIGURE cpu_ms_per_mb_curl_head_md5sum %.3f\n", curlHeadsCpu);  // for information
    std::printf("FIGURE ratio_vs_curl_small_60fps %.3f\n", smallFiles.ours.median().seconds / curlSmall.seconds);

    bool ok = true;
    for (const Scenario* s : {&smallFiles, &largeFiles, &latency})
        ok = ok && s->ours.ok() && s->oursCpu.ok() && s->curl.ok() && s->curlHeads.ok() && s->aria.ok();
    return ok ? 0 : 1;
}
