// The resource-version update against served content: the reports in order, the dialogs, the host calls, the set
// in memory and on disk, and which files the clearing keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "UpdateFixture.h"
#include "stashel/download/DownloadContentRequest.h"
#include "stashel/download/DownloadContentRequestHandler.h"
#include "stashel/download/DownloadContentRequestHandlerVTWR.h"

using namespace updatetest;
using stashel::Assets;
using tazu::MessageBox;
using tazu::UpdateVersions;

namespace {

// A device whose storage is full: every bundle transfer fails at once with the platform's out-of-memory text.
class FullStorage : public stashel::DownloadContentRequestHandler {
public:
    // Keeps a reference and owns nothing, so the transfer has to outlive its handler.
    explicit FullStorage(stashel::DownloadContentRequest& transfer) : transfer_(transfer) {}
    void OnStart() override {
        // Finishing inside OnStart means the transfer is over before it is ever updated, which is
        // why Update, OnPause and OnCancel can stay empty.
        transfer_.Finish(stashel::DownloadRequest::Result::Failed, "IOException: System out of memory");
    }
    void OnPause(bool) override {}
    bool Update() override { return false; }
    void OnCancel() override {}

private:
    stashel::DownloadContentRequest& transfer_;
};

// Replaces the process-wide handler factory, so it has to run before Start makes the transfers
// that are meant to fail.
void FillStorage() {
    stashel::Downloader::CreateHandler = [](stashel::DownloadContentRequest& transfer)
        -> std::unique_ptr<stashel::DownloadContentRequestHandler> {
        // Addresses ending in .json keep a working handler. The run therefore gets past GetVersion
        // and into DownloadingResource, and it is the bundles that meet the full storage.
        if (transfer.content->url.ends_with(".json"))
            return std::make_unique<stashel::DownloadContentRequestHandlerVTWR>(transfer);
        return std::make_unique<FullStorage>(transfer);
    };
}

// Journal lines for the two dialogs. The prefix tells which kind was shown, so a case that expects
// the notice cannot pass with the retry question.
const std::string kRetryDialog = "MessageBox: " + std::string(UpdateVersions::RetryText);
const std::string kNotice = "ExitMessageBox: " + std::string(UpdateVersions::OutOfMemoryText);

// Common beginnings of the expected journals. A case that reaches the version file starts with
// kFetched, one that also finds files to download starts with kDownloadBegins, and Then appends
// what is particular to it.
const std::vector<std::string> kFetched{"GetVersion p", "GetVersion 1"};
const std::vector<std::string> kDownloadBegins{"GetVersion p", "GetVersion 1", "DownloadingResource 0",
                                               "DownloadingResource p"};
// The head is taken by value, so appending to it leaves the shared lists as they were.
std::vector<std::string> Then(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The arrange and answer callbacks are free functions and lambdas outside the class, so they can
// reach only what is public here. They hand their results back through info and answeredFrame.
class UpdateTest : public UpdateFixture {
public:  // for the table's cases
    using UpdateFixture::log;
    using UpdateFixture::server;
    using UpdateFixture::Info;
    using UpdateFixture::Publish;
    using UpdateFixture::Served;
    using UpdateFixture::Site;
    using UpdateFixture::published;

    // Stays empty unless a case's arrange step sets it. Started that way, the update has no
    // information to work from, which is the NoInformation case.
    std::optional<tazu::ABUpdateInfo> info;
    // The frame in which Press clicked a button, or -1 while no dialog has been answered.
    long answeredFrame = -1;

protected:
    // Finds the first report with byte counts. Call it only after a run that had something to
    // download, because the search result is dereferenced without a check.
    const Report& FirstDownloadReport() const {
        return *std::find_if(reports.begin(), reports.end(), [](const Report& r) { return r.total != 0; });
    }
    // What every report carries, whatever the outcome.
    void ExpectReportValues() {
        // Taken from the first report with byte counts; the later ones must repeat it, so a retry
        // may not restart the clock.
        std::optional<float> start;
        for (const Report& r : reports) {
            // A total of 0 marks a report without byte counts. Its other counters must be 0 too,
            // and its progress need only lie between 0 and 1, except that Complete means exactly
            // 1.
            if (r.total == 0) {
                EXPECT_EQ(r.downloaded, 0u);
                EXPECT_EQ(r.startTime, 0);
                EXPECT_GE(r.progress, 0);
                EXPECT_LE(r.progress, 1);
                if (r.state == AppUpdateState::Complete) {
                    EXPECT_EQ(r.progress, 1);
                }
                continue;
            }
            ASSERT_EQ(r.state, AppUpdateState::DownloadingResource);
            EXPECT_LE(r.downloaded, r.total);
            // Compared without a tolerance, so the update must arrive at the very float this
            // division gives. For 50 of 200 bytes that is 0.25.
            EXPECT_EQ(r.progress, static_cast<float>(r.downloaded) / static_cast<float>(r.total));
            EXPECT_GT(r.startTime, 0);
            if (!start) start = r.startTime;
            EXPECT_EQ(r.startTime, *start);  // also after a retry
        }
    }
};

// One row of the outcome table. The arrange step runs after Initialize and before Start, answer
// runs for a dialog that appears, and the remaining fields are compared once the run is over.
struct UpdateCase {
    std::string name;
    std::function<void(UpdateTest&)> arrange;  // publishes and sets `info`
    std::function<void(UpdateTest&, MessageBox&)> answer;
    std::vector<std::string> journal;
    // Memory and disk are separate expectations because they can differ: NothingMissing ends with
    // timestamp 100 in memory and 200 on disk.
    std::int64_t current;  // Assets::Versions afterwards
    std::int64_t saved;    // the download folder's "versions.json" afterwards
    bool moved;            // the new set's files replace the old set's own
    std::vector<std::string> hostCalls;
    // Kept apart from hostCalls because there are two ways to quit: a declined retry goes through
    // the host's killApp, while the out-of-memory notice quits without a host call.
    bool quit;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

// Info is taken after Publish, so that it describes the set just put on the server.
void PublishNew(UpdateTest& t) {
    t.Publish(kNew, Variant::New);
    t.info = t.Info();
}
// Only the GET of this one bundle answers 500. The version file and the other bundles are still
// served, so the download ends with a single failed file.
void FailNewBundle(UpdateTest& t) {
    PublishNew(t);
    t.server->SetScript(t.Served("core/new.bundle"), support::Script{.getStatus = 500});
}
// Answers a dialog. The scripts are cleared first so that a retry meets a healthy server, and the
// frame is noted before the click because the click may run the dialog's handler at once.
void Press(UpdateTest& t, MessageBox& dialog, bool retry) {
    t.server->ClearScripts();
    t.answeredFrame = engine::Time::frameCount();
    engine::EventSystem::Click(retry ? dialog.RetryBtn.get() : dialog.QuitBtn.get());
}

class UpdateCases : public UpdateTest, public testing::WithParamInterface<UpdateCase> {};

// One body for every row: load the old set, arrange the server, run to the end while answering
// dialogs, then compare journal, report values, timestamps, files, host calls and quit state.
TEST_P(UpdateCases, ReportsDialogsHostCallsAndTheSetInMemoryAndOnDisk) {
    const UpdateCase& c = GetParam();
    Initialize();
    // Checks the starting point. Without it, a row that expects the old set to be kept would say
    // nothing about whether it had been loaded.
    ASSERT_EQ(Assets::Versions.timestamp, kOld);
    c.arrange(*this);
    Start(info);
    RunUpdate([&](MessageBox& dialog) { c.answer(*this, dialog); });

    EXPECT_EQ(journal, c.journal);
    ExpectReportValues();
    EXPECT_EQ(Assets::Versions.timestamp, c.current);
    EXPECT_EQ(SavedTimestamp(), c.saved);
    // When the set has moved, the new files must be present and the files that belonged to the old
    // set alone must be gone. Otherwise the old files must still be there, even where a newer set
    // was saved for the next start.
    if (c.moved) {
        ExpectFiles(published);
        ExpectOldOwnFilesGone();
    } else {
        ExpectOldFilesKept();
    }
    EXPECT_EQ(HostCalls(), c.hostCalls);
    EXPECT_EQ(player().quitRequested(), c.quit);
}

// For rows that must run without a dialog. FAIL leaves only this lambda, so the comparisons in the
// test body still run and show the journal.
const auto kNoAnswer = [](UpdateTest&, MessageBox&) { FAIL() << "no dialog expected"; };

// After the journal, each row ends with current, saved, moved, hostCalls and quit, in that order.
// A successful download therefore reads kNew, kNew, true, no host calls, false.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, UpdateCases,
    testing::Values(
        UpdateCase{"NoInformation", [](UpdateTest& t) { t.Publish(kNew, Variant::New); }, kNoAnswer,
                   {"Complete 1"}, kOld, kOld, false, {}, false},
        UpdateCase{"VersionFileFailsItsCheck",
                   [](UpdateTest& t) {
                       PublishNew(t);
                       // The served file stays as published and only the announced hash differs,
                       // so the mismatch alone has to stop the update after the fetch.
                       t.info->hash = std::string(32, '0');
                   },
                   kNoAnswer, Then(kFetched, {"Complete 1"}), kOld, kOld, false, {}, false},
        UpdateCase{"SameTimestamp",
                   [](UpdateTest& t) {
                       // The content is the new variant under the old timestamp. Nothing may be
                       // downloaded, which shows that the timestamp decides before the files are
                       // compared.
                       t.Publish(kOld, Variant::New);
                       t.info = t.Info();
                   },
                   kNoAnswer, Then(kFetched, {"Complete 1"}), kOld, kOld, false, {}, false},
        UpdateCase{"OlderTimestamp",
                   [](UpdateTest& t) {
                       // One below the current set, 99 against 100: an older set is turned down
                       // just like an equal one.
                       t.Publish(kOld - 1, Variant::New);
                       t.info = t.Info();
                   },
                   kNoAnswer, Then(kFetched, {"Complete 1"}), kOld, kOld, false, {}, false},
        // Saved for the next start; this run keeps its set.
        UpdateCase{"NothingMissing",
                   [](UpdateTest& t) {
                       t.Publish(kNew, Variant::ConfigsOnly);
                       t.info = t.Info();
                   },
                   kNoAnswer, Then(kFetched, {"Complete 1"}), kOld, kNew, false, {}, false},
        UpdateCase{"DownloadSucceeds", PublishNew, kNoAnswer,
                   Then(kDownloadBegins, {"DownloadingResource 1", "CleanData 0", "CleanData 1", "Complete 1"}),
                   kNew, kNew, true, {}, false},
        UpdateCase{"FailsThenRetried", FailNewBundle, [](UpdateTest& t, MessageBox& d) { Press(t, d, true); },
                   Then(kDownloadBegins, {kRetryDialog, "DownloadingResource p", "DownloadingResource 1",
                                          "CleanData 0", "CleanData 1", "Complete 1"}),
                   kNew, kNew, true, {}, false},
        // The exit action asks the host to end the application; the update reports no completion.
        UpdateCase{"FailsThenDeclined", FailNewBundle, [](UpdateTest& t, MessageBox& d) { Press(t, d, false); },
                   Then(kDownloadBegins, {kRetryDialog, "exit", "DownloadingResource 1"}), kOld, kOld, false,
                   {"killApp"}, true},
        // Either button ends the application; the download reports go on until it has ended.
        UpdateCase{"OutOfMemory",
                   [](UpdateTest& t) {
                       PublishNew(t);
                       // The answer for this row presses retry, yet the expected outcome is a quit
                       // without a second attempt, since this dialog is the notice and not the
                       // retry question.
                       FillStorage();
                   },
                   [](UpdateTest& t, MessageBox& d) { Press(t, d, true); },
                   Then(kDownloadBegins, {kNotice, "DownloadingResource p"}), kOld, kOld, false, {}, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(UpdateTest, ARetryGoesOnInTheFrameTheAnswerArrivesWithTheFirstStartTime) {
    Initialize();
    FailNewBundle(*this);
    Start(info);
    RunUpdate([&](MessageBox& dialog) { Press(*this, dialog, true); });
    ASSERT_TRUE(Completed());
    // The first report later than the click shows when the routine went on. Reports from the frame
    // of the click itself are passed over.
    auto after = std::find_if(reports.begin(), reports.end(), [&](const Report& r) { return r.frame > answeredFrame; });
    ASSERT_NE(after, reports.end());
    EXPECT_EQ(after->frame, answeredFrame + 1);  // the routine's next turn
    EXPECT_EQ(after->state, AppUpdateState::DownloadingResource);
    EXPECT_EQ(after->startTime, FirstDownloadReport().startTime);
    // One GET was answered with 500 and one came from the retry. A third would mean that the
    // download repeats failed files without asking.
    EXPECT_EQ(server->Count("GET", "/" + Served("core/new.bundle")), 2u);
}

TEST_F(UpdateTest, ADeclinedRetryEndsTheApplicationInTheFrameOfTheAnswerWithoutCompleting) {
    Initialize();
    FailNewBundle(*this);
    Start(info);
    RunUpdate([&](MessageBox& dialog) { Press(*this, dialog, false); });
    EXPECT_TRUE(player().stopped());
    // If the click falls in frame 40, the player stops with its count at 41, and the last report,
    // still a download one, carries that same frame.
    EXPECT_EQ(player().frameCount(), answeredFrame + 1);
    EXPECT_EQ(reports.back().state, AppUpdateState::DownloadingResource);
    EXPECT_EQ(reports.back().frame, answeredFrame + 1);
}

TEST_F(UpdateTest, TheLogTellsWhatWasFetchedAndHowMuchIsMissing) {
    Initialize();
    PublishNew(*this);
    Start(info);
    RunUpdate();
    ASSERT_TRUE(Completed());
    // The files of the new set that are not on disk yet. Kept bundles and banks and the unchanged
    // configs are left out, because they are already there and need no transfer.
    std::uint64_t missing = published.Bundle("core/changed.bundle").size + published.Bundle("core/new.bundle").size +
                            published.Bundle("banks/new.bank").size + published.Bundle("banks/music.bank").size;
    EXPECT_TRUE(log->Contains("Quav Versions :200, AssetsVersionTimeStamp:100"));
    EXPECT_TRUE(log->Contains("Quav downloadSize :" + stashel::Utility::FormatBytes(missing)));
    EXPECT_EQ(FirstDownloadReport().total, missing);
}

// One file that cannot be downloaded, with the set-up that causes it and the text its error line
// must contain.
struct FailedFileCase {
    std::string name;
    std::function<void(UpdateTest&)> arrange;  // publishes and sets `info`
    // Empty for the bundle without a name, which is looked up under that same empty name.
    std::string bundle;                        // the file that fails
    std::string reason;                        // a part of its line
};
void PrintTo(const FailedFileCase& c, std::ostream* os) { *os << c.name; }

class FailedFileCases : public UpdateTest, public testing::WithParamInterface<FailedFileCase> {};

// Each file that a failed download could not bring is one error line with its address, its local path and the
// transfer's own reason, before the retry dialog; the download's error alone only counts the files.
TEST_P(FailedFileCases, EachIsLoggedWithItsReason) {
    const FailedFileCase& c = GetParam();
    Initialize();
    c.arrange(*this);
    // Cleared after arranging, so that the lines counted below come from the update alone.
    log->Clear();
    Start(info);
    // Declining ends the run after one failed attempt. A retry would succeed, because Press has
    // cleared the scripts by then.
    RunUpdate([&](MessageBox& dialog) { Press(*this, dialog, false); });
    const std::string file = published.Bundle(c.bundle).name;
    // A nameless file has no local path, and the line must show empty quotes. Download("") would
    // give the download folder itself, hence the separate case.
    const std::string path = file.empty() ? "" : Download(file).string();
    const std::string head = "UpdateVersions: " + server->url("cdn/" + file) + " was not downloaded to \"" + path + "\": ";
    std::vector<std::string> lines;
    // Other error lines may be logged as well, such as the download's own summary. The prefix
    // picks out those written for single files.
    for (const auto& line : log->messages(engine::LogType::Error))
        if (line.rfind("UpdateVersions: ", 0) == 0) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines[0]);
    EXPECT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
    // The search starts behind the head, so digits in the address or path, such as a port
    // containing 500, cannot pass for the reason.
    EXPECT_NE(lines[0].find(c.reason, head.size()), std::string::npos) << lines[0];
    EXPECT_TRUE(log->Contains("MessageBox: \"" + std::string(UpdateVersions::RetryText) + "\" answered quit"));
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, FailedFileCases,
    testing::Values(FailedFileCase{"ServerError", FailNewBundle, "core/new.bundle", "500"},
                    FailedFileCase{"ANameWithoutALocalPath",
                                   [](UpdateTest& t) {
                                       // Built by hand instead of through Publish, because the new
                                       // set needs one more bundle, with an empty name. The
                                       // published member is set here so that the test body can
                                       // look that bundle up.
                                       content::ContentSet set = Set(kNew, Variant::New);
                                       set.Build("sonvarBanks").Bundle("").assets = {"sonvar/nameless.bank"};
                                       t.published = set.WriteServer(t.Site());
                                       t.info = t.Info();
                                   },
                                   "", "No local path for "}),
    [](const auto& info) { return info.param.name; });

TEST_F(UpdateTest, WithoutInformationOrASetTheUpdateSaysWhy) {
    Initialize();
    Start(std::nullopt);
    RunUpdate();
    EXPECT_EQ(log->messages(engine::LogType::Error), std::vector<std::string>{"UpdateVersions info is Null"});
    EXPECT_TRUE(server->requests().empty());

    // Dropped so that Completed below judges the second run and not the first.
    reports.clear();
    Publish(kNew, Variant::New);
    // Removed after publishing, so the information is valid but the file it points to cannot be
    // fetched.
    fs::remove(Site() / "versions.json");
    Start(Info());
    RunUpdate();
    EXPECT_TRUE(Completed());
    EXPECT_TRUE(log->Contains("Quav Versions is Download Error"));
}

// The clearing deletes exactly the old set's own manifests and bundles, and nothing outside the download folder.
TEST_F(UpdateTest, ClearingKeepsWhatBothSetsNameAndDeletesWhatOnlyTheOldOneLists) {
    // The old set lists a bundle whose name leads out of the download folder. A file is placed at
    // that spot to show whether the clearing follows the name.
    const fs::path outside = Download(old.Bundle(kEscape).name);
    ASSERT_TRUE(engine::WriteFileAtomically(outside, "not ours"));
    Initialize();
    PublishNew(*this);
    Start(info);
    RunUpdate();
    ASSERT_TRUE(Completed());

    auto name = [&](const std::string& bundle) { return old.Bundle(bundle).name; };
    // A precondition for the lists below: manifest 2 counts as shared and must stay, while 0, 1
    // and 3 belong to the old set alone and must go.
    ASSERT_EQ(old.manifests[2].name, published.manifests[2].name);  // "Configs" is unchanged
    for (const std::string& shared :
         {name("core/kept.bundle"), name("banks/kept.bank"), name("configs.bundle"), old.manifests[2].name})
        EXPECT_TRUE(fs::exists(Download(shared))) << shared;
    for (const std::string& gone : {name("core/changed.bundle"), name("core/old.bundle"), name("banks/old.bank"),
                                    old.manifests[0].name, old.manifests[1].name, old.manifests[3].name})
        EXPECT_FALSE(fs::exists(Download(gone))) << gone;
    EXPECT_EQ(engine::ReadFile(outside).value_or(""), "not ours");
    EXPECT_TRUE(log->Contains(old.Bundle(kEscape).name));  // refused, and said so
}

// Removed of no files is all removed; a removal that has not counted its files yet has removed nothing.
TEST_F(UpdateTest, RatiosWithNothingToCountReportWhatTheStateMeans) {
    // The served set has the same files as the old one, so one is deleted to give the update
    // something to download. With nothing missing it would complete without reaching the clearing.
    fs::remove(Download(old.Bundle("core/kept.bundle").name));
    Initialize();
    Publish(kNew, Variant::Old);  // the same files: the clearing finds nothing to delete
    Start(Info());
    RunUpdate();
    ASSERT_TRUE(Completed());
    std::vector<float> clearing;
    for (const Report& r : reports)
        if (r.state == AppUpdateState::CleanData) clearing.push_back(r.progress);
    ASSERT_GE(clearing.size(), 3u);  // the start, at least one step, the end
    EXPECT_EQ(clearing.front(), 0);
    // With no files to delete the ratio would be 0 of 0. After the opening 0, each report must
    // give 1.
    EXPECT_TRUE(std::all_of(clearing.begin() + 1, clearing.end(), [](float p) { return p == 1; }));
    ExpectReportValues();
}

// A set that cannot be saved must not cost the old set its files: the next start still reads the old one.
TEST_F(UpdateTest, ASaveThatFailsKeepsTheOldFiles) {
    Initialize();
    PublishNew(*this);
    fs::remove(Download("versions.json"));
    // A directory that is not empty now stands where the file belongs, so the save cannot replace
    // it. This is done after Initialize, which has loaded the old set by then.
    fs::create_directories(Download("versions.json") / "in the way");
    Start(info);
    RunUpdate();
    ASSERT_TRUE(Completed());
    EXPECT_TRUE(log->Contains("could not be saved"));
    ExpectOldFilesKept();
    EXPECT_EQ(Assets::Versions.timestamp, kNew);  // its files are all here for this run
}

TEST_F(UpdateTest, SettingsAndInformation) {
    // All three flags start as true, so that the false values below can only come from
    // InitUpdateSetting.
    Assets::SimulationMode = true;
    Assets::OfflineMode = true;
    stashel::Downloader::SimulationMode = true;
    update->InitUpdateSetting();
    EXPECT_FALSE(Assets::SimulationMode);
    EXPECT_FALSE(Assets::OfflineMode);
    EXPECT_FALSE(stashel::Downloader::SimulationMode);
    EXPECT_EQ(Assets::UpdateURL, "http://127.0.0.1:9/" + std::string(stashel::PlatformName(Assets::Platform())) +
                                     "/updateinfo.json");

    update->SetInfo(std::nullopt);
    EXPECT_FALSE(update->info);
    EXPECT_EQ(Assets::DownloadURL, "");
    // Leaves out quality and hash and adds an unknown key: absent fields must get their defaults,
    // and the extra one must not make parsing fail.
    auto info = engine::ParseRecord<tazu::ABUpdateInfo>(
        R"({"downloadURL": "https://cdn.example/r", "file": "v.json", "size": 5000000000, "timestamp": 9,
            "hotUpdateVersion": "1.2.3", "forceUpdate": 2, "unknown": true})");
    ASSERT_TRUE(info);
    // Larger than 4294967295, the most 32 bits can hold, so a narrower field would not give this
    // value back.
    EXPECT_EQ(info->size, 5000000000u);
    EXPECT_EQ(info->quality, 0);
    EXPECT_EQ(info->hash, "");
    update->SetInfo(info);
    ASSERT_TRUE(update->info);
    EXPECT_EQ(update->info->file, "v.json");
    EXPECT_EQ(Assets::DownloadURL, "https://cdn.example/r");
    EXPECT_EQ(Assets::HotUpdateVersion, "1.2.3");
}

TEST_F(UpdateTest, ClearAsyncDeletesTheDownloadFolderAtOnce) {
    // No frame is stepped between the call and the checks, so the folder must be gone when
    // ClearAsync returns.
    UpdateVersions::ClearAsync();
    EXPECT_FALSE(fs::exists(Download("")));
    EXPECT_TRUE(fs::exists(dir / "data"));
    EXPECT_TRUE(log->Contains("Clear BundleCache"));

    log->Clear();
    UpdateVersions::ClearAsync();  // nothing left to delete
    // Counts lines of every type, so a warning or error about the absent folder would fail here.
    EXPECT_EQ(log->lines().size(), 1u);
    EXPECT_EQ(log->messages(engine::LogType::Log), std::vector<std::string>{"Clear BundleCache"});
}

}  // namespace
