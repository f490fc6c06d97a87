/*
 * Exercises the handler that takes over the engine log and spreads messages over a file, a bounded
 * list of lines in memory and the handler installed before it. Create puts it in charge, Start
 * opens a file, Stop ends the writing and Dispose gives the engine log back. A writer thread fills
 * the file, so the tests read it after Flush, Stop or Dispose. Time stamps and file names come
 * from the fixture's clock, which tests move forward to get a later stamp or another file.
 */
#include "Assets/Scripts/AppLanuch/Log/LogHandler.h"

#include <gtest/gtest.h>

#include "LogFixture.h"
#include "engine/Debug.h"

using namespace tazu;
using engine::Debug;
using engine::LogType;
namespace fs = std::filesystem;

namespace {

class LogHandlerTest : public logtest::LogFixture {
protected:
    // Create already receives engine messages; Start adds the file. A test that uses this ends the
    // handler itself with Stop or Dispose.
    std::shared_ptr<LogHandler> StartHandler() {
        auto handler = LogHandler::Create();
        handler->Start();
        return handler;
    }
    // The file's messages without their time stamps ("|L|text").
    std::vector<std::string> FileMessages(const std::string& file) {
        std::vector<std::string> messages;
        // A stamp such as 07:56:23.045 takes 12 characters, so the kept text starts at the first
        // bar. Shorter lines stay whole, such as the empty line after an exception's text.
        for (auto& line : logtest::ReadLines(file)) messages.push_back(line.size() > 12 ? line.substr(12) : line);
        return messages;
    }
};

// One sequence of messages with what the file and the memory list must hold after it.
struct RepeatCase {
    std::string name;
    std::vector<std::string> logged;
    std::vector<std::string> file;    // after Stop
    // The [Repeat: n] lines are not counted here: five equal messages and another one leave three
    // lines plus one in memory, though the file has five.
    size_t memoryLines;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }


class RepeatTest : public LogHandlerTest, public testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatTest, ImmediateRepeatsAreCountedAndReportedBeforeTheNextMessage) {
    auto handler = StartHandler();
    for (auto& message : GetParam().logged) Debug::Log(message);
    std::string file = handler->currentLogFile();
    handler->Stop();  // reports a pending count too
    EXPECT_EQ(FileMessages(file), GetParam().file);
    EXPECT_EQ(handler->GetLocalLogs().size(), GetParam().memoryLines);
}

std::vector<std::string> Times(int n, const std::string& message) { return std::vector<std::string>(n, message); }
// Takes the first list by value so it can grow and be returned: Then(Times(2, "m"), {"n"}) gives
// m, m, n.
std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// At most three equal messages in a row are written. With five, the count of 4 covers two repeats
// that were written and two that were not. The braces in that case show that a logged text is not
// read as a format.
INSTANTIATE_TEST_SUITE_P(
    Sequences, RepeatTest,
    testing::Values(
        RepeatCase{"TwoThenOther", Then(Times(2, "m"), {"n"}), {"|L|m", "|L|m", "|L|[Repeat: 1]", "|L|n"}, 3},
        // Three in a row: none suppressed, yet the count covers all repeats after the first.
        RepeatCase{"ThreeThenOther", Then(Times(3, "m"), {"n"}), {"|L|m", "|L|m", "|L|m", "|L|[Repeat: 2]", "|L|n"}, 4},
        RepeatCase{"FiveThenOther", Then(Times(5, "{0} m {1}"), {"n"}),
                   {"|L|{0} m {1}", "|L|{0} m {1}", "|L|{0} m {1}", "|L|[Repeat: 4]", "|L|n"}, 4},
        // A count still pending when the writer stops is reported first.
        RepeatCase{"FourThenStop", Times(4, "m"), {"|L|m", "|L|m", "|L|m", "|L|[Repeat: 3]"}, 3},
        // After a start the last message is the empty text, so an empty first message is already a repeat.
        RepeatCase{"EmptyFirst", {"", "x"}, {"|L|", "|L|[Repeat: 1]", "|L|x"}, 2}),
    [](const auto& info) { return info.param.name; });

TEST_F(LogHandlerTest, TheTypeIsNotPartOfARepeatAndFlushReportsThePendingCount) {
    auto handler = StartHandler();
    // Four equal texts form one run despite their types, so the last one, the Assert, is
    // suppressed and the count is 3. The count line is marked L.
    for (LogType type : {LogType::Error, LogType::Warning, LogType::Log, LogType::Assert})
        Debug::Log(type, "same text");
    handler->Flush();
    EXPECT_EQ(FileMessages(handler->currentLogFile()),
              (std::vector<std::string>{"|E|same text", "|W|same text", "|L|same text", "|L|[Repeat: 3]"}));
    handler->Dispose();
}

