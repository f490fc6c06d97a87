/*
 * Runs the launcher's log writer against real files and compares what ends up on disk. Records are
 * queued with fixed times, and Flush, Dispose or the end of the writer's life has to bring them
 * into the file before a test reads it back. The retention cases fill a folder first, then start a
 * writer with a number of days to keep, wait on its passes() counter and compare the names that
 * are left.
 */
#include "Assets/Scripts/AppLanuch/Log/LoggerThread.h"

#include <gtest/gtest.h>

#include "Assets/Scripts/AppLanuch/Log/LogHandler.h"
#include "LogFixture.h"

using namespace tazu;
using engine::LogType;
namespace fs = std::filesystem;

namespace {

class LoggerThreadTest : public logtest::LogFixture {
protected:
    std::string file() const { return (logs() / "20261218075623.log").string(); }
    // The day is fixed and matches the one in file(), so a test chooses just the time of day:
    // At(7, 56, 23, 45) is written as 07:56:23.045.
    LogClock::TimePoint At(int hh, int mm, int ss, int ms) const {
        return LogClock::TimePoint(std::chrono::milliseconds(logtest::Millis(2026, 12, 18, hh, mm, ss, ms)));
    }
};

TEST_F(LoggerThreadTest, WritesRecordsInQueueOrderWithTheirQueueTimeAndTag) {
    LoggerThread writer;
    writer.Start(file(), 5);
    writer.Log(At(7, 56, 23, 45), LogType::Log, "info");
    writer.Log(At(7, 56, 23, 46), LogType::Error, "error");
    writer.Log(At(0, 0, 0, 0), LogType::Assert, "assert");  // queued later with an earlier time: order is kept
    writer.Log(At(23, 59, 59, 999), LogType::Warning, "warning");
    writer.Log(At(12, 1, 2, 3), LogType::Exception, "boom\n  at somewhere");
    // A type cast from 7 gets no tag, and the separators go with it, so time and message touch.
    writer.Log(At(12, 1, 2, 4), static_cast<LogType>(7), "untagged");
    writer.LogRepeat("bare line");
    writer.Dispose();  // everything queued before is in the file when it returns

    std::string text = logtest::ReadText(file());
    // The first three bytes are the UTF-8 byte order mark. They are a literal of their own because
    // a hex escape swallows the hex digits after it: \xBF followed by 07 would be read as one
    // escape.
    EXPECT_EQ(text,
              "\xEF\xBB\xBF"
              "07:56:23.045|L|info\n"
              "07:56:23.046|E|error\n"
              "00:00:00.000|A|assert\n"
              "23:59:59.999|W|warning\n"
              "12:01:02.003|Ex|boom\n  at somewhere\n"
              "12:01:02.004untagged\n"
              "bare line\n");
    // Neither a late record nor a late flush may change the file once Dispose has returned.
    writer.Log(At(1, 0, 0, 0), LogType::Log, "after the stop");
    writer.Flush();
    EXPECT_EQ(logtest::ReadText(file()), text);
}

TEST_F(LoggerThreadTest, ASecondWriterOnTheSameFileAppendsWithoutASecondMark) {
    for (const char* message : {"first start", "second start"}) {
        // The writer lives for one turn of the loop and is not stopped by hand, so its destructor
        // has to finish the file before the next writer opens it.
        LoggerThread writer;
        writer.Start(file(), 5);
        writer.Log(At(7, 56, 23, 45), LogType::Log, message);
    }
    EXPECT_EQ(logtest::ReadText(file()), "\xEF\xBB\xBF" "07:56:23.045|L|first start\n07:56:23.045|L|second start\n");
}

TEST_F(LoggerThreadTest, FlushWritesTheQueueOnTheCallersThread) {
    LoggerThread writer;
    writer.Start(file(), 5);
    for (int i = 0; i < 1000; ++i) writer.Log(At(7, 56, 23, 45), LogType::Log, "line " + std::to_string(i));
    writer.Flush();
    auto lines = logtest::ReadLines(file());
    ASSERT_EQ(lines.size(), 1000u);
    EXPECT_EQ(lines.back(), "07:56:23.045|L|line 999");
}

TEST_F(LoggerThreadTest, AStoppedWriterCannotBeStartedAgain) {
    LoggerThread writer;
    // Dispose without a Start before it still counts as a stop: the later Start creates no file
    // and runs no pass.
    writer.Dispose();
    writer.Start(file(), 5);
    writer.Log(At(7, 56, 23, 45), LogType::Log, "dropped");
    writer.Flush();
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(writer.passes(), 0);
}

TEST_F(LoggerThreadTest, ALogFileThatCannotBeOpenedDropsItsLinesAndStillStops) {
    fs::create_directories(file());  // a folder where the file should be
    LoggerThread writer;
    testing::internal::CaptureStderr();
    writer.Start(file(), 5);
    for (int i = 0; i < 100; ++i) writer.Log(At(7, 56, 23, 45), LogType::Log, "nowhere");
    writer.Flush();
    writer.Dispose();
    std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("log writer: " + file()), std::string::npos);
    // Searching from index 1 skips a report at the very start of the output, so a second report is
    // what this would find.
    EXPECT_EQ(reported.find("log writer", 1), std::string::npos);  // once
    EXPECT_TRUE(fs::is_directory(file()));
}

