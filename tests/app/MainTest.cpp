// The player executable run as a user runs it: exit codes for bad settings, and against a dead configuration
// service an unattended start that gives up, whose log file tells how it ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/PlayerProcess.h"
#include "engine/io/Files.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Outcome {
    int code = -1;
    std::string output;
};

Outcome RunPlayer(const support::TempDir& dir, const std::vector<std::string>& args) {
    const fs::path out = dir / "player.out";
    const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Outcome run;
    {
        support::ChildProcess player(args, -1, file, file);
        ::close(file);
        run.code = player.Wait(120s).value_or(-1);
    }
    run.output = engine::ReadFile(out).value_or("");
    return run;
}

// The log file that the player named on its output.
std::string LogFile(const std::string& output) {
    const std::string tag = "log file: ";
    const std::size_t at = output.find(tag);
    if (at == std::string::npos) return "";
    const std::size_t end = output.find('\n', at);
    return engine::ReadFile(output.substr(at + tag.size(), end - at - tag.size())).value_or("");
}

TEST(MainTest, BadSettingsEndWithExitTwoAndALineThatNamesTheSetting) {
    struct Case {
        std::vector<std::string> extra;
        std::string line;
        bool packed = true;
    };
    const std::vector<Case> cases = {
        {{"--config-prod", "/configuration"}, "tazu-player: a bad value for \"config-prod\""},
        {{"--config-test", "file:///etc/passwd"}, "tazu-player: a bad value for \"config-test\""},
        {{}, "tazu-player: no packed folder: give --packed DIR", false},
        {{"--retries", "many"}, "tazu-player: a bad value for \"retries\""},
    };
    for (const auto& c : cases) {
        support::TempDir dir;
        std::vector<std::string> args = apptest::PlayerArgs(dir.path(), c.extra);
        if (!c.packed) args.erase(args.begin() + 1, args.begin() + 3);  // "--packed DIR"
        const Outcome run = RunPlayer(dir, args);
        EXPECT_EQ(run.code, 2) << c.line << "\n" << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
    }
}

// Unattended "retry" with no retries left declines the first dialog at once: the start ends with exit 5, and the log
// file has the endpoints, the dialog with its answer, the host call and the exit code with its meaning.
TEST(MainTest, AnUnattendedStartAgainstADeadServiceGivesUpAndTheLogSaysHow) {
    support::TempDir dir;
    const std::vector<std::string> args = apptest::PlayerArgs(dir.path(), {"--answer", "retry", "--retries", "0"});
    const std::string dead = args[12];  // the --config-test value
    const Outcome run = RunPlayer(dir, args);
    EXPECT_EQ(run.code, 5) << run.output;
    const std::string log = LogFile(run.output);
    ASSERT_FALSE(log.empty()) << run.output;
    const std::string question = "\"获取热更信息失败，是否重试？\"";
    const std::vector<std::string> lines = {
        "tazu-player: configuration service: production " + dead + ", test " + dead,
        "tazu-player: no retries left after 0; the dialog " + question + " is answered quit",
        "MessageBox: " + question + " answered quit",
        "MobileAPI: host call killApp",
        "tazu-player: exit 5: ended by the player",
    };
    std::size_t at = 0;
    for (const auto& line : lines) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << "missing, or out of order: " << line << "\n" << log;
    }
}

}  // namespace
