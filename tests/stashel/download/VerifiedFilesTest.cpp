// The record of plain-named files: which names it keeps, that it outlives the run (and forgets files that are gone),
// that a record that does not read is no record, and that a write that fails changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/io/Files.h"
#include "engine/io/Json.h"
#include "stashel/download/VerifiedFiles.h"
#include "stashel/versions/Assets.h"
#include "support/PlayerTest.h"

using namespace stashel;
namespace fs = std::filesystem;
using Entry = VerifiedFiles::Entry;

namespace {

class VerifiedFilesTest : public support::PlayerTest {
protected:
    fs::path Download(const std::string& name) { return dir / "data" / "Bundles" / name; }
    void Put(const std::string& name, const std::string& bytes) {
        fs::create_directories(Download(name).parent_path());
        std::ofstream(Download(name), std::ios::binary) << bytes;
    }
    fs::path Record() { return Download(std::string(VerifiedFiles::Filename)); }
};

TEST_F(VerifiedFilesTest, KeepsNamesThatDoNotCarryTheirHash) {
    struct Case {
        std::string name, hash;
        bool tracked;
    };
    for (const Case& c : {Case{"banks/music.bank", "9f0c", true}, Case{"ui/main_9f0c.bundle", "9f0c", false},
                          Case{"level_9f0c.assets", "9f0c", false}, Case{"video/intro.mp4", "", false}})
        EXPECT_EQ(VerifiedFiles::Tracks(c.name, c.hash), c.tracked) << c.name;

    const std::string folder = Assets::DownloadDataPath();
    EXPECT_EQ(VerifiedFiles::NameOf(folder + "/banks/music.bank"), "banks/music.bank");
    for (const std::string& elsewhere :
         std::vector<std::string>{folder, folder + "/", folder + "Cache/x", (dir / "cache" / "x").string(), ""})
        EXPECT_FALSE(VerifiedFiles::NameOf(elsewhere)) << elsewhere;
}

TEST_F(VerifiedFilesTest, OutlivesTheRunAndForgetsFilesThatAreGone) {
    Put("banks/a.bank", "a");
    Put("banks/b.bank", "b");
    ASSERT_TRUE(VerifiedFiles::Set("banks/a.bank", {"h1", true}));
    ASSERT_TRUE(VerifiedFiles::Set("banks/b.bank", {"h2", false}));
    EXPECT_FALSE(fs::exists(Record().string() + std::string(engine::kAtomicWriteSuffix)));

    fs::remove(Download("banks/b.bank"));
    RestartPlayer();
    EXPECT_EQ(VerifiedFiles::Find("banks/a.bank"), (Entry{"h1", true}));
    EXPECT_FALSE(VerifiedFiles::Find("banks/b.bank"));
    EXPECT_FALSE(VerifiedFiles::Find("banks/c.bank"));
    // The file is plain JSON: one object per name.
    const engine::Json json = engine::Json::parse(engine::ReadFile(Record()).value_or("{}"));
    EXPECT_EQ(json["files"]["banks/a.bank"]["hash"], "h1");
    EXPECT_EQ(json["files"]["banks/a.bank"]["whole"], true);
}

// A record that does not read (damaged, of another shape, or far too large) is no record: every file it would have
// named is hashed once again, as in a folder that never had one, and the next change writes a good one.
TEST_F(VerifiedFilesTest, ARecordThatDoesNotReadIsNoRecord) {
    Put("x.bank", "x");
    const std::string damaged[] = {"not json", R"({"files": []})", R"({"files": {"x.bank": {"hash": 5}}})",
                                   R"({"files": {"x.bank": "h"}})",
                                   R"({"files": {"x.bank": {"hash": "h", "whole": true}}, "pad": ")" +
                                       std::string(5u << 20, ' ') + "\"}"};
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text.substr(0, 40));
        ASSERT_TRUE(engine::WriteFileAtomically(Record(), text));
        RestartPlayer();
        EXPECT_FALSE(VerifiedFiles::Find("x.bank"));
    }
    ASSERT_TRUE(VerifiedFiles::Set("x.bank", {"h", true}));
    RestartPlayer();
    EXPECT_EQ(VerifiedFiles::Find("x.bank"), (Entry{"h", true}));
    // A value that is not a flag reads as not whole.
    ASSERT_TRUE(engine::WriteFileAtomically(Record(), R"({"files": {"x.bank": {"hash": "h", "whole": 1}}})"));
    RestartPlayer();
    EXPECT_EQ(VerifiedFiles::Find("x.bank"), (Entry{"h", false}));
}

TEST_F(VerifiedFilesTest, AWriteThatFailsChangesNothing) {
    Put("x.bank", "x");
    ASSERT_TRUE(VerifiedFiles::Set("x.bank", {"old", true}));
    // The temporary sibling cannot be made: a folder is in its way.
    fs::create_directories(Record().string() + std::string(engine::kAtomicWriteSuffix));
    std::string error;
    EXPECT_FALSE(VerifiedFiles::Set("x.bank", {"new", false}, &error));
    EXPECT_NE(error.find("x.bank"), std::string::npos) << error;
    EXPECT_EQ(VerifiedFiles::Find("x.bank"), (Entry{"old", true}));
    EXPECT_TRUE(VerifiedFiles::Set("x.bank", {"old", true}));  // already recorded: nothing to write
    RestartPlayer();
    EXPECT_EQ(VerifiedFiles::Find("x.bank"), (Entry{"old", true}));
}

TEST_F(VerifiedFilesTest, HashOfAFileTheRecordKnowsAsWholeReadsNothing) {
    Put("x.bank", "bytes");
    const std::string path = Download("x.bank").string();
    const std::string md5 = Utility::ComputeHash(Utility::Bytes("bytes"));
    EXPECT_EQ(VerifiedFiles::HashOf("x.bank", path), md5);  // hashed and recorded
    EXPECT_EQ(VerifiedFiles::Find("x.bank"), (Entry{md5, true}));
    ASSERT_TRUE(VerifiedFiles::Set("x.bank", {"as recorded", true}));
    EXPECT_EQ(VerifiedFiles::HashOf("x.bank", path), "as recorded");
    ASSERT_TRUE(VerifiedFiles::Set("x.bank", {"being written", false}));
    EXPECT_EQ(VerifiedFiles::HashOf("x.bank", path), md5);
    EXPECT_EQ(VerifiedFiles::HashOf("missing.bank", Download("missing.bank").string()), "");
    EXPECT_FALSE(VerifiedFiles::Find("missing.bank"));
}

}  // namespace
