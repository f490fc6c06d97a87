// Files below a data folder are written, measured and removed without ever following a link planted there.
#include "engine/io/DataFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/io/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using engine::DataFolders;

namespace {

class DataFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(data / "Bundles");
        fs::create_directories(outside);
        ASSERT_TRUE(engine::WriteFileAtomically(outside / "f.bin", kOutside));
        DataFolders::Set({data});
    }
    void TearDown() override { DataFolders::Set({}); }

    // Writes `bytes` through a descriptor from OpenForWriting; false when it gives none.
    bool Write(const fs::path& path, bool keep, const std::string& bytes, std::string* error = nullptr) {
        int fd = DataFolders::OpenForWriting(path, keep, error);
        if (fd < 0) return false;
        bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        return written;
    }
    // The outside folder as the test made it: its one file, unchanged.
    void ExpectOutsideUntouched() {
        EXPECT_EQ(engine::ReadFile(outside / "f.bin"), kOutside);
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    }

    const std::string kOutside = std::string(37, 'o');
    support::TempDir dir;
    const fs::path data = dir / "data";
    const fs::path outside = dir / "outside";
};

TEST_F(DataFoldersTest, ALinkAtTheNameIsReplacedNeverWrittenThrough) {
    const fs::path file = data / "Bundles" / "f.bin";
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "emptied");
        fs::remove(file);
        fs::create_symlink(outside / "f.bin", file);
        EXPECT_EQ(engine::FileLength(file), std::nullopt);  // a link is not measured through
        auto status = DataFolders::Status(file);
        ASSERT_TRUE(status);
        EXPECT_TRUE(S_ISLNK(status->st_mode));

        ASSERT_TRUE(Write(file, keep, "new"));
        ExpectOutsideUntouched();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(engine::ReadFile(file), "new");
    }
}

TEST_F(DataFoldersTest, ALinkOnTheWayIsNeverFollowed) {
    fs::create_symlink(outside, data / "Bundles" / "sub");
    const fs::path file = data / "Bundles" / "sub" / "f.bin";
    EXPECT_EQ(engine::FileLength(file), std::nullopt);
    EXPECT_FALSE(DataFolders::Status(file));
    EXPECT_TRUE(DataFolders::Remove(file));  // nothing of the player's is there
    ExpectOutsideUntouched();

    fs::create_symlink(outside, data / "Bundles" / "made");
    EXPECT_TRUE(DataFolders::MakeFolders(data / "Bundles" / "made" / "deeper"));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(data / "Bundles" / "made" / "deeper")));
    ExpectOutsideUntouched();

    ASSERT_TRUE(Write(file, false, "new"));
    ExpectOutsideUntouched();
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(data / "Bundles" / "sub")));
    EXPECT_EQ(engine::FileLength(file), 3u);
    EXPECT_TRUE(DataFolders::Remove(file));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(DataFoldersTest, ALinkAtTheNameIsRemovedNotWhatItPointsTo) {
    const fs::path file = data / "Bundles" / "f.bin";
    fs::create_symlink(outside / "f.bin", file);
    EXPECT_TRUE(DataFolders::Remove(file));
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    ExpectOutsideUntouched();
}

// What cannot hold the file is refused at once: a pipe (which would block the opening thread), a folder, and a file
// where a folder should be.
TEST_F(DataFoldersTest, WhatIsNoFileIsRefused) {
    ASSERT_EQ(::mkfifo((data / "Bundles" / "pipe").c_str(), 0644), 0);
    fs::create_directories(data / "Bundles" / "folder");
    ASSERT_TRUE(engine::WriteFileAtomically(data / "Bundles" / "plain", "x"));
    for (const char* name : {"pipe", "folder", "plain/f.bin"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(Write(data / "Bundles" / name, false, "new", &error));
        EXPECT_EQ(error.rfind("Cannot open " + (data / "Bundles" / name).string() + ": ", 0), 0u) << error;
    }
}

// The data folder is taken as the player was given it, also when it is itself a link (a device's storage often is).
TEST_F(DataFoldersTest, TheDataFolderItselfMayBeALink) {
    fs::create_symlink(data, dir / "linked");
    DataFolders::Set({dir / "linked"});
    ASSERT_TRUE(Write(dir / "linked" / "Bundles" / "f.bin", false, "new"));
    EXPECT_EQ(engine::ReadFile(data / "Bundles" / "f.bin"), "new");
    EXPECT_EQ(engine::FileLength(dir / "linked" / "Bundles" / "f.bin"), 3u);
}

}  // namespace
