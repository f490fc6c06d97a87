// The list of a replaced set's files: names added after those listed and each once, hostile names left out, names
// taken off with the list gone when empty, a list that does not read, and the files a set uses.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/io/Files.h"
#include "stashel/download/VerifiedFiles.h"
#include "stashel/versions/Assets.h"
#include "stashel/versions/ReplacedFiles.h"
#include "support/PlayerTest.h"

using namespace stashel;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

class ReplacedFilesTest : public support::PlayerTest {
protected:
    fs::path List() { return dir / "data" / "Bundles" / std::string(ReplacedFiles::Filename); }
};

TEST_F(ReplacedFilesTest, KeepsNamesOnceInOrderUntilTheyAreDropped) {
    EXPECT_TRUE(ReplacedFiles::Names().empty());
    ASSERT_TRUE(ReplacedFiles::Keep({"a.bundle", "b/c.bank", "../outside", "/etc/passwd", "a.bundle"}));
    ASSERT_TRUE(ReplacedFiles::Keep({"d.json", "b/c.bank"}));
    EXPECT_EQ(ReplacedFiles::Names(), (Names{"a.bundle", "b/c.bank", "d.json"}));
    EXPECT_FALSE(fs::exists(List().string() + std::string(engine::kAtomicWriteSuffix)));
    RestartPlayer();  // the list outlives the run
    ReplacedFiles::Drop({"b/c.bank", "never listed"});
    EXPECT_EQ(ReplacedFiles::Names(), (Names{"a.bundle", "d.json"}));
    ReplacedFiles::Drop({"a.bundle", "d.json"});
    EXPECT_FALSE(fs::exists(List()));
    ASSERT_TRUE(ReplacedFiles::Keep({}));  // nothing to list: no list
    EXPECT_FALSE(fs::exists(List()));
}

TEST_F(ReplacedFilesTest, AListThatDoesNotReadListsNothing) {
    for (const std::string text : {"[", R"({"files": "a"})", R"({"files": [1, "../x", "ok.bundle"]})"}) {
        ASSERT_TRUE(engine::WriteFileAtomically(List(), text));
        EXPECT_EQ(ReplacedFiles::Names(), text.find("ok") == std::string::npos ? Names{} : Names{"ok.bundle"}) << text;
    }
}

TEST_F(ReplacedFilesTest, TheFilesOfASetAreItsManifestsBundlesPacksAndTheAssetSystemsOwn) {
    auto versions = *Utility::LoadFromJson<Versions>(R"({"timestamp": 1, "data": [{"build": "B", "file": "b.json"}]})");
    versions.data[0]->manifest = *Utility::LoadFromJson<Manifest>(R"({"build": "B", "dirs": ["Assets"],
        "bundles": [{"name": "x.bundle", "hash": "h1", "pack": 0}],
        "packs": [{"name": "P", "file": "p.assets", "hash": "h2", "packed": true, "assets": [{"id": 0}]}]})");
    const auto files = ReplacedFiles::FilesOf(versions);
    EXPECT_EQ(files, (std::unordered_set<std::string>{"b.json", "x_h1.bundle", "p_h2.assets", "versions.json",
                                                      std::string(ReplacedFiles::Filename),
                                                      std::string(VerifiedFiles::Filename)}));
}

}  // namespace
