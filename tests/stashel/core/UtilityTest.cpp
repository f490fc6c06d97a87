/*
 * Checks the core helpers against fixed expected values: byte formatting, MD5 hashing with its
 * per-file cache, JSON record loading, platform lookup and logging. Tests without a fixture work
 * on text and bytes alone; the others run inside a player, which gives them a private folder, a
 * captured log and a chosen platform. File tests write real files, call a helper, then compare the
 * returned value, the file on disk and the warnings logged. The hash cache and the log carry state
 * from step to step, so the order within a test matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <locale>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/io/Json.h"
#include "stashel/core/Logger.h"
#include "stashel/core/Utility.h"
#include "support/PlayerTest.h"

using stashel::Platform;
using stashel::Utility;
namespace fs = std::filesystem;

namespace {

// The defaults differ from what a zeroed record would hold ("dflt", 1), so a test can tell a field
// left at its default from one that was cleared.
struct Sample {
    long long timestamp = 0;
    std::string name = "dflt";
    int version = 1;
};
// The JSON keys used below are the member names themselves, so renaming a member changes what the
// texts must say.
ENGINE_JSON_RECORD(Sample, timestamp, name, version)

void Write(const fs::path& path, const std::string& text) {
    // An ofstream does not create folders; without this the write would fail silently.
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are on disk before a
    // caller looks at length or write time. Binary mode keeps the length equal to text.size().
    std::ofstream(path, std::ios::binary) << text;
}

// `platform` is read through Options(), so a test that changes it must call RestartPlayer() before
// the new value counts.
class UtilityTest : public support::PlayerTest {
protected:
    engine::PlayerOptions Options() override {
        auto options = PlayerTest::Options();
        options.platform = platform;
        options.isEditor = editor;
        return options;
    }
    std::string File(const std::string& name) { return (dir / "data" / name).string(); }
    // Logger's error level arrives here too, since it writes with the Warning type;
    // OnlyTheErrorLevelWrites pins that.
    std::vector<std::string> Warnings() { return log->messages(engine::LogType::Warning); }

    engine::RuntimePlatform platform = engine::RuntimePlatform::LinuxPlayer;
    bool editor = false;
};

TEST(FormatBytes, UnitsDecimalsAndRounding) {
    // The unit is chosen before rounding: 1048575 bytes is still below 1 MB, so it is divided by
    // 1024 to 1023.999 and printed as "1024 KB". GB is the largest unit, so 2^64 - 1 bytes gives
    // 2^64 / 2^30 = 17179869184 GB.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "1.5 KB"},
        {1152, "1.13 KB"},         // 1.125: a tie rounds away from zero
        {1034, "1.01 KB"},         // 1.00977
        {1029, "1 KB"},            // 1.00488 rounds to a whole number
        {(1u << 20) - 1, "1024 KB"},
        {1u << 20, "1 MB"},
        {(5ull << 30) / 2, "2.5 GB"},
        {~0ull, "17179869184 GB"},
    };
    for (auto [bytes, text] : cases) EXPECT_EQ(Utility::FormatBytes(bytes), text) << bytes;
}

// A locale with a decimal comma and thousands grouping changes nothing.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits: a stream using this locale would print 1234567 as "1.234.567" and
    // 1.5 as "1,5".
    std::string do_grouping() const override { return "\3"; }
};

TEST(FormatBytes, IgnoresTheLocale) {
    // The locale object takes ownership of the facet, so the `new` needs no delete. The global
    // locale is process-wide and has to be put back below.
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    EXPECT_EQ(Utility::FormatBytes(1536), "1.5 KB");
    EXPECT_EQ(Utility::FormatBytes(1234567ull << 30), "1234567 GB");
    // EXPECT rather than ASSERT above lets a failed check still reach this line; otherwise later
    // tests would run with the decimal comma.
    std::locale::global(previous);
}

TEST(Hash, BytesAsLowerCaseHex) {
    // 0x00 must keep both of its digits and 0xAB must come out in lower case.
    const std::uint8_t bytes[] = {0x00, 0xAB};
    EXPECT_EQ(Utility::ToHash(bytes), "00ab");
    EXPECT_EQ(Utility::ComputeHash(Utility::Bytes("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Utility::ComputeHash(Utility::Bytes("abc")), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(UtilityTest, FileHashIsCachedByLengthAndWriteTime) {
    const std::string file = File("a.bin");
    EXPECT_EQ(Utility::ComputeHash(file), "");  // missing: nothing cached
    EXPECT_TRUE(Utility::GetCachedHash(file).empty());

    Write(file, "abc");
    // A file with no cache entry counts as changed; ComputeHash on the next line records one,
    // which turns the answer to false.
    EXPECT_TRUE(Utility::HasChanged(file));
    EXPECT_EQ(Utility::ComputeHash(file), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_FALSE(Utility::HasChanged(file));
    EXPECT_EQ(Utility::GetCachedHash(file), "900150983cd24fb0d6963f7d28e17f72");

    // Same length, same write time: the old hash stands without reading the file.
    auto stamp = fs::last_write_time(file);
    // Writing moves the write time, so the old stamp is put back afterwards. Length 3 and the
    // stamp then match the entry of "abc", and the stale hash proves that the content was not
    // read.
    Write(file, "xyz");
    fs::last_write_time(file, stamp);
    EXPECT_EQ(Utility::ComputeHash(file), "900150983cd24fb0d6963f7d28e17f72");

    // Another length: hashed again.
    Write(file, "abcd");
    // With the stamp restored, only the length differs (4 against 3), so this step tests the
    // length alone.
    fs::last_write_time(file, stamp);
    EXPECT_EQ(Utility::ComputeHash(file), "e2fc714c4727ee9395f324cd2e7f331f");

    // Another write time: hashed again.
    Write(file, "xyzw");
    // "xyzw" is as long as "abcd", so only the time differs here. Whole seconds are used so that a
    // file system with coarse time stamps still sees a change.
    fs::last_write_time(file, stamp + std::chrono::seconds(5));
    EXPECT_EQ(Utility::ComputeHash(file), Utility::ComputeHash(Utility::Bytes("xyzw")));

    // The cache is keyed by the path text exactly.
    EXPECT_TRUE(Utility::HasChanged((dir / "data" / "." / "a.bin").string()));

    // Records the given text as the hash of the file in its present state. ComputeHash hands it
    // back unchecked, which is why a value that is no MD5 at all shows up.
    Utility::UpdateMetadata(file, "feed");
    EXPECT_EQ(Utility::ComputeHash(file), "feed");
}

TEST_F(UtilityTest, LargeFilesHashAcrossChunks) {
    // 3 MiB plus 17 bytes is 3145745, so reading in chunks of a power of two ends with a partial
    // chunk.
    std::string bytes(3 * (1 << 20) + 17, '\0');
    // 131 is odd, so any 256 neighbouring bytes take all 256 values, zero included; text-style
    // reading would show up as a different hash.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
    Write(File("big.bin"), bytes);
    EXPECT_EQ(Utility::ComputeHash(File("big.bin")), Utility::ComputeHash(Utility::Bytes(bytes)));
}

// Six threads walk the same eight files, each starting one file further on, so first-time hashing
// and cache hits overlap.
TEST_F(UtilityTest, FilesHashFromSeveralThreadsAtOnce) {
    std::vector<std::string> files, expected;
    for (int i = 0; i < 8; ++i) {
        // Lengths 1000 to 1007 and letters 'a' to 'h' give each file its own hash, so a result
        // mixed up between files is noticed.
        std::string content(1000 + i, static_cast<char>('a' + i));
        files.push_back(File(std::to_string(i) + ".bin"));
        Write(files.back(), content);
        expected.push_back(Utility::ComputeHash(Utility::Bytes(content)));
    }
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                // Thread 5 starts at file 5 and wraps: 5, 6, 7, 0 and so on. The vectors are
                // complete before the first thread starts and only read afterwards, so they need
                // no lock.
                size_t i = static_cast<size_t>(round + t) % files.size();
                if (Utility::ComputeHash(files[i]) != expected[i]) ++wrong;
            }
        });
    // `wrong` and the vectors are captured by reference, so the threads must end before the check
    // and before the locals go.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(UtilityTest, CreatesTheContainingFolder) {
    const std::string file = File("x/y/z.txt");
    Utility::CreateDirectoryIfNecessary(file);
    EXPECT_TRUE(fs::is_directory(dir / "data" / "x" / "y"));
    // Only the folders are made; the last part of the path is taken as a file name and left alone.
    EXPECT_FALSE(fs::exists(file));
    Utility::CreateDirectoryIfNecessary("plain-name");  // no folder part: nothing to do
    EXPECT_FALSE(fs::exists("plain-name"));
}

TEST_F(UtilityTest, LoadFromFileReadsMissingAndDefaultedFields) {
    EXPECT_EQ(Utility::LoadFromFile<Sample>(File("missing.json")).name, "dflt");
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; going through a
    // double would give ...992.
    Write(File("s.json"), R"({"timestamp": 9007199254740993, "name": "n"})");
    auto sample = Utility::LoadFromFile<Sample>(File("s.json"));
    EXPECT_EQ(sample.timestamp, 9007199254740993LL);
    EXPECT_EQ(sample.name, "n");
    EXPECT_EQ(sample.version, 1);
    EXPECT_TRUE(fs::exists(File("s.json")));
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(UtilityTest, BrokenFilesAreReportedDeletedAndGiveAFreshRecord) {
    const char* texts[] = {
        "not json",
        R"({"timestamp": 5, "name": )",         // cut short
        R"({"timestamp": 5, "version": "x"})",  // a field of the wrong type
        "[1, 2]",
    };
    for (const char* text : texts) {
        // Drops the warning of the previous text, so that the count of 1 below belongs to this
        // one.
        log->Clear();
        Write(File("s.json"), text);
        auto sample = Utility::LoadFromFile<Sample>(File("s.json"));
        // In the third text the timestamp 5 is valid and comes before the bad field, yet the
        // result must still be 0: a record is given whole or not at all.
        EXPECT_EQ(sample.timestamp, 0) << text;  // never filled in part
        EXPECT_EQ(sample.name, "dflt") << text;
        EXPECT_FALSE(fs::exists(File("s.json"))) << text;
        auto warnings = Warnings();
        ASSERT_EQ(warnings.size(), 1u) << text;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(warnings[0].rfind("[stashel] <Error> ", 0), 0u) << warnings[0];
        EXPECT_GT(warnings[0].size(), std::string("[stashel] <Error> ").size());
    }
}

TEST_F(UtilityTest, TryLoadFromFileTellsMissingAndDamagedFromEmpty) {
    // A leftover value shows that the call overwrites the text even when there is nothing to
    // report.
    std::string error = "stale";
    EXPECT_FALSE(Utility::TryLoadFromFile<Sample>(File("missing.json"), &error));
    // An empty result with an empty error means missing; an empty result with a text means
    // damaged. "{}" is neither: it gives a record of defaults.
    EXPECT_EQ(error, "");
    Write(File("s.json"), "{}");
    auto empty = Utility::TryLoadFromFile<Sample>(File("s.json"), &error);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->name, "dflt");
    Write(File("s.json"), "{oops");
    EXPECT_FALSE(Utility::TryLoadFromFile<Sample>(File("s.json"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(File("s.json")));
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_NE(Warnings()[0].find(error), std::string::npos);
}

// A record read through a link would be someone else's file taken as ours; one of gigabytes (a sparse file here)
// would be allocated whole. The link reads as missing, the huge file is reported, and neither is touched.
TEST_F(UtilityTest, ARecordFileIsNeverReadThroughALinkOrWhenHuge) {
    const fs::path outside = dir / "outside.json";
    Write(outside.string(), R"({"name": "theirs"})");
    fs::create_symlink(outside, File("linked.json"));
    fs::create_directories(dir / "elsewhere");
    Write((dir / "elsewhere" / "s.json").string(), R"({"name": "theirs"})");
    // Here the file itself is ordinary and a folder on the way to it is the link, so checking the
    // last path part alone would not be enough.
    fs::create_directory_symlink(dir / "elsewhere", File("folder"));
    std::string error = "stale";
    EXPECT_FALSE(Utility::TryLoadFromFile<Sample>(File("linked.json"), &error));
    EXPECT_FALSE(Utility::TryLoadFromFile<Sample>(File("folder/s.json"), &error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(Warnings().empty());

    Write(File("huge.json"), "{}");
    // One byte past the limit. Growing a file this way fills it with zeros, without the test
    // having to write them.
    fs::resize_file(File("huge.json"), Utility::kMaxJsonFileBytes + 1);
    EXPECT_FALSE(Utility::ReadJsonFile(File("huge.json")));
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_NE(Warnings()[0].find("larger than"), std::string::npos) << Warnings()[0];
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "s.json"));
}

TEST_F(UtilityTest, LoadFromJsonGivesNothingForBadText) {
    auto sample = Utility::LoadFromJson<Sample>(R"({"name": "j"})");
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->name, "j");
    EXPECT_FALSE(Utility::LoadFromJson<Sample>("{oops"));
    EXPECT_FALSE(Utility::LoadFromJson<Sample>(""));
    // One warning for each of the two bad texts; empty text counts as bad here.
    EXPECT_EQ(Warnings().size(), 2u);
}

TEST_F(UtilityTest, LoadAndDeleteFileReadsNothing) {
    Write(File("s.json"), R"({"name": "kept?"})");
    // The content is valid and would give "kept?", so "dflt" shows that the file is dropped
    // unread. The second call finds no file and gives the same record.
    EXPECT_EQ(Utility::LoadAndDeleteFile<Sample>(File("s.json")).name, "dflt");
    EXPECT_FALSE(fs::exists(File("s.json")));
    EXPECT_EQ(Utility::LoadAndDeleteFile<Sample>(File("s.json")).name, "dflt");
}

TEST(ConvertJsonString, IndentsWithFourSpacesKeepingKeyOrder) {
    // The number is 2^64 - 1, which fits neither a signed 64-bit integer nor a double, and "b"
    // stays before "a", so keys are not sorted.
    EXPECT_EQ(Utility::ConvertJsonString(R"({"b":1,"a":[true,"x"],"big":18446744073709551615})"),
              "{\n    \"b\": 1,\n    \"a\": [\n        true,\n        \"x\"\n    ],\n    \"big\": 18446744073709551615\n}");
    // Text that is empty, null or not valid JSON comes back as it was, blanks included.
    for (const char* unchanged : {"", "null", "  null ", "{broken"}) EXPECT_EQ(Utility::ConvertJsonString(unchanged), unchanged);
}

TEST_F(UtilityTest, PlatformAndProtocolFollowTheRunningPlayer) {
    using engine::RuntimePlatform;
    // Editors report Default whatever system they run on. Windows needs the third slash because
    // its paths begin with a drive letter, while a path on Apple systems brings its own leading
    // slash.
    struct Case {
        RuntimePlatform runtime;
        Platform platform;
        const char* protocol;
    };
    const Case cases[] = {
        {RuntimePlatform::OSXEditor, Platform::Default, "file://"},
        {RuntimePlatform::OSXPlayer, Platform::OSX, "file://"},
        {RuntimePlatform::IPhonePlayer, Platform::iOS, "file://"},
        {RuntimePlatform::WindowsEditor, Platform::Default, "file:///"},
        {RuntimePlatform::WindowsPlayer, Platform::Windows, "file:///"},
        {RuntimePlatform::Android, Platform::Android, ""},
        {RuntimePlatform::LinuxPlayer, Platform::Linux, ""},
        {RuntimePlatform::LinuxEditor, Platform::Default, ""},
        {RuntimePlatform::WebGLPlayer, Platform::WebGL, ""},
    };
    for (const Case& c : cases) {
        platform = c.runtime;
        // The player reads its platform from Options() when it starts, so the assignment above has
        // no effect until this restart.
        RestartPlayer();
        EXPECT_EQ(Utility::GetPlatform(), c.platform) << static_cast<int>(c.runtime);
        EXPECT_EQ(Utility::GetProtocol(), c.protocol) << static_cast<int>(c.runtime);
    }
    EXPECT_EQ(stashel::PlatformName(Platform::Android), "Android");
    EXPECT_EQ(stashel::PlatformName(Platform::Linux), "Linux");
}

TEST_F(UtilityTest, OnlyTheErrorLevelWrites) {
    stashel::Logger::I("info");
    stashel::Logger::W("warn");
    stashel::Logger::E("broken");
    auto lines = log->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, engine::LogType::Warning);
    EXPECT_EQ(lines[0].message, "[stashel] <Error> broken");
}

}  // namespace
