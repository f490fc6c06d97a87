// Fetches 2,000 files of 4 to 256 KiB (about 200 MB) from a loopback content server, three ways: (a) the downloader
// as one batch with 10 transfers at once and MD5 checks, in the player's frame loop; (b) curl --parallel with 10 at
// once followed by md5sum -c; (c) aria2c -j 10 with a checksum per file. Scenario 1 has no added latency; scenario 2
// adds 20 ms to every request, as a mobile network's round trip would. The server runs in a child process, so the
// CPU time of (a) is the client's alone.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Files.h"
#include "engine/GameObject.h"
#include "engine/NetworkSettings.h"
#include "engine/Player.h"
#include "stashel/core/Assets.h"
#include "stashel/core/Utility.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/download/DownloadContentRequestBatch.h"
#include "stashel/download/Downloader.h"
#include "support/ContentServer.h"
#include "support/TempDir.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFiles = 2000;
constexpr int kParallel = 10;
// The player's frame loop while the batch runs. Each file costs the downloader at least four frames in its slot
// (start and length request, body request, completion, leaving the running list before the next start), so the
// frame rate bounds its pace; scenario 1 also shows it at twice this rate.
constexpr int kFrameRate = 1000;

struct File {
    std::string name;
    size_t size;
    std::string md5;
};

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    double maxFrameMs = 0;
    long frames = 0;
    long longFrames = 0;  // over 2 ms
    bool ok = false;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds(const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ProcessCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return CpuSeconds(u);
}

std::vector<File> MakeFiles(const fs::path& folder) {
    fs::create_directories(folder);
    std::mt19937_64 random(20240601);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<File> files;
    std::string bytes;
    for (int i = 0; i < kFiles; ++i) {
        // Sizes lean towards the small end, as bundle sizes do: 4 KiB + 252 KiB * u^1.5.
        size_t size = 4096 + static_cast<size_t>(252 * 1024 * std::pow(unit(random), 1.5));
        bytes.resize(size);
        for (size_t j = 0; j < size; j += 8) {
            uint64_t word = random();
            std::memcpy(bytes.data() + j, &word, std::min<size_t>(8, size - j));
        }
        char name[32];
        std::snprintf(name, sizeof name, "f%04d.bin", i);
        std::ofstream out(folder / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write files");
        files.push_back({name, size, stashel::Utility::ComputeHash(stashel::Utility::Bytes(bytes))});
    }
    return files;
}

// The content server in a child process; made before this process starts any thread.
class ServerProcess {
public:
    ServerProcess(const fs::path& root, std::chrono::milliseconds latency) {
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
    ~ServerProcess() {
        close(stop_);
        waitpid(pid_, nullptr, 0);
    }
    std::string url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + name; }

private:
    pid_t pid_ = -1;
    int stop_ = -1;
    int port_ = 0;
};

// Runs a command to its end; its CPU time is added to `cpu`.
bool Spawn(std::vector<std::string> args, double& cpu, const fs::path& workFolder) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    cpu += CpuSeconds(usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Run RunDownloader(const ServerProcess& server, const std::vector<File>& files, const fs::path& folder,
                  int frameRate = kFrameRate) {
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
    player.Step();

    auto batch = DownloadContentRequestBatch::Create();
    for (auto& f : files)
        batch->AddContent(
            DownloadContent::Get(server.url(f.name), Assets::GetDownloadDataPath(f.name).value(), f.md5, f.size, false));
    Run run;
    double cpu0 = ProcessCpu();
    auto begin = Clock::now();
    batch->SendRequest();
    const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / frameRate));
    while (!batch->isDone()) {
        auto start = Clock::now();
        player.Step();
        double ms = Seconds(Clock::now() - start) * 1000;
        run.maxFrameMs = std::max(run.maxFrameMs, ms);
        run.longFrames += ms > 2;
        ++run.frames;
        std::this_thread::sleep_until(start + frame);
    }
    run.seconds = Seconds(Clock::now() - begin);
    run.cpuSeconds = ProcessCpu() - cpu0;
    run.ok = batch->result == DownloadRequest::Result::Success;
    if (!run.ok) std::fprintf(stderr, "downloader: %s\n", batch->error().c_str());
    return run;
}

// Each run writes some 200 MB; the disk takes them before the next run begins, so no run pays for another's.
void Settle() { sync(); }

