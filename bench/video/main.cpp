// The intro video as the launcher plays it: a 1920x1080 H.264 clip (30 frames a second, with a sound track, made at
// run time with the ffmpeg command) played once by the engine's video player into a 1280x720 render target, the
// player on the real clock at 60 frames per second. Three runs per side, every run printed and the median taken.
// Figures:
//   max_main_thread_ms_per_shown_frame: the longest frame (wall time of one player step on the main thread) among
//     the frames that showed a new video frame; the median over the runs of each run's longest.
//   decode_cpu_ratio_vs_ffmpeg: the CPU time that the player's threads other than the main thread (the decoder)
//     spend per video frame, against `ffmpeg -i clip -s 1280x720 -pix_fmt rgba -f rawvideo -` (its rusage) on the same
//     clip, the median of each side. The peer runs as the decoder does: one decoding thread, one filter thread,
//     bilinear scaling, its output thrown away. The decoder also decodes (and drops) the sound track; ffmpeg's raw
//     video output leaves it alone.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/ThreadTimes.h"
#include "engine/scene/GameObject.h"
#include "engine/Player.h"
#include "engine/image/RenderTexture.h"
#include "engine/video/VideoPlayer.h"
#include "support/TempDir.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::ThreadCpu;
using bench::ThreadTimes;

constexpr int kRuns = 3;
constexpr int kFrameRate = 60;
constexpr int kClipRate = 30;
constexpr int kClipSeconds = 8;
constexpr int kClipFrames = kClipRate * kClipSeconds;
constexpr int kTargetWidth = 1280;
constexpr int kTargetHeight = 720;

struct Run {
    bool ok = false;
    double maxShownFrameMs = 0;     // wall time of the longest step that showed a new frame
    double maxShownFrameCpuMs = 0;  // the main thread's CPU time in the step that used the most
    double p99ShownFrameMs = 0;
    long shownFrames = 0;
    double decodeCpuSeconds = 0;  // the other threads' CPU time
    double seconds = 0;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Runs a command to its end, its standard output into `output`; its CPU time (user and system) goes to `cpu`.
bool Spawn(const std::vector<std::string>& arguments, const fs::path& output, double& cpu) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeClip(const fs::path& clip) {
    double cpu = 0;
    const std::string seconds = std::to_string(kClipSeconds);
    return Spawn({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=s=1920x1080:r=" + std::to_string(kClipRate) + ":d=" + seconds, "-f", "lavfi", "-i",
                  "sine=frequency=440:duration=" + seconds, "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                  "yuv420p", "-g", "60", "-c:a", "aac", "-shortest", clip.string()},
                 "/dev/null", cpu);
}

// The player on the real clock, its frames on a fixed schedule as a display's refresh paces them, until the clip
// has played to its end.
Run RunPlayer(const fs::path& clip, const fs::path& folder) {
    engine::PlayerOptions options;
    options.persistentDataPath = (folder / "data").string();
    options.streamingAssetsPath = (folder / "packed").string();
    options.temporaryCachePath = (folder / "cache").string();
    options.manualClock = false;
    options.targetFrameRate = kFrameRate;
    engine::Player player(options);
    auto* video = engine::GameObject::Create("VideoPlayer")->AddComponent<engine::VideoPlayer>();
    video->targetTexture = engine::RenderTexture::GetTemporary(kTargetWidth, kTargetHeight, 24);
    video->url = clip.string();
    video->isLooping = false;
    player.Step();

    Run run;
    std::vector<double> shownMs;
    const auto threads0 = ThreadTimes();
    const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kFrameRate));
    const auto begin = Clock::now();
    const auto deadline = begin + std::chrono::seconds(kClipSeconds * 4 + 30);
    auto next = begin;
    video->Play();
    int64_t shown = video->frame();
    bool started = false;
    while (Clock::now() < deadline) {
        const auto start = Clock::now();
        const double cpuStart = ThreadCpu();
        player.Step();
        const double ms = Seconds(Clock::now() - start) * 1000;
        const double cpuMs = (ThreadCpu() - cpuStart) * 1000;
        started = started || video->isPlaying();
        if (video->frame() != shown && video->frame() >= 0) {
            shown = video->frame();
            ++run.shownFrames;
            shownMs.push_back(ms);
            run.maxShownFrameMs = std::max(run.maxShownFrameMs, ms);
            run.maxShownFrameCpuMs = std::max(run.maxShownFrameCpuMs, cpuMs);
        }
        if (started && !video->isPlaying()) break;  // the end of the clip
        next += frame;
        const auto now = Clock::now();
        if (next < now) next = now;  // a late frame moves the schedule, as a missed refresh does
        std::this_thread::sleep_until(next);
    }
    run.seconds = Seconds(Clock::now() - begin);
    // Before the player goes: its decoder thread ends with it, and with it its statistics.
    const long self = gettid();
    for (const auto& [tid, seconds] : ThreadTimes())
        if (tid != self) run.decodeCpuSeconds += seconds - (threads0.count(tid) ? threads0.at(tid) : 0);
    run.ok = started && !video->isPlaying() && video->frame() == kClipFrames - 1;
    if (!shownMs.empty()) {
        std::sort(shownMs.begin(), shownMs.end());
        run.p99ShownFrameMs = shownMs[std::min(shownMs.size() - 1, shownMs.size() * 99 / 100)];
    }
    return run;
}

