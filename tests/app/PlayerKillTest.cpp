// The real player process against the real local service, killed (SIGKILL) at chosen moments of the update and
// started again each time: after each kill the set that the next start chooses is whole (the saved version 2 with
// every file it lists, or no saved set and the packed version 1), and the last start enters the game with every
// file of version 2 verified. Over two versions, kills where the files on disk and the saved set disagree leave
// neither another version's sound bank under its plain name nor the files of an older version.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/Files.h"
#include "engine/io/Json.h"
#include "stashel/core/Utility.h"
#include "support/TempDir.h"
#include "tools/content/DemoContent.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child process with its output in a file; killed when it is still running at the end.
class Process {
public:
    Process(const std::vector<std::string>& args, const fs::path& output) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::vector<char*> argv;
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (running()) Kill();
    }
    bool started() const { return pid_ > 0; }
    bool running() {
        if (pid_ <= 0 || exited_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return !exited_;
    }
    void Kill() {
        ::kill(pid_, SIGKILL);
        Wait();
    }
    int Wait() {
        int status = 0;
        if (!exited_ && ::waitpid(pid_, &status, 0) == pid_) {
            exited_ = true;
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return code_;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int code_ = -1;
};

// Polls a condition of the files on disk until it holds, the process ended, or the time-out.
bool WaitFor(Process& process, const std::function<bool()>& condition, std::chrono::seconds timeout = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        if (!process.running()) return condition();
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

class PlayerKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string module = engine::ReadFile(DEMO_ENTRY_MODULE).value_or("");
        ASSERT_FALSE(module.empty());
        content::DemoOptions options;
        options.entryModule = module;
        options.version = 1;
        options.buildIn = true;
        content::DemoSet(options).WritePacked(dir / "packed");
        published = Publish(2);
        const fs::path resources = fs::path(SOURCE_DIR) / "Assets" / "Resources";
        fs::create_directories(dir / "packed" / "Resources");
        for (const auto& entry : fs::directory_iterator(resources))
            fs::copy_file(entry.path(), dir / "packed" / "Resources" / entry.path().filename());
        server = std::make_unique<Process>(
            std::vector<std::string>{DEVSERVER, "--content", (dir / "site" / "cdn").string(), "--state",
                                     (dir / "service").string(), "--endpoints", (dir / "endpoints.json").string(),
                                     "--slow-ms", "15", "--config", (fs::path(SOURCE_DIR) / "tools/demo/config").string()},
            dir / "devserver.out");
        ASSERT_TRUE(server->started());
        ASSERT_TRUE(WaitFor(*server, [&] { return fs::exists(dir / "endpoints.json"); }, 30s));
        const engine::Json endpoints = engine::Json::parse(engine::ReadFile(dir / "endpoints.json").value());
        https = endpoints["https"];
        ca = endpoints["caFile"];
    }

    // A version on the server, next to the earlier ones: the service then names it in its hot-update answer.
    content::Published Publish(std::int64_t version) {
        content::DemoOptions options;
        options.entryModule = engine::ReadFile(DEMO_ENTRY_MODULE).value_or("");
        options.version = version;
        options.fillerBundles = 40;
        options.fillerSize = 256 * 1024;
        return content::DemoSet(options).WriteServer(dir / "site" / "cdn");
    }

    std::unique_ptr<Process> StartPlayer(int run) {
        return std::make_unique<Process>(
            std::vector<std::string>{PLAYER, "--data", (dir / "data").string(), "--cache", (dir / "cache").string(),
                                     "--packed", (dir / "packed").string(), "--device-file",
                                     (fs::path(SOURCE_DIR) / "tools/demo/device.json").string(), "--config-prod", https,
                                     "--config-test", https, "--ca-file", ca, "--answer", "quit", "--seed",
                                     std::to_string(run + 1)},
            dir / ("player-" + std::to_string(run) + ".out"));
    }

    fs::path Local(const std::string& name) const { return dir / "data" / "Bundles" / name; }
    // Files of version 2 that are downloaded whole, and whether one is part-way.
    std::size_t WholeFiles(bool* partial = nullptr) const {
        std::size_t whole = 0;
        for (const auto& [name, file] : published.bundles) {
            const auto length = engine::FileLength(Local(file.name));
            if (length && *length == file.size) ++whole;
            if (partial && length && *length > 0 && *length < file.size) *partial = true;
        }
        return whole;
    }
    // The set that the next start chooses is whole: the saved version 2 with each of its files as listed, or no
    // saved set (the packed version 1, whose files nothing touches).
    void ExpectWholeSet(const std::string& when) {
        const fs::path saved = Local("versions.json");
        if (!fs::exists(saved)) return;
        EXPECT_EQ(stashel::Utility::ComputeHash(saved.string()), published.versions.hash) << when;
        ExpectPublished(when);
    }
    // Every file of the published set is here (or shipped) and is the listed one.
    void ExpectPublished(const std::string& when) {
        for (const auto& file : published.manifests)
            EXPECT_EQ(stashel::Utility::ComputeHash(Local(file.name).string()), file.hash) << when << " " << file.name;
        // A bundle that version 1 shipped with the same bytes (so the same name) is read from the packed content.
        for (const auto& [name, file] : published.bundles) {
            const fs::path packed = dir / "packed" / "Bundles" / file.name;
            const fs::path path = fs::exists(Local(file.name)) || !fs::exists(packed) ? Local(file.name) : packed;
            EXPECT_EQ(stashel::Utility::ComputeHash(path.string()), file.hash) << when << " " << name;
        }
    }

    // The files that the download folder may hold with `set` chosen: its manifests, its bundles that the packed
    // content does not ship under the same name, and the asset system's own files.
    std::set<std::string> Allowed(const content::Published& set) const {
        std::set<std::string> allowed{"versions.json", ".verified.json"};
        for (const auto& file : set.manifests) allowed.insert(file.name);
        for (const auto& [name, file] : set.bundles)
            if (!fs::exists(dir / "packed" / "Bundles" / file.name)) allowed.insert(file.name);
        return allowed;
    }
    std::set<std::string> FilesHere() const {
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(Local("")))
            if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), Local("")).string());
        return files;
    }
    // What the record of plain-named files says of a file it holds as whole is what the file holds.
    void ExpectHonestRecord(const std::string& name, const std::string& when) {
        const auto text = engine::ReadFile(Local(".verified.json"));
        if (!text) return;
        const engine::Json record = engine::Json::parse(*text, nullptr, false);
        if (!record.is_object() || !record["files"].contains(name)) return;
        const engine::Json& entry = record["files"][name];
        if (!entry.value("whole", false)) return;
        EXPECT_EQ(entry.value("hash", ""), stashel::Utility::ComputeHash(Local(name).string())) << when;
    }

    support::TempDir dir;
    content::Published published;
    std::unique_ptr<Process> server;
    std::string https, ca;
};

