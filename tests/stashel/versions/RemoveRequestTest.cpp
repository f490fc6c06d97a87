// Removal of downloaded files: order, progress, the time slice, waiting for downloads, files that cannot be
// deleted, and the files that the facade collects for asset paths and packs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "../core/SlowFrame.h"
#include "engine/scene/GameObject.h"
#include "stashel/core/Scheduler.h"
#include "stashel/download/Downloader.h"
#include "stashel/versions/Assets.h"
#include "stashel/versions/RemoveRequest.h"
#include "support/PlayerTest.h"
#include "tools/content/ContentSet.h"

using namespace stashel;
using Result = Request::Result;
namespace fs = std::filesystem;

namespace {

// Sends RemoveRequest lists through a stepped player and compares the disk, the progress and the
// log with what the removal should leave. The first tests hand the request a list they wrote
// themselves. The later ones publish a small set straight into the download folder and let
// Assets::RemoveAsync turn asset paths and pack names into that list. The request consumes its own
// list from the back, so the tests read the remaining size of `files` as its position. Assets is
// static state shared by all tests, so it is set anew before each, and the Scheduler is added
// before anything is sent.
class RemoveTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // The mode and the current set are static and would otherwise carry over from an earlier
        // test.
        Assets::OfflineMode = false;
        Assets::Versions = {};
        engine::GameObject::Create("Scheduler")->AddComponent<Scheduler>();
    }
    fs::path Download(const std::string& name) { return dir / "data" / "Bundles" / name; }
    // Returns the path in the form the request's list takes, so a call can stand directly in a
    // list. Parent folders are created first, which lets a name such as "stuck/inside" make its
    // own folder.
    std::string Touch(const std::string& name) {
        fs::create_directories(Download(name).parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is used.
        std::ofstream(Download(name)) << name;
        return Download(name).string();
    }
    // The list has to be in place before SendRequest, since `max` is checked against the number of
    // entries sent.
    std::shared_ptr<RemoveRequest> Send(std::vector<std::string> files) {
        auto request = std::make_shared<RemoveRequest>();
        request->files = std::move(files);
        request->SendRequest();
        return request;
    }
    // With this sent before the removal, each frame gets through one list entry, which is what
    // makes exact progress values and a stop in mid-list possible.
    void SlowFrames() { std::make_shared<slow::SlowFrame>()->SendRequest(); }
};

TEST_F(RemoveTest, DeletesFromTheBackOneFilePerSlowFrame) {
    SlowFrames();
    const std::string missing = Download("c").string();
    auto request = Send({Touch("a"), Touch("b"), missing, Touch("d")});
    std::vector<float> progress;
    std::vector<std::vector<bool>> present;
    // The limit of 20 frames turns a removal that hangs into a failed result check instead of an
    // endless loop.
    for (int frame = 0; frame < 20 && !request->isDone(); ++frame) {
        player().Step();
        progress.push_back(request->progress);
        present.push_back({fs::exists(Download("a")), fs::exists(Download("b")), fs::exists(Download("d"))});
    }
    EXPECT_EQ(request->result, Result::Success);
    EXPECT_EQ(request->max, 4);
    EXPECT_EQ(request->current(), 4);
    // The first frame only starts it; then the last entry goes first, and a missing file counts as removed.
    EXPECT_EQ(progress, (std::vector<float>{0, 0, 0.25f, 0.5f, 0.75f, 1}));
    // Progress trails the disk by one frame. In the second frame "d" is gone while progress is
    // still 0; the third drops the missing "c" and shows 0.25 for "d"; the fourth deletes "b" at
    // 0.5 and the fifth "a" at 0.75. The sixth finds the list empty and reports 1.
    EXPECT_EQ(present, (std::vector<std::vector<bool>>{{true, true, true},
                                                        {true, true, false},
                                                        {true, true, false},
                                                        {true, false, false},
                                                        {false, false, false},
                                                        {false, false, false}}));
}

TEST_F(RemoveTest, WaitsWhileADownloadIsQueued) {
    SlowFrames();
    auto request = Send({Touch("a"), Touch("b"), Touch("c")});
    // Stops with one entry left. The list shrinks from the back, so that entry is "a", the file
    // whose survival is checked below.
    ASSERT_TRUE(player().StepUntil([&] { return request->files.size() == 1; }, 20));
    const float before = request->progress;
    // A value above zero shows that the removal had begun, so the later equality means a pause and
    // not a request that never started.
    EXPECT_GT(before, 0);

    // This transfer does not have to deliver anything; it only has to occupy the Downloader while
    // the removal is stepped.
    auto content = DownloadContent::Get("http://127.0.0.1:1/x.bundle", Download("x.bundle").string(), "", 10, false);
    Downloader::DownloadAsync(content);
    ASSERT_TRUE(Downloader::IsDownloading());
    // Five frames would be ample to delete the one remaining file if the removal did not wait.
    player().StepFrames(5);
    EXPECT_EQ(request->files.size(), 1u);
    EXPECT_EQ(request->progress, before);
    EXPECT_TRUE(fs::exists(Download("a")));

    // Emptying the Downloader is enough to let the same request go on; it is not sent again.
    Downloader::CancelAll();
    ASSERT_TRUE(player().StepUntil([&] { return request->isDone(); }, 20));
    EXPECT_EQ(request->result, Result::Success);
    EXPECT_FALSE(fs::exists(Download("a")));
}

