/*
 * Drives the static switch that creates and drops the file log handler. Switching on installs a
 * handler with a file; switching off finishes the file and gives the engine log back. The player's
 * quit does the same, and in the editor so does the destruction of a keeper object. Files are
 * named by the clock's second, so tests step the clock when each start should get its own file.
 */
#include "Assets/Scripts/AppLanuch/Log/Logger.h"

#include <gtest/gtest.h>

#include "Assets/Scripts/AppLanuch/Log/LogHandler.h"
#include "Assets/Scripts/AppLanuch/MobileAPI.h"
#include "LogFixture.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/host/DesktopHost.h"
#include "engine/scene/GameObject.h"

using namespace tazu;
using engine::Debug;
namespace fs = std::filesystem;

namespace {

class LoggerTest : public logtest::LogFixture {};

TEST_F(LoggerTest, SwitchingOnTwiceMakesOneHandlerAndOneFile) {
    Logger::SetIsOn(false);  // while off: nothing
    // While the logger is off both results are empty, so callers check them before dereferencing.
    EXPECT_FALSE(Logger::currentLogFile());
    EXPECT_FALSE(Logger::GetLocalLogs());
    Logger::SetIsOn(true);
    auto handler = Logger::currentLogHandler();
    // A second handler would show up as a file named for second 28. The name keeps the 23 of the
    // first start, while the line logged later is stamped 28.
    logtest::fakeMillis += 5000;
    Logger::SetIsOn(true);
    EXPECT_EQ(Logger::currentLogHandler(), handler);
    EXPECT_EQ(Debug::logHandler(), handler);
    EXPECT_EQ(*Logger::currentLogFile(), (logs() / "20261218075623.log").string());
    EXPECT_EQ(Logger::logPath(), logs().string());
    Debug::Log("hello");
    EXPECT_EQ(Logger::GetLocalLogs()->size(), 1u);
    Logger::SetIsOn(false);
    EXPECT_FALSE(Logger::isOn());
    EXPECT_FALSE(Logger::currentLogHandler());
    EXPECT_EQ(Logger::GetAllLogFiles().size(), 1u);
    EXPECT_EQ(logtest::ReadLines(logs() / "20261218075623.log"), (std::vector<std::string>{"07:56:28.045|L|hello"}));
}

TEST_F(LoggerTest, ASecondStartInTheSameSecondAppendsToTheSameFile) {
    Logger::TurnOn();
    Debug::Log("first");
    Logger::TurnOff();
    // 23.045 plus half a second is still second 23, so the next start finds the existing file and
    // does not write the byte-order mark again.
    logtest::fakeMillis += 500;
    Logger::TurnOn();
    Debug::Log("second");
    Logger::TurnOff();
    std::string text = logtest::ReadText(logs() / "20261218075623.log");
    // The literal is split because a hex escape takes in all hex digits after it, so the 07 would
    // otherwise join \xBF.
    EXPECT_EQ(text, "\xEF\xBB\xBF" "07:56:23.045|L|first\n07:56:23.545|L|second\n");
    EXPECT_EQ(Logger::GetAllLogFiles().size(), 1u);
}

TEST_F(LoggerTest, NothingSwitchesOnWhenThePlayerIsNotPlaying) {
    engine::Application::Quit();
    // The quit takes effect during this step; after it, switching on must not even create the
    // folder.
    player().Step();
    Logger::SetIsOn(true);
    Logger::TurnOn();
    EXPECT_FALSE(Logger::isOn());
    EXPECT_FALSE(fs::exists(logs()));
}

TEST_F(LoggerTest, TheLastLinesBeforeKillAppReachTheFile) {
    engine::DesktopHost::Install(MobileAPI::androidClassPath);
    Logger::TurnOn();
    std::string file = *Logger::currentLogFile();
    player().Step();
    // All three are written, since suppression begins with the fourth. The log line of the host
    // call below ends the run and so brings out the count of 2 first.
    for (int i = 0; i < 3; ++i) Debug::LogError("going down");
    MobileAPI::Instance()->SendMessage("killApp", "");
    player().Step();
    EXPECT_TRUE(player().stopped());
    EXPECT_FALSE(Logger::isOn());
    EXPECT_NE(Debug::logHandler(), nullptr);
    EXPECT_EQ(logtest::ReadLines(file),
              (std::vector<std::string>{"07:56:23.045|E|going down", "07:56:23.045|E|going down",
                                        "07:56:23.045|E|going down", "07:56:23.045|L|[Repeat: 2]",
                                        "07:56:23.045|L|MobileAPI: host call killApp"}));
}

TEST_F(LoggerTest, SwitchingOnAgainAddsNoFurtherQuitHandler) {
    // The player may have quit handlers already, so the test compares with this number: six starts
    // must add just one.
    const size_t before = player().quittingHandlerCount();
    for (int i = 0; i < 5; ++i) {
        Logger::TurnOn();
        Logger::TurnOff();
        logtest::fakeMillis += 1000;
    }
    Logger::TurnOn();
    EXPECT_EQ(player().quittingHandlerCount(), before + 1);
    // The one handler still switches the logger off as the player quits.
    engine::Application::Quit();
    player().Step();
    EXPECT_FALSE(Logger::isOn());
}

TEST_F(LoggerTest, ThePendingRepeatCountIsWrittenWhenThePlayerQuits) {
    Logger::TurnOn();
    std::string file = *Logger::currentLogFile();
    // Three of the six lines are written, and the pending count of 5 becomes the fourth line on
    // quitting.
    for (int i = 0; i < 6; ++i) Debug::Log("again");
    engine::Application::Quit();
    player().Step();
    auto lines = logtest::ReadLines(file);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "07:56:23.045|L|[Repeat: 5]");
}