TEST_F(PlayerKillTest, EveryStartAfterAKillChoosesAWholeSetAndTheLastEntersWithVersion2) {
    const std::size_t files = published.bundles.size();
    int run = 0, kills = 0, insideTransfer = 0;
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        std::mt19937 random(seed);
        // Where to kill: after a random number of whole files, inside a transfer (a file part-way) after about half
        // as many, and last once the new set is saved (before the old files are deleted or the entry ran).
        const int kind = seed == 6 ? 2 : static_cast<int>(seed % 2);
        const std::size_t after = random() % (files / 2) + static_cast<std::size_t>(kills) * 2;
        auto player = StartPlayer(run++);
        ASSERT_TRUE(player->started());
        const std::string when = "seed " + std::to_string(seed) + " kind " + std::to_string(kind);
        const bool reached = WaitFor(*player, [&] {
            bool partial = false;
            const std::size_t whole = WholeFiles(&partial);
            if (kind == 0) return whole > after;
            if (kind == 1) return partial && whole >= after / 2;
            return fs::exists(Local("versions.json"));
        });
        if (!player->running()) {
            // The update was over before that moment came; this start simply finished.
            EXPECT_EQ(player->Wait(), 0) << when;
        } else {
            player->Kill();
            ++kills;
            insideTransfer += reached && kind == 1;
        }
        ExpectWholeSet(when);
    }
    EXPECT_EQ(kills, 6);
    EXPECT_GE(insideTransfer, 1);
    auto last = StartPlayer(run++);
    ASSERT_TRUE(last->started());
    EXPECT_EQ(last->Wait(), 0) << engine::ReadFile(dir / ("player-" + std::to_string(run - 1) + ".out")).value_or("");
    const std::string output = engine::ReadFile(dir / ("player-" + std::to_string(run - 1) + ".out")).value_or("");
    EXPECT_NE(output.find("tazu-player: entered the game (exit 0)"), std::string::npos) << output;
    ASSERT_TRUE(fs::exists(Local("versions.json")));
    ExpectPublished("the last start");
}