TEST_F(LogHandlerTest, MemoryLinesAreBoundedAndTheCallersCopyStaysAsItWas) {
    auto handler = LogHandler::Create();
    // Logs one message more than the limit, m0 to m5000, so m0 is dropped and m1 becomes the
    // oldest line.
    for (int i = 0; i <= LogHandler::kLogsCount; ++i) Debug::Log(std::string("m").append(std::to_string(i)));
    auto lines = handler->GetLocalLogs();
    ASSERT_EQ(lines.size(), 5000u);
    EXPECT_EQ(lines.front(), "[12/18/2026 07:56:23] LogType : Log---m1]");
    EXPECT_EQ(lines.back(), "[12/18/2026 07:56:23] LogType : Log---m5000]");
    // The next line gets a stamp one second later and pushes out m1, while the list fetched
    // earlier must not change.
    logtest::fakeMillis += 1000;
    Debug::LogWarning("newer");
    EXPECT_EQ(lines.back(), "[12/18/2026 07:56:23] LogType : Log---m5000]");
    auto now = handler->GetLocalLogs();
    EXPECT_EQ(now.front(), "[12/18/2026 07:56:23] LogType : Log---m2]");
    EXPECT_EQ(now.back(), "[12/18/2026 07:56:24] LogType : Warning---newer]");
    handler->ClearLocalLogs();
    EXPECT_TRUE(handler->GetLocalLogs().empty());
    handler->Dispose();
}

TEST_F(LogHandlerTest, ABlockedTypeReachesNothingAndOthersGoEverywhere) {
    auto handler = StartHandler();
    Debug::SetLogTypeAllowed(LogType::Warning, false);
    Debug::LogWarning("blocked");
    handler->LogFormat(LogType::Warning, nullptr, "blocked too");  // the handler checks the filter itself
    Debug::LogError("shown");
    // An exception's text is stored with a line break after it, which shows up as the empty last
    // line in the file. The console gets it as an exception and not among the errors.
    Debug::LogException(std::runtime_error("thrown"));
    handler->Flush();
    EXPECT_EQ(FileMessages(handler->currentLogFile()), (std::vector<std::string>{"|E|shown", "|Ex|thrown", ""}));
    EXPECT_EQ(handler->GetLocalLogs(),
              (std::vector<std::string>{"[12/18/2026 07:56:23] LogType : Error---shown]",
                                        "[12/18/2026 07:56:23] LogType : Exception---thrown\n]"}));
    EXPECT_FALSE(log->Contains("blocked"));
    EXPECT_EQ(log->messages(LogType::Error), (std::vector<std::string>{"shown"}));
    EXPECT_EQ(log->messages(LogType::Exception), (std::vector<std::string>{"thrown"}));
    handler->Dispose();
}

// The handler receives messages from Create on but writes to a file only between Start and Stop,
// so the file has one of the three messages.
TEST_F(LogHandlerTest, WithoutAWriterMessagesReachMemoryAndConsoleOnly) {
    auto handler = LogHandler::Create();
    Debug::Log("before the start");
    handler->Start();
    std::string file = handler->currentLogFile();
    Debug::Log("while running");
    handler->Stop();
    Debug::Log("after the stop");
    EXPECT_EQ(FileMessages(file), (std::vector<std::string>{"|L|while running"}));
    EXPECT_EQ(handler->GetLocalLogs().size(), 3u);
    EXPECT_EQ(log->messages(LogType::Log).size(), 3u);
    handler->Dispose();
}

TEST_F(LogHandlerTest, WithoutConsoleEchoMessagesStillReachFileAndMemory) {
    LogHandler::SetIsPrintToConsole(false);
    auto handler = StartHandler();
    Debug::Log("quiet");
    handler->Flush();
    EXPECT_EQ(FileMessages(handler->currentLogFile()), (std::vector<std::string>{"|L|quiet"}));
    EXPECT_EQ(handler->GetLocalLogs().size(), 1u);
    EXPECT_TRUE(log->lines().empty());
    handler->Dispose();
}

