// The remote-file cache: its folder and names, the one-time wipe of version "1.80.0", the running total against the
// folder, and trimming (at the limit, down to the lower mark, oldest first, never in sub-folders).
#include "stashel/remote/SandboxStorage.h"

#include "CacheFixture.h"
#include "engine/PlayerPrefs.h"
#include "stashel/core/Runtime.h"

using namespace cachetest;
using engine::PlayerPrefs;

namespace {

class SandboxStorageTest : public CacheFixture {};

TEST_F(SandboxStorageTest, CacheFilesAreNamedByTheDigestOfTheAddress) {
    EXPECT_EQ(SandboxStorage::SandboxPath(), (dir / "data").string() + "/RemoteCache");
    EXPECT_EQ(SandboxStorage::GetSandboxPath("x"), SandboxStorage::SandboxPath() + "/x");
    // MD5 of the address text exactly as given: another spelling is another file.
    EXPECT_EQ(SandboxStorage::GetCacheFilePath("https://example.com/a.png"),
              SandboxStorage::SandboxPath() + "/" + "8c11d92f07c76baf29e49afd2301deb2");
}

TEST_F(SandboxStorageTest, InitAtTheWipeVersionWithoutTheKeyWipesOnce) {
    stashel::Assets::Versions.versionCode = "1.80.0";
    Put(Cache() / "aaaa", 100);
    Put(Cache() / "sub" / "bbbb", 50);
    SandboxStorage::Init();
    EXPECT_TRUE(fs::is_directory(Cache()));
    EXPECT_EQ(FilesIn(Cache()), 0u);
    EXPECT_EQ(PlayerPrefs::GetInt("SandboxClear1.80.0"), 1);
    EXPECT_EQ(SandboxStorage::CurSize(), 0u);

    // The key is set now: the next Init keeps what the folder holds.
    Put(Cache() / "cccc", 70);
    SandboxStorage::Init();
    EXPECT_TRUE(fs::exists(Cache() / "cccc"));
    EXPECT_EQ(SandboxStorage::CurSize(), 70u);
}

TEST_F(SandboxStorageTest, TheWipeIsSavedAtOnceSoAStartCutShortCannotRunItAgain) {
    stashel::Assets::Versions.versionCode = "1.80.0";
    Put(Cache() / "aaaa", 100);
    SandboxStorage::Init();
    ASSERT_EQ(FilesIn(Cache()), 0u);
    // The player ends without a normal quit (a kill, a crash), which would have saved the preference store.
    RestartPlayer();
    stashel::Assets::Versions.versionCode = "1.80.0";
    Put(Cache() / "bbbb", 70);
    SandboxStorage::Init();
    EXPECT_TRUE(fs::exists(Cache() / "bbbb"));
    EXPECT_EQ(PlayerPrefs::GetInt("SandboxClear1.80.0"), 1);
}

TEST_F(SandboxStorageTest, InitKeepsTheCacheWithTheKeySetOrOnAnotherVersion) {
    struct Row {
        std::string version;
        bool keySet;
    };
    for (const Row& row : {Row{"1.80.0", true}, Row{"1.79.0", false}, Row{"1.80.1", false}, Row{"", false}}) {
        SCOPED_TRACE(row.version + (row.keySet ? " with the key" : " without the key"));
        PlayerPrefs::DeleteAll();
        if (row.keySet) PlayerPrefs::SetInt("SandboxClear1.80.0", 1);
        stashel::Assets::Versions.versionCode = row.version;
        Put(Cache() / "aaaa", 100);
        Put(Cache() / "sub" / "bbbb", 50);
        SandboxStorage::Init();
        EXPECT_TRUE(fs::exists(Cache() / "aaaa"));
        EXPECT_EQ(SandboxStorage::CurSize(), 150u);
        EXPECT_EQ(PlayerPrefs::HasKey("SandboxClear1.80.0"), row.keySet);  // neither read nor written otherwise
    }
}

TEST_F(SandboxStorageTest, InitRemovesWhatInterruptedWritesLeft) {
    Put(Cache() / "aaaa", 100);
    Put(Cache() / "aaaa.tmp", 40);
    Put(Cache() / "bbbb.tmp", 30);
    SandboxStorage::Init();
    EXPECT_EQ(FilesIn(Cache()), 1u);
    EXPECT_EQ(SandboxStorage::CurSize(), 100u);
}

// A link in the cache folder's place is replaced by a real folder before anything is counted, cleaned or trimmed:
// nothing where it pointed is deleted, or counted as the cache's.
TEST_F(SandboxStorageTest, ALinkInTheFoldersPlaceIsReplacedNotFollowed) {
    const fs::path outside = dir / "outside";
    Put(outside / "photo1.jpg", 900);
    Put(outside / "notes.tmp", 10);
    fs::create_directories(Cache().parent_path());
    fs::create_directory_symlink(outside, Cache());
    SandboxStorage::LimitSize() = 500;
    SandboxStorage::ReduceSize() = 100;
    SandboxStorage::Init();
    SandboxStorage::CheckSize();
    EXPECT_FALSE(fs::is_symlink(Cache()));
    EXPECT_TRUE(fs::is_directory(Cache()));
    EXPECT_EQ(SandboxStorage::CurSize(), 0u);
    EXPECT_TRUE(fs::exists(outside / "photo1.jpg"));
    EXPECT_TRUE(fs::exists(outside / "notes.tmp"));
}

TEST_F(SandboxStorageTest, ClearAllCacheAfterInitLeavesAnEmptyFolder) {
    SandboxStorage::Init();
    Save(SandboxStorage::GetSandboxPath("aaaa"), std::string(100, 'a'));
    Put(Cache() / "sub" / "bbbb", 50);
    ASSERT_EQ(SandboxStorage::CurSize(), 100u);
    SandboxStorage::ClearAllCache();
    EXPECT_TRUE(fs::is_directory(Cache()));
    EXPECT_EQ(FilesIn(Cache()), 0u);
    EXPECT_EQ(SandboxStorage::CurSize(), 0u);
    EXPECT_EQ(PlayerPrefs::GetInt("SandboxClear1.80.0"), 1);
    // The cache goes on working.
    Save(SandboxStorage::GetSandboxPath("cccc"), std::string(10, 'c'));
    EXPECT_EQ(SandboxStorage::CurSize(), 10u);
    ExpectTotalIsTheFolder();
}

TEST_F(SandboxStorageTest, TheRuntimesResetPutsTheCacheBackToItsStart) {
    SandboxStorage::Init();
    Save(SandboxStorage::GetSandboxPath("aaaa"), std::string(100, 'a'));
    SandboxStorage::SandboxPath() = (dir / "elsewhere").string();
    SandboxStorage::LimitSize() = 10;
    SandboxStorage::ReduceSize() = 5;
    stashel::Runtime::Reset();
    EXPECT_EQ(SandboxStorage::SandboxPath(), Cache().string());
    EXPECT_EQ(SandboxStorage::LimitSize(), 209715200u);
    EXPECT_EQ(SandboxStorage::ReduceSize(), 104857600u);
    EXPECT_EQ(SandboxStorage::CurSize(), 0u);
    // Inactive until the next Init: a wipe does not make the folder again.
    SandboxStorage::ClearAllCache();
    EXPECT_FALSE(fs::exists(Cache()));
}

TEST_F(SandboxStorageTest, DeleteFileLowersTheTotalButNeverBelowZero) {
    SandboxStorage::Init();
    Save(SandboxStorage::GetSandboxPath("aaaa"), std::string(100, 'a'));
    // A file that the cache has not counted (put there by someone else after Init).
    const fs::path unseen = Put(Cache() / "bbbb", 300);
    SandboxStorage::DeleteFile(unseen.string());
    EXPECT_FALSE(fs::exists(unseen));
    EXPECT_EQ(SandboxStorage::CurSize(), 0u);  // 100 - 300 stops at 0
    SandboxStorage::DeleteFile((Cache() / "missing").string());
    EXPECT_EQ(SandboxStorage::CurSize(), 0u);
}

// Trimming, with small marks in place of 200 and 100 MiB. Every file is `unit` bytes; the old files are older the
// lower their number, and the save writes one more file.
struct TrimCase {
    std::string name;
    std::uint64_t limit, reduce;
    int oldFiles;
    std::size_t unit;
    std::size_t subFolderBytes;  // one file in a sub-folder
    std::size_t saved;           // length of the file the save writes
    int deleted;                 // how many of the old files trimming deletes (oldest first)
    bool savedKept;
    std::uint64_t total;         // the total afterwards
};
void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class TrimTest : public CacheFixture, public testing::WithParamInterface<TrimCase> {};

TEST_P(TrimTest, TrimsFromTheLimitToBelowTheLowerMark) {
    const TrimCase& c = GetParam();
    SandboxStorage::LimitSize() = c.limit;
    SandboxStorage::ReduceSize() = c.reduce;
    for (int i = 0; i < c.oldFiles; ++i) Put(Cache() / ("old" + std::to_string(1000 + i)), c.unit, 1000 - i);
    if (c.subFolderBytes) Put(Cache() / "sub" / "kept", c.subFolderBytes, 5000);
    SandboxStorage::Init();
    const std::string savedPath = SandboxStorage::GetSandboxPath("new");
    auto request = Save(savedPath, std::string(c.saved, 'n'));
    EXPECT_EQ(request->result, Result::Success);

    for (int i = 0; i < c.oldFiles; ++i)
        EXPECT_EQ(fs::exists(Cache() / ("old" + std::to_string(1000 + i))), i >= c.deleted) << "old file " << i;
    EXPECT_EQ(fs::exists(savedPath), c.savedKept);
    if (c.subFolderBytes) {
        EXPECT_TRUE(fs::exists(Cache() / "sub" / "kept"));
    }
    EXPECT_EQ(SandboxStorage::CurSize(), c.total);
    ExpectTotalIsTheFolder();
}

INSTANTIATE_TEST_SUITE_P(
    Trim, TrimTest,
    testing::Values(
        // 200 files of 10 at a limit of 2000: 101 go (the total falls to 990), then the new file counts (1000).
        TrimCase{"ExactlyAtTheLimit", 2000, 1000, 200, 10, 0, 10, 101, true, 1000},
        // One byte below the limit: nothing goes, even though the new file takes the total past it.
        TrimCase{"OneBelowTheLimit", 2000, 1000, 1, 1999, 0, 10, 0, true, 2009},
        // Big files: the first deletion already takes the total below the lower mark.
        TrimCase{"OneDeletionReachesTheLowerMark", 1000, 700, 2, 600, 0, 10, 1, true, 610},
        // Files in a sub-folder count towards the limit but are never deleted; the new file goes last, when even
        // that does not reach the lower mark.
        TrimCase{"SubFolderCountedNeverDeleted", 1000, 500, 4, 100, 600, 100, 4, false, 600}),
    [](const auto& info) { return info.param.name; });

TEST_F(SandboxStorageTest, ASaveThatCrossedTheLimitIsTrimmedAtTheNextSave) {
    SandboxStorage::LimitSize() = 1000;
    SandboxStorage::ReduceSize() = 500;
    SandboxStorage::Init();
    Save(SandboxStorage::GetSandboxPath("a"), std::string(990, 'a'));
    Save(SandboxStorage::GetSandboxPath("b"), std::string(20, 'b'));
    EXPECT_EQ(SandboxStorage::CurSize(), 1010u);  // trimming ran before "b" counted
    Save(SandboxStorage::GetSandboxPath("c"), std::string(30, 'c'));
    EXPECT_FALSE(fs::exists(Cache() / "a"));
    EXPECT_TRUE(fs::exists(Cache() / "b"));
    EXPECT_EQ(SandboxStorage::CurSize(), 50u);
    ExpectTotalIsTheFolder();
}

}  // namespace