// Two versions in turn, the player killed in the two windows where the files on disk and the saved set disagree:
// right after version 2 is saved, before the files that only version 1 lists are deleted; then, with version 3
// published, after its sound bank (kept under its plain name, changed at the same size) is downloaded, before
// version 3 is saved. The last start reaches version 3 with its own bank, and the download folder holds the files
// of version 3 only.
TEST_F(PlayerKillTest, EachVersionIsReachedWithItsOwnBankAndNothingOfTheOlderOnesIsLeft) {
    const std::string bank = "banks/music.bank";
    int run = 0;
    auto startAndKillWhen = [&](const std::function<bool()>& moment, const std::string& when) {
        auto player = StartPlayer(run++);
        ASSERT_TRUE(player->started());
        WaitFor(*player, moment);
        if (player->running()) {
            player->Kill();
        } else {
            EXPECT_EQ(player->Wait(), 0) << when;  // the update was over before that moment came
        }
    };
    auto lastStart = [&](const std::string& when) {
        auto player = StartPlayer(run++);
        ASSERT_TRUE(player->started());
        const std::string out = dir / ("player-" + std::to_string(run - 1) + ".out");
        EXPECT_EQ(player->Wait(), 0) << engine::ReadFile(out).value_or("");
        EXPECT_NE(engine::ReadFile(out).value_or("").find("tazu-player: entered the game (exit 0)"), std::string::npos);
        EXPECT_EQ(stashel::Utility::ComputeHash(Local("versions.json").string()), published.versions.hash) << when;
        EXPECT_EQ(stashel::Utility::ComputeHash(Local(bank).string()), published.Bundle(bank).hash) << when;
        ExpectPublished(when);
        // Nothing else is left, but what is listed for the next start to delete: the files of the set replaced when
        // a kill had come after the last download, so that this start found nothing missing and kept the old set.
        std::set<std::string> allowed = Allowed(published);
        if (const auto list = engine::ReadFile(Local(".replaced.json"))) {
            allowed.insert(".replaced.json");
            for (const auto& name : engine::Json::parse(*list, nullptr, false).value("files", engine::Json::array()))
                allowed.insert(name.get<std::string>());
        }
        for (const std::string& file : FilesHere()) EXPECT_TRUE(allowed.contains(file)) << when << ": " << file;
    };
    auto saved = [&] {
        return stashel::Utility::ComputeHash(Local("versions.json").string()) == published.versions.hash;
    };

    startAndKillWhen(saved, "version 2 saved");

    const std::string oldBank = published.Bundle(bank).hash;
    published = Publish(3);
    ASSERT_EQ(published.Bundle(bank).name, bank);
    ASSERT_NE(published.Bundle(bank).hash, oldBank);
    startAndKillWhen(
        [&] { return stashel::Utility::ComputeHash(Local(bank).string()) == published.Bundle(bank).hash && !saved(); },
        "version 3's bank downloaded");
    ExpectHonestRecord(bank, "after the kill with version 3's bank on disk");
    lastStart("version 3");
}

}  // namespace