Run RunFfmpeg(const fs::path& clip) {
    Run run;
    const auto begin = Clock::now();
    run.ok = Spawn({"ffmpeg", "-hide_banner", "-loglevel", "error", "-threads", "1", "-i", clip.string(),
                    "-filter_threads", "1", "-sws_flags", "bilinear", "-s", "1280x720", "-pix_fmt", "rgba", "-f",
                    "rawvideo", "-"},
                   "/dev/null", run.decodeCpuSeconds);
    run.seconds = Seconds(Clock::now() - begin);
    return run;
}

template <class Key>
double Median(std::vector<Run> runs, Key key) {
    std::sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) { return key(a) < key(b); });
    return key(runs[runs.size() / 2]);
}

double CpuMsPerFrame(const Run& r) { return r.decodeCpuSeconds * 1000 / kClipFrames; }

}  // namespace

int main() {
    support::TempDir dir;
    const fs::path clip = dir / "intro.mp4";
    std::printf("video: a %d s clip of 1920x1080 at %d fps (%d frames) into a %dx%d target at %d fps; load %s\n",
                kClipSeconds, kClipRate, kClipFrames, kTargetWidth, kTargetHeight, kFrameRate, LoadAverage().c_str());
    if (!MakeClip(clip)) {
        std::fprintf(stderr, "video: ffmpeg could not make the clip\n");
        return 1;
    }
    std::vector<Run> ours, peer;
    for (int i = 0; i < kRuns; ++i) {
        ours.push_back(RunPlayer(clip, dir / ("run" + std::to_string(i))));
        const Run& r = ours.back();
        std::printf("  player  run %d: %s %.2f s, %ld frames shown, longest shown frame %.3f ms (CPU %.3f ms, p99 "
                    "%.3f ms), decoder %.3f ms CPU per frame\n",
                    i + 1, r.ok ? "ok" : "FAILED", r.seconds, r.shownFrames, r.maxShownFrameMs, r.maxShownFrameCpuMs,
                    r.p99ShownFrameMs, CpuMsPerFrame(r));
        peer.push_back(RunFfmpeg(clip));
        const Run& p = peer.back();
        std::printf("  ffmpeg  run %d: %s %.2f s, %.3f ms CPU per frame\n", i + 1, p.ok ? "ok" : "FAILED", p.seconds,
                    CpuMsPerFrame(p));
    }
    const bool ok = std::all_of(ours.begin(), ours.end(), [](const Run& r) { return r.ok; }) &&
                    std::all_of(peer.begin(), peer.end(), [](const Run& r) { return r.ok; });
    std::printf("load at the end %s\n", LoadAverage().c_str());
    std::printf("FIGURE max_main_thread_ms_per_shown_frame %.3f\n",
                Median(ours, [](const Run& r) { return r.maxShownFrameMs; }));
    std::printf("FIGURE decode_cpu_ratio_vs_ffmpeg %.3f\n", Median(ours, CpuMsPerFrame) / Median(peer, CpuMsPerFrame));
    return ok ? 0 : 1;
}