TEST_F(LogHandlerTest, DisposeGivesTheEngineLogBackToThePreviousHandler) {
    auto previous = Debug::logHandler();
    auto handler = StartHandler();
    EXPECT_EQ(Debug::logHandler(), handler);
    // The name is the clock's time without separators: 2026-12-18 07:56:23 gives 20261218075623.
    EXPECT_EQ(handler->currentLogFile(), (logs() / "20261218075623.log").string());
    handler->Dispose();
    EXPECT_EQ(Debug::logHandler(), previous);
    Debug::Log("to the console only");
    EXPECT_TRUE(log->Contains("to the console only"));
}

TEST_F(LogHandlerTest, FileQueriesMatchFileNamesWithTheirDigitRunAndDate) {
    // Fourteen digits right before ".log" make a match; the eight of 20261218.log are not enough.
    // With an empty prefix other characters may come before the digits, as in the x name.
    for (const char* name : {"20261218075623.log", "20261217010101.log", "notes.log", "20261218.log",
                             "20261218075623.txt", "x20261218075623.log"})
        Touch(name);
    fs::create_directories(logs() / "20261218075624.log");  // a folder is not a log file
    // The order of a directory listing is not fixed, so names are sorted before they are compared.
    auto names = [](std::vector<std::string> files) {
        std::vector<std::string> out;
        for (auto& f : files) out.push_back(fs::path(f).filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(names(LogHandler::GetAllLogFiles()),
              (std::vector<std::string>{"20261217010101.log", "20261218075623.log", "x20261218075623.log"}));
    using namespace std::chrono;
    EXPECT_EQ(names(LogHandler::GetDateLogFiles(year_month_day{year{2026}, month{12}, day{17}})),
              (std::vector<std::string>{"20261217010101.log"}));
    // With a prefix set, files that lack it drop out although their digits fit.
    LogHandler::SetPrefixName("x");
    EXPECT_EQ(names(LogHandler::GetAllLogFiles()), (std::vector<std::string>{"x20261218075623.log"}));
}

TEST_F(LogHandlerTest, AQueryOfAMissingFolderReportsTheError) {
    // No handler has started, so the log folder does not exist yet. The error code tells this case
    // apart from a folder without log files.
    std::error_code error;
    EXPECT_TRUE(LogHandler::GetAllLogFiles(&error).empty());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST_F(LogHandlerTest, SettingsShapeTheFileName) {
    LogHandler::SetPrefixName("game_");
    LogHandler::SetLogExtension(".txt");
    // Text in single quotes is copied literally, so 07:56 becomes 07h56.
    LogHandler::SetDateTimeFormat("yyyy-MM-dd_HH'h'mm");
    auto handler = StartHandler();
    EXPECT_EQ(fs::path(handler->currentLogFile()).filename(), "game_2026-12-18_07h56.txt");
    handler->Dispose();
}

// Counts what reaches the engine log's console while no file logger is installed.
class Counting final : public engine::ILogHandler {
public:
    // Atomic because several threads raise it at once.
    std::atomic<long> count{0};
    void LogFormat(LogType, const engine::Object*, const std::string&) override { ++count; }
    void LogException(const std::exception&, const engine::Object*) override { ++count; }
};

TEST_F(LogHandlerTest, TheHandlerCanBeReplacedWhileOtherThreadsLog) {
    auto console = std::make_shared<Counting>();
    // Each round's handler takes over from this one and gives the engine log back to it, so the
    // threads can log between rounds too.
    Debug::SetLogHandler(console);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop changes it while the threads run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (long i = 0; !stop; ++i) Debug::Log("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    std::vector<std::string> files;
    for (int round = 0; round < 30; ++round) {
        auto handler = StartHandler();
        files.push_back(handler->currentLogFile());
        // File names have whole seconds, so this step gives the next Start another file. The
        // following round begins in that same second and appends to that file, which therefore
        // appears twice in the list.
        logtest::fakeMillis += 1000;
        handler->Start();  // a new file while others log
        files.push_back(handler->currentLogFile());
        handler->Dispose();
    }
    // By now the clock has moved 30 seconds, to 07:56:53, so the stamps checked below still begin
    // with 07:5.
    stop = true;
    for (auto& t : threads) t.join();
    // Every line that reached a file is whole.
    for (auto& file : files)
        for (auto& line : logtest::ReadLines(file))
            EXPECT_TRUE(line.rfind("07:5", 0) == 0 && line.find("|L|thread ") == 12) << line;
}

}  // namespace
