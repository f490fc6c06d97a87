// The update killed at every kind of report, inside a file transfer, at the retry dialog and inside the clearing.
// The update runs in a child process that ends itself with _exit at the chosen moment, so nothing after that moment
// runs and nothing in memory survives, as when the player swipes the game away. This process then starts afresh
// from the files the child left: its initialisation must choose the old set or the new one, whole, count no file as
// downloaded that is not the listed one (a sound bank that the new set changed under its name included), finish a
// clean-up that the kill cut short, and a new update must complete the move, leaving no file of the old set's own.
//
// The process forks while it has a single thread (a lock held by another thread would stay locked in the child),
// so each start runs a content server of its own on the same folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "UpdateFixture.h"
#include "stashel/core/Scheduler.h"

using namespace updatetest;
using stashel::Assets;

namespace {

constexpr int kKilled = 42;

std::size_t ThreadCount() {
    std::error_code error;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task", error), {}));
}

class UpdateCrashTest;

struct KillPoint {
    std::string name;
    // Whether the process dies at this report; may also prepare what comes next.
    std::function<bool(UpdateCrashTest&, const Report&)> atReport;
    bool atRetryDialog = false;
    support::Script script;   // for the large new bundle
    std::int64_t startsWith;  // the set that the next start chooses
    // The next update finds nothing missing and leaves the deletion of the old set's own files to the start after.
    bool oldFilesLeftToTheNextStart = false;
    bool partialFile = false;  // the large new bundle is surely left in part
};
void PrintTo(const KillPoint& p, std::ostream* os) { *os << p.name; }

class UpdateCrashTest : public UpdateFixture, public testing::WithParamInterface<KillPoint> {
public:
    using UpdateFixture::Download;
    std::uint64_t LocalSize(const std::string& bundle) {
        std::error_code error;
        auto size = fs::file_size(Download(published.Bundle(bundle).name), error);
        return error ? 0 : size;
    }
    std::uint64_t ListedSize(const std::string& bundle) { return published.Bundle(bundle).size; }

protected:
    UpdateCrashTest() { serveFromSetUp = false; }
    void SetUp() override {
        UpdateFixture::SetUp();
        Publish(kNew, Variant::New);
    }

    // Ends the child at once, as a kill would: no destructors, no handlers; only its output is flushed.
    [[noreturn]] static void End(int code) {
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(code);
    }
    // The first start: the update, until the process is killed.
    [[noreturn]] void RunUntilKilled(const KillPoint& point) {
        Serve();
        server->SetScript(Served("core/new.bundle"), point.script);
        Initialize();
        if (HasFailure()) End(2);
        onReport = [&](const Report& report) {
            if (point.atReport && point.atReport(*this, report)) End(kKilled);
        };
        Start(Info());
        RunUpdate([&](tazu::MessageBox&) { End(point.atRetryDialog ? kKilled : 3); });
        End(Completed() ? 4 : 5);
    }