TEST_F(RemoveTest, NothingToRemoveIsDoneAtOnce) {
    auto request = Send({});
    player().Step();
    ASSERT_TRUE(request->isDone());
    EXPECT_EQ(request->result, Result::Success);
    // With `max` at 0 a quotient of removed and total would be 0/0, so completion has to set the 1
    // itself.
    EXPECT_EQ(request->progress, 1);
    EXPECT_EQ(request->max, 0);
}

// Folders named in the list, an empty one too, are not files: each stays and is reported once.
TEST_F(RemoveTest, AFolderInTheListIsReportedOnceAndDropped) {
    // The file inside makes "stuck" a folder that a plain, non-recursive remove refuses.
    const std::string stuck = Touch("stuck/inside");
    // The standard remove does delete an empty folder, so this entry stays only if the request
    // tells folders from files itself.
    fs::create_directories(Download("empty"));
    auto request = Send({Touch("a"), Download("stuck").string(), Download("empty").string(), Touch("b")});
    ASSERT_TRUE(player().StepUntil([&] { return request->isDone(); }, 20));
    // Extra frames after the end would bring out a second report of the same folder.
    player().StepFrames(3);
    // An entry that cannot be deleted is logged and dropped; it does not fail the request or stop
    // "a", which comes after it, from being deleted.
    EXPECT_EQ(request->result, Result::Success);
    EXPECT_FALSE(fs::exists(Download("a")));
    EXPECT_FALSE(fs::exists(Download("b")));
    EXPECT_TRUE(fs::exists(stuck));
    EXPECT_TRUE(fs::is_directory(Download("empty")));
    const auto lines = log->messages(engine::LogType::Warning);
    ASSERT_EQ(lines.size(), 2u);
    // From the back of the list.
    EXPECT_EQ(lines[0].rfind("[stashel] <Error> Cannot delete " + Download("empty").string() + ": ", 0), 0u) << lines[0];
    // rfind with position 0 tests for a prefix, which leaves the system's own reason after the
    // colon unchecked. The order follows from the list a, stuck, empty, b taken from the back:
    // "empty" is met before "stuck".
    EXPECT_EQ(lines[1].rfind("[stashel] <Error> Cannot delete " + Download("stuck").string() + ": ", 0), 0u) << lines[1];
}

// Nothing outside the download folder is deleted through a link: not through a folder linked elsewhere, and not
// the file a link in the list points to (the link itself goes).
TEST_F(RemoveTest, ALinkIsNeverFollowed) {
    const fs::path outside = dir / "outside";
    fs::create_directories(outside / "d");
    std::ofstream(outside / "d" / "victim") << "victim";
    std::ofstream(outside / "target") << "target";
    // The links below are made directly and not through Touch, so the download folder has to be
    // created here.
    fs::create_directories(Download("").parent_path());
    fs::create_directory_symlink(outside / "d", Download("evil"));
    fs::create_symlink(outside / "target", Download("link"));
    // "evil/victim" names a real file once the linked folder is resolved, so a check of existence
    // alone would not hold the deletion back.
    auto request = Send({Download("evil/victim").string(), Download("link").string()});
    ASSERT_TRUE(player().StepUntil([&] { return request->isDone(); }, 20));
    EXPECT_EQ(request->result, Result::Success);
    EXPECT_TRUE(fs::exists(outside / "d" / "victim"));
    EXPECT_TRUE(fs::exists(outside / "target"));
    // symlink_status looks at the link itself. A plain exists follows it and would also say false
    // for a link left behind with its target deleted.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Download("link"))));
}