// Retention keeps the files of the kept days, by file name only, and runs once per writer.
struct RetentionCase {
    std::string name;
    uint32_t days;
    std::string prefix;
    std::vector<std::string> present;
    // Lists the survivors of present; the test adds the two files it makes itself.
    std::vector<std::string> kept;
};
void PrintTo(const RetentionCase& c, std::ostream* os) { *os << c.name; }


class RetentionTest : public LoggerThreadTest, public testing::WithParamInterface<RetentionCase> {
protected:
    engine::PlayerOptions Options() override {
        auto options = support::PlayerTest::Options();
        // A digit run in the folder must not make every file in it look like a log file.
        options.persistentDataPath = (dir / "data20200101000000").string();
        return options;
    }
    fs::path logs() const { return dir / "data20200101000000" / "Logs"; }
};

TEST_P(RetentionTest, DeletesOnlyLogFilesOfDaysNoLongerKept) {
    const RetentionCase& c = GetParam();
    LogHandler::SetPrefixName(c.prefix);
    fs::create_directories(logs());
    for (auto& name : c.present) std::ofstream(logs() / name) << "x";
    std::string current = (logs() / (c.prefix + "20261218075623.log")).string();
    LoggerThread writer;
    writer.Start(current, c.days);
    ASSERT_TRUE(logtest::WaitFor([&] { return writer.passes() >= 1; }));

    std::ofstream(logs() / (c.prefix + "20201201000000.log")) << "after the pass";
    // The new file's day is outside the kept range in each case, so another deletion would take
    // it. Waiting for 3 rather than 2 leaves room for a pass that was already under way when the
    // file appeared.
    ASSERT_TRUE(logtest::WaitFor([&] { return writer.passes() >= 3; }));
    writer.Dispose();

    std::vector<std::string> left;
    for (auto& entry : fs::directory_iterator(logs())) left.push_back(entry.path().filename().string());
    std::vector<std::string> expected = c.kept;
    expected.push_back(c.prefix + "20261218075623.log");
    expected.push_back(c.prefix + "20201201000000.log");  // the pass runs once, before it appeared
    // A directory is listed in no fixed order, so both lists are sorted before they are compared.
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Days, RetentionTest,
    testing::Values(
        // Today and the four days before stay; the fifth day before goes; missing days change nothing.
        RetentionCase{"FiveDays", 5, "",
                      {"20261218010101.log", "20261216235959.log", "20261214000000.log", "20261213235959.log",
                       "20261201120000.log", "notes.log", "20261201.log", "20261201120000.txt", "x20261201120000.log"},
                      {"20261218010101.log", "20261216235959.log", "20261214000000.log", "notes.log", "20261201.log",
                       "20261201120000.txt"}},
        // With no day kept every listed file goes, except the current one.
        RetentionCase{"NoDay", 0, "", {"20261218010101.log", "20261217000000.log", "notes.log"}, {"notes.log"}},
        // The prefix is text, not a pattern: "a+" matches itself only.
        RetentionCase{"PrefixIsText", 5, "a+",
                      {"a+20261201000000.log", "aa20261201000000.log", "a+20261217000000.log"},
                      {"aa20261201000000.log", "a+20261217000000.log"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