Run RunCurl(const ServerProcess& server, const std::vector<File>& files, const fs::path& folder) {
    fs::create_directories(folder);
    {
        std::ofstream config(folder / "list.cfg");
        std::ofstream sums(folder / "sums.md5");
        for (auto& f : files) {
            config << "url = \"" << server.url(f.name) << "\"\noutput = \"" << f.name << "\"\n";
            sums << f.md5 << "  " << f.name << "\n";
        }
    }
    Run run;
    auto begin = Clock::now();
    run.ok = Spawn({"curl", "--parallel", "--parallel-max", std::to_string(kParallel), "--silent", "--show-error", "--no-progress-meter",
                    "--fail", "--config", "list.cfg"},
                   run.cpuSeconds, folder) &&
             Spawn({"md5sum", "--quiet", "-c", "sums.md5"}, run.cpuSeconds, folder);
    run.seconds = Seconds(Clock::now() - begin);
    return run;
}

Run RunAria(const ServerProcess& server, const std::vector<File>& files, const fs::path& folder) {
    fs::create_directories(folder);
    {
        std::ofstream list(folder / "list.txt");
        for (auto& f : files)
            list << server.url(f.name) << "\n  out=" << f.name << "\n  checksum=md5=" << f.md5 << "\n";
    }
    Run run;
    auto begin = Clock::now();
    run.ok = Spawn({"aria2c", "--quiet=true", "-j", std::to_string(kParallel), "--max-connection-per-server=1",
                    "--split=1", "--file-allocation=none", "--allow-overwrite=true", "--auto-file-renaming=false",
                    "--console-log-level=error", "-d", folder.string(), "-i", "list.txt"},
                   run.cpuSeconds, folder);
    run.seconds = Seconds(Clock::now() - begin);
    return run;
}

void Print(const char* what, const Run& run, double megabytes) {
    std::printf("  %-38s %7.3f s  %8.1f MB/s  cpu %7.3f s (%5.2f ms/MB)%s\n", what, run.seconds,
                megabytes / run.seconds, run.cpuSeconds, run.cpuSeconds * 1000 / megabytes, run.ok ? "" : "  FAILED");
}

struct Scenario {
    Run ours, curl, aria;
};

Scenario RunScenario(const ServerProcess& server, const std::vector<File>& files, const fs::path& folder) {
    Scenario scenario;
    Settle();
    scenario.ours = RunDownloader(server, files, folder / "a");
    Settle();
    scenario.curl = RunCurl(server, files, folder / "b");
    Settle();
    scenario.aria = RunAria(server, files, folder / "c");
    return scenario;
}

void Report(const Scenario& s, double megabytes, const char* note) {
    Print("(a) downloader", s.ours, megabytes);
    std::printf("      %ld frames, longest %.3f ms, %ld over 2 ms%s\n", s.ours.frames, s.ours.maxFrameMs,
                s.ours.longFrames, note);
    Print("(b) curl --parallel + md5sum -c", s.curl, megabytes);
    Print("(c) aria2c -j 10 with checksums", s.aria, megabytes);
}

}  // namespace

int main() {
    signal(SIGPIPE, SIG_IGN);
    support::TempDir dir;
    auto files = MakeFiles(dir / "site");
    size_t total = 0;
    for (auto& f : files) total += f.size;
    double megabytes = total / 1048576.0;
    ServerProcess fast(dir / "site", std::chrono::milliseconds(0));
    ServerProcess slow(dir / "site", std::chrono::milliseconds(20));
    std::printf("%d files, %.1f MB, %d at once; the player runs at %d frames per second\n", kFiles, megabytes,
                kParallel, kFrameRate);

    std::printf("scenario 1: no added latency\n");
    Scenario one = RunScenario(fast, files, dir / "one");
    Settle();
    Run fastFrames = RunDownloader(fast, files, dir / "one-fast", 2 * kFrameRate);
    Report(one, megabytes, "");
    Print("(a) downloader, frames twice as fast", fastFrames, megabytes);
    double best = std::min(one.curl.ok ? one.curl.seconds : 1e9, one.aria.ok ? one.aria.seconds : 1e9);

    std::printf("scenario 2: 20 ms added to every request\n");
    Scenario two = RunScenario(slow, files, dir / "two");
    double floor = 2 * 0.020 * kFiles / kParallel + one.ours.seconds;
    char note[64];
    std::snprintf(note, sizeof note, "; floor (HEAD and GET per file) %.3f s", floor);
    Report(two, megabytes, note);

    const Run& a1 = one.ours;
    const Run& a2 = two.ours;
    bool ok = a1.ok && a2.ok && fastFrames.ok;
    std::printf("FIGURE ratio_vs_best_peer %.3f\n", a1.seconds / best);
    std::printf("FIGURE ratio_vs_latency_floor %.3f\n", a2.seconds / floor);
    std::printf("FIGURE cpu_ms_per_mb %.3f\n", a1.cpuSeconds * 1000 / megabytes);
    std::printf("FIGURE max_main_thread_ms_per_frame %.3f\n", std::max(a1.maxFrameMs, a2.maxFrameMs));
    return ok ? 0 : 1;
}