// One build: "ui/main" (two assets) depends on "ui/shared"; "lvl/a" and "lvl/b" are in the packed pack "level";
// "lvl/c" is in a pack that is not packed and named like the asset folder "Assets/Lvl".
content::ContentSet RemovalSet() {
    content::ContentSet set;
    auto& base = set.Build("Base");
    base.Bundle("ui/main.bundle").assets = {"Assets/UI/Main.prefab", "Assets/UI/Icon.png"};
    // Bundle finds the entry made above by its name, so assets and dependencies can be filled in
    // separately.
    base.Bundle("ui/main.bundle").deps = {"ui/shared.bundle"};
    base.Bundle("ui/shared.bundle").assets = {"Assets/UI/Shared/Font.ttf"};
    base.Bundle("lvl/a.bundle").assets = {"Assets/Lvl/A.prefab"};
    base.Bundle("lvl/b.bundle").assets = {"Assets/Lvl/B.prefab"};
    base.Bundle("lvl/c.bundle").assets = {"Assets/Lvl/C.prefab"};
    base.Pack("level").bundles = {"lvl/a.bundle", "lvl/b.bundle"};
    auto& loose = base.Pack("Assets/Lvl");
    loose.file = "loose.assets";
    // An unpacked pack has no file of its own to remove; asking for it yields its bundles.
    loose.packed = false;
    loose.bundles = {"lvl/c.bundle"};
    return set;
}

// Writes the published set into the download folder itself, so at the start every bundle and pack
// counts as downloaded.
class RemoveAsyncTest : public RemoveTest {
protected:
    void SetUp() override {
        RemoveTest::SetUp();
        published = RemovalSet().WriteServer(dir / "data" / "Bundles");
        // The version file is read first because it supplies the file names of the manifests
        // loaded in the loop.
        Assets::Versions = Utility::LoadFromFile<Versions>(Download("versions.json").string());
        for (const auto& version : Assets::Versions.data)
            version->manifest = Utility::LoadFromFile<Manifest>(Download(version->file).string());
    }
    // Goes through the published record, because the name on disk is the published one and not the
    // name used in the set.
    std::string Bundle(const std::string& name) { return Download(published.Bundle(name).name).string(); }
    std::string Pack(const std::string& name) { return Download(published.packs.at(name).name).string(); }
    content::Published published;
};

TEST_F(RemoveAsyncTest, CollectsTheDownloadedFilesOfPacksAndAssets) {
    struct Case {
        std::vector<std::string> paths;
        bool packDownloaded;
        std::vector<std::string> files;
    };
    // Expected files follow the order of the paths, each once. In the case of four paths, Icon.png
    // adds nothing because Main.prefab already brought "ui/main.bundle". B.prefab brings its own
    // bundle although the file of the pack that holds it is present too.
    const std::vector<Case> cases = {
        {{"level"}, true, {Pack("level")}},
        {{"level"}, false, {Bundle("lvl/a.bundle"), Bundle("lvl/b.bundle")}},
        {{"Assets/Lvl"}, true, {Bundle("lvl/c.bundle")}},  // the pack, not the folder
        {{"Assets/UI/Icon.png"}, true, {Bundle("ui/main.bundle")}},  // no dependencies
        {{"Assets/UI"}, true, {Bundle("ui/main.bundle"), Bundle("ui/shared.bundle")}},
        {{"Assets/UI/Main.prefab", "Assets/Lvl/B.prefab", "Assets/UI/Icon.png", "level"},
         true,
         {Bundle("ui/main.bundle"), Bundle("lvl/b.bundle"), Pack("level")}},
        {{"Assets/Nothing/There.prefab", "nopack"}, true, {}},
    };
    const std::string packFile = Pack("level");
    // Filler bytes suffice because the collection goes by the size of the pack file, not its
    // content.
    const std::string packBytes = std::string(published.packs.at("level").size, 'p');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths.front() + (c.packDownloaded ? "" : " (pack missing)"));
        // The second case deletes the pack file, so a later case that needs it has to put it back.
        if (c.packDownloaded && !fs::exists(packFile)) std::ofstream(packFile) << packBytes;  // right size
        if (!c.packDownloaded) fs::remove(packFile);
        auto request = Assets::RemoveAsync(c.paths);
        EXPECT_EQ(request->files, c.files);
        request->files.clear();  // sent, but nothing to delete here
    }
}

TEST_F(RemoveAsyncTest, DeletesOnlyTheCollectedFiles) {
    auto request = Assets::RemoveAsync({"level", "Assets/UI/Main.prefab"});
    ASSERT_TRUE(player().StepUntil([&] { return request->isDone(); }, 20));
    EXPECT_EQ(request->result, Result::Success);
    EXPECT_FALSE(fs::exists(Pack("level")));
    EXPECT_FALSE(fs::exists(Bundle("ui/main.bundle")));
    // Removing an asset's bundle leaves its dependency "ui/shared" alone, and removing a pack's
    // file leaves the separately stored bundles "lvl/a" and "lvl/b".
    for (const char* kept : {"ui/shared.bundle", "lvl/a.bundle", "lvl/b.bundle", "lvl/c.bundle"})
        EXPECT_TRUE(fs::exists(Bundle(kept))) << kept;
}

}  // namespace