TEST_F(LoggerTest, DayQueriesUseTheLoggersClock) {
    Touch("20261218000000.log");
    Touch("20261217235959.log");
    Touch("20261216120000.log");
    auto names = [](std::vector<std::string> files) {
        for (auto& f : files) f = fs::path(f).filename().string();
        return files;
    };
    // The argument counts calendar days back, not spans of 24 hours: at 07:56 on the 18th, a file
    // from 23:59:59 on the 17th is already one day back.
    EXPECT_EQ(names(Logger::GetLastDayLogFiles(0)), (std::vector<std::string>{"20261218000000.log"}));
    EXPECT_EQ(names(Logger::GetLastDayLogFiles(1)), (std::vector<std::string>{"20261217235959.log"}));
    logtest::fakeMillis = logtest::Millis(2027, 1, 1, 0, 0, 1);  // across a year's end
    // From 1 January, 31 December is 1 day back and 16 December is 16.
    EXPECT_EQ(names(Logger::GetLastDayLogFiles(16)), (std::vector<std::string>{"20261216120000.log"}));
}

TEST_F(LoggerTest, SwitchingOnAndOffWhileManyThreadsLogLosesNoWholeLine) {
    Logger::SetIsPrintToConsole(false);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (long i = 0; !stop; ++i) Debug::Log(std::string("t").append(std::to_string(t)).append(" #").append(std::to_string(i)));
        });
    for (int round = 0; round < 40; ++round) {
        Logger::TurnOn();
        std::this_thread::yield();
        Logger::TurnOff();
        // Gives each of the 40 rounds its own file, which the count at the end depends on.
        logtest::fakeMillis += 1000;
    }
    stop = true;
    for (auto& t : threads) t.join();
    size_t files = 0;
    for (auto& file : Logger::GetAllLogFiles()) {
        ++files;
        // Starts at -1 so that a thread's line #0 passes the check, and anew for each file, so
        // order is checked within one file.
        std::vector<long> last(6, -1);
        for (auto& line : logtest::ReadLines(file)) {
            // Lines of one thread come in the order they were logged.
            ASSERT_EQ(line.substr(12, 4), "|L|t") << line;
            // The 12-character stamp and "|L|t" put the thread number at index 16. Reading one
            // character is enough for threads 0 to 5.
            int t = line[16] - '0';
            long n = std::stol(line.substr(line.find('#') + 1));
            EXPECT_GT(n, last[t]);
            last[t] = n;
        }
    }
    EXPECT_EQ(files, 40u);
}

// Runs the player in editor mode, where switching on also makes the keeper object.
class EditorLoggerTest : public LoggerTest {
protected:
    engine::PlayerOptions Options() override {
        auto options = LoggerTest::Options();
        options.isEditor = true;
        return options;
    }
};

TEST_F(EditorLoggerTest, AKeeperSwitchesTheLoggerOffWhenDestroyed) {
    // In the editor the folder is taken as it is, relative to the working folder; keep it inside the test's folder.
    Logger::SetLogDir((dir / "EditorLogs").string());
    Logger::TurnOn();
    EXPECT_EQ(Logger::logPath(), (dir / "EditorLogs").string());
    auto* keeper = engine::GameObject::Find("Logger");
    ASSERT_NE(keeper, nullptr);
    // A scene load that destroyed the keeper would switch the logger off with it.
    EXPECT_TRUE(keeper->dontDestroyOnLoad);
    EXPECT_NE(keeper->GetComponent<Logger::LoggerComponent>(), nullptr);
    // Switching off leaves the keeper in the scene, so the next start uses it again. Both starts
    // fall in the same second and share one file.
    Logger::TurnOff();
    Logger::TurnOn();  // the keeper is made once
    std::vector<engine::GameObject*> roots = engine::GameObject::Roots();
    EXPECT_EQ(std::count_if(roots.begin(), roots.end(), [](auto* r) { return r->name == "Logger"; }), 1);
    Debug::Log("kept");
    engine::Object::Destroy(keeper);
    // The keeper is gone after this step, and its destruction has finished the file, so "kept" can
    // be read.
    player().Step();
    EXPECT_FALSE(Logger::isOn());
    EXPECT_EQ(logtest::ReadLines(dir / "EditorLogs" / "20261218075623.log"),
              (std::vector<std::string>{"07:56:23.045|L|kept"}));
    Logger::TurnOn();  // a new keeper after the old one is gone
    EXPECT_NE(engine::GameObject::Find("Logger"), nullptr);
}

}  // namespace
