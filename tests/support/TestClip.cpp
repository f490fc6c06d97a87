/*
 * Builds an ffmpeg command line from the clip's fields, runs it without a shell and hands back its
 * log text on failure. The shade written into a frame and the one GreyOf predicts come from the
 * same formula, so the two must change together.
 */
#include "support/TestClip.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace support {
namespace {

// Runs a command without a shell, its output into `log`; true when it exits with 0.
bool RunCommand(const std::vector<std::string>& arguments, const std::filesystem::path& log) {
    std::vector<char*> argv;
    // posix_spawnp wants non-const pointers but does not write through them; `arguments` must
    // outlive the call.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    // A signal may interrupt the wait, which is then taken up again so the child is still reaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool TestClip::Write(const std::filesystem::path& file, std::string* error) const {
    const double seconds = static_cast<double>(frames) / frameRate;
    std::ostringstream video, audio, shade;
    video << "color=c=black:s=" << width << "x" << height << ":r=" << frameRate << ":d=" << seconds;
    audio << "sine=frequency=440:duration=" << seconds;
    // N is the frame's index: luma is 20, 40, 60 and so on, and chroma 128 means no colour.
    shade << "geq=lum='20+20*N':cb=128:cr=128";
    std::vector<std::string> command{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     video.str()};
    if (audioTracks > 0) command.insert(command.end(), {"-f", "lavfi", "-i", audio.str()});
    command.insert(command.end(), {"-vf", shade.str(), "-map", "0:v"});
    // Maps the one sine input again for each track, so the tracks sound alike.
    for (int i = 0; i < audioTracks; ++i) command.insert(command.end(), {"-map", "1:a"});
    command.insert(command.end(), {"-c:v", "mpeg4", "-q:v", "1", "-g", std::to_string(keyFrameInterval), "-pix_fmt",
                                   "yuv420p", "-frames:v", std::to_string(frames)});
    if (audioTracks > 0) command.insert(command.end(), {"-c:a", "aac"});
    command.push_back(file.string());
    const auto log = file.string() + ".log";
    if (RunCommand(command, log)) return true;
    if (error) {
        std::ifstream in(log);
        *error = "ffmpeg failed: " + std::string(std::istreambuf_iterator<char>(in), {});
    }
    return false;
}

// Turns video-range luma (16 to 235) into 0 to 255: index 0 gives 4 * 255 / 219 = 4, index 1 gives
// 27. Index 10 gives 237; from 11 on the result passes 255.
int TestClip::GreyOf(int index) { return (20 + 20 * index - 16) * 255 / 219; }

}  // namespace support