    // The set now current is one of the published sets, whole: its entries and each loaded manifest.
    void ExpectWholeSet(const content::Published& set) {
        ASSERT_EQ(Assets::Versions.timestamp, set.timestamp);
        std::set<std::string> files, expected;
        for (const auto& entry : Assets::Versions.data) {
            files.insert(entry->file);
            ASSERT_TRUE(entry->manifest) << entry->build;
            EXPECT_EQ(entry->manifest->name, entry->file);
            EXPECT_FALSE(entry->manifest->bundles.empty()) << entry->file << " did not load";
        }
        for (const auto& manifest : set.manifests) expected.insert(manifest.name);
        EXPECT_EQ(files, expected);
    }
};

TEST_P(UpdateCrashTest, TheNextStartFindsAWholeSetAndTheNextUpdateCompletesTheMove) {
    const KillPoint& point = GetParam();
    ASSERT_EQ(ThreadCount(), 1u);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) RunUntilKilled(point);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), kKilled) << "the update did not reach the moment of the kill";

    // The next start, from the files alone.
    Serve();
    Initialize();
    const bool renewed = point.startsWith == kNew;
    ExpectWholeSet(renewed ? published : old);
    ExpectDownloadedMeansVerified();
    // The new set is saved only once it is complete; until then the old set keeps every file (but a plain-named one
    // that the new set changed, which then counts as not downloaded). A clean-up that the kill cut short is finished.
    if (renewed) {
        ExpectFiles(published);
        ExpectOldOwnFilesGone();
    } else {
        ExpectOldFilesKept();
    }

    const std::uint64_t partial = LocalSize("core/new.bundle");
    if (point.partialFile) {
        EXPECT_GT(partial, 0u);
        EXPECT_LT(partial, ListedSize("core/new.bundle"));
    }

    // The next update; and the start after it finds the new set, whole.
    Start(Info());
    RunUpdate([](tazu::MessageBox&) { ADD_FAILURE() << "no dialog expected"; });
    ASSERT_TRUE(Completed());
    EXPECT_EQ(SavedTimestamp(), kNew);
    ExpectFiles(published);
    if (!point.oldFilesLeftToTheNextStart) ExpectOldOwnFilesGone();
    if (partial > 0 && partial < ListedSize("core/new.bundle")) {  // continued from where it broke off
        std::vector<std::string> ranges;
        for (const auto& request : server->requests())
            if (request.method == "GET" && request.path == "/" + Served("core/new.bundle")) ranges.push_back(request.range);
        EXPECT_EQ(ranges, std::vector<std::string>{"bytes=" + std::to_string(partial) + "-"});
    }
    Initialize();
    ExpectWholeSet(published);
    ExpectDownloadedMeansVerified();
    ExpectOldOwnFilesGone();
}

bool At(const Report& report, AppUpdateState state, float progress) {
    return report.state == state && report.total == 0 && report.progress == progress;
}

// The large new bundle partly on disk.
bool InsideTheFile(UpdateCrashTest& t, const Report& report) {
    if (report.state != AppUpdateState::DownloadingResource || report.total == 0) return false;
    std::uint64_t size = t.LocalSize("core/new.bundle");
    return size > 0 && size < t.ListedSize("core/new.bundle");
}

// From the clearing's start on, every request update uses up the frame's time slice, so the removal deletes one
// file per frame.
bool InsideTheClearing(UpdateCrashTest&, const Report& report) {
    if (At(report, AppUpdateState::CleanData, 0)) stashel::Scheduler::MaxUpdateTimeSlice = -1;
    return report.state == AppUpdateState::CleanData && report.progress > 0 && report.progress < 1;
}

INSTANTIATE_TEST_SUITE_P(
    KilledAt, UpdateCrashTest,
    testing::Values(
        KillPoint{"FetchingTheVersionSet",
                  [](UpdateCrashTest&, const Report& r) { return r.state == AppUpdateState::GetVersion; }, false, {},
                  kOld},
        KillPoint{"VersionSetFetched",
                  [](UpdateCrashTest&, const Report& r) { return At(r, AppUpdateState::GetVersion, 1); }, false, {},
                  kOld},
        KillPoint{"DownloadBegins",
                  [](UpdateCrashTest&, const Report& r) { return At(r, AppUpdateState::DownloadingResource, 0); },
                  false, {}, kOld},
        // The body stops at a third, so the file is surely partial when the kill comes.
        KillPoint{"InsideAFile", InsideTheFile, false, support::Script{.stallAfter = 10000}, kOld, false, true},
        KillPoint{"RetryDialogAfterATransferBroke", nullptr, true, support::Script{.closeAfter = 8192}, kOld},
        KillPoint{"Downloaded",
                  [](UpdateCrashTest&, const Report& r) { return At(r, AppUpdateState::DownloadingResource, 1); },
                  false, {}, kOld, true},
        KillPoint{"ClearingBegins",
                  [](UpdateCrashTest&, const Report& r) { return At(r, AppUpdateState::CleanData, 0); }, false, {},
                  kNew},
        KillPoint{"InsideTheClearing", InsideTheClearing, false, {}, kNew},
        KillPoint{"Cleared",
                  [](UpdateCrashTest&, const Report& r) { return At(r, AppUpdateState::CleanData, 1); }, false, {},
                  kNew},
        KillPoint{"Completed",
                  [](UpdateCrashTest&, const Report& r) { return r.state == AppUpdateState::Complete; }, false, {},
                  kNew}),
    [](const auto& info) { return info.param.name; });

}  // namespace
