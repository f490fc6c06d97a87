// Atomic whole-file writes: a write that fails part way leaves the old file and no temporary sibling.
#include "engine/io/Files.h"

#include <gtest/gtest.h>

#include "support/Archives.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(FilesTest, AWriteThatFailsLeavesTheOldFileAndNoTemporary) {
    support::TempDir dir;
    const fs::path file = dir / "store.json";
    ASSERT_TRUE(engine::WriteFileAtomically(file, "old"));
    std::string error;
    {
        support::FileSizeLimit full(1000);  // the disk fills up after 1000 bytes of a file
        EXPECT_FALSE(engine::WriteFileAtomically(file, std::string(5000, 'n'), &error));
    }
    EXPECT_NE(error.find("write"), std::string::npos) << error;
    EXPECT_EQ(error.rfind(engine::kOutOfStorage, 0), 0u) << error;  // told as a full device
    EXPECT_EQ(engine::ReadFile(file), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
