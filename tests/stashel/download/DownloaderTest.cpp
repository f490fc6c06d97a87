// The downloader's own rules — registry, queue and limit, sharing, pooling, batches, pause, cancel, bandwidth —
// with a scripted strategy where the network does not matter, and with the content server where it does.
#include <map>
#include <set>

#include "DownloadFixture.h"
#include "engine/scene/FieldTable.h"
#include "engine/scene/SceneFile.h"
#include "tools/content/ContentSet.h"
#include "stashel/download/DownloadContentRequestHandlerHWR.h"

using namespace downloadtest;
using namespace stashel;
using Result = DownloadRequest::Result;
using Status = DownloadRequest::Status;

namespace {

// prefix + number (written so that GCC 12 does not warn about its own string concatenation)
std::string Numbered(const char* prefix, int number) { return std::string(prefix).append(std::to_string(number)); }

// A strategy whose transfers end on their first update as the test scripted them, or run on while held.
class ScriptedHandler : public DownloadContentRequestHandler {
public:
    struct Outcome {
        Result result = Result::Success;
        std::string error;
    };
    // These are static because the downloader creates the handlers through a factory: a test
    // steers and counts them without holding one.
    static inline std::map<std::string, Outcome> outcomes;  // by address; success when not listed
    static inline std::set<std::string> held;               // addresses that keep running
    static inline int starts = 0, updates = 0, pauses = 0;

    explicit ScriptedHandler(DownloadContentRequest& t) : t_(t) {}
    void OnStart() override { ++starts; }
    // Called for pausing and for resuming alike, so one pause followed by one resume counts 2.
    void OnPause(bool) override { ++pauses; }
    // True means the transfer goes on, false that it has ended. A paused or held transfer stays as
    // it is, and the update is still counted.
    bool Update() override {
        ++updates;
        if (t_.status != Status::Progressing || held.count(t_.content->url)) return true;
        auto it = outcomes.find(t_.content->url);
        Outcome outcome = it == outcomes.end() ? Outcome{} : it->second;
        // Set before Finish() so that whoever looks at the ended transfer, such as a batch adding
        // up its files, finds the full size. A failure leaves the bytes as they were.
        if (outcome.result == Result::Success) t_.downloadedBytes = t_.content->size;
        t_.Finish(outcome.result, outcome.error);
        return false;
    }
    void OnCancel() override {}

    // The statics outlive a test, so each one starts by emptying them. The factory is taken out
    // again by the fixture's TearDown.
    static void Install() {
        outcomes.clear();
        held.clear();
        starts = updates = pauses = 0;
        Downloader::CreateHandler = [](DownloadContentRequest& t) { return std::make_unique<ScriptedHandler>(t); };
    }

private:
    DownloadContentRequest& t_;
};

class DownloaderTest : public DownloadFixture {
protected:
    // The base creates the downloader component and steps the player once, and starting a
    // component can replace the factory. The scripted one is therefore installed afterwards.
    void SetUp() override {
        DownloadFixture::SetUp();
        ScriptedHandler::Install();
    }
    // The address is only a key for the registry, `outcomes` and `held`; with the scripted handler
    // nothing is requested from it.
    std::shared_ptr<DownloadContent> Fake(const std::string& name, uint64_t size = 100) {
        return DownloadContent::Get("fake://" + name, LocalPath(name), "", size, false);
    }
};

TEST_F(DownloaderTest, RegistryKeepsTheFirstEntryOfAnAddress) {
    auto first = DownloadContent::Get("u", LocalPath("a"), "h1", 10, false);
    auto second = DownloadContent::Get("u", LocalPath("b"), "h2", 20, true);
    // The second call's path, hash and size are dropped without notice, so a caller cannot correct
    // an entry by asking for the address again.
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->savePath, LocalPath("a"));
    EXPECT_EQ(second->hash, "h1");
    EXPECT_EQ(second->size, 10u);
    EXPECT_EQ(second->assets, 1);
    // A local file longer than expected counts as missing as a whole, never as a negative remainder.
    first->downloadedBytes = 30;
    EXPECT_EQ(first->downloadSize(), 10u);
    first->downloadedBytes = 4;
    EXPECT_EQ(first->downloadSize(), 6u);
}

TEST_F(DownloaderTest, ComponentSettingsApplyWhenItWakesAndStarts) {
    // TearDown leaves MaxRequests at 5, so 10 shows that the waking component applied its own
    // setting.
    EXPECT_EQ(Downloader::MaxRequests, 10);
    EXPECT_EQ(Downloader::MaxRetryTimes, 2);
    EXPECT_TRUE(Downloader::Resumable);
    auto* other = engine::GameObject::Create("Other")->AddComponent<Downloader>();
    // Changed after the component was added but before the step: these settings are read when it
    // starts, so they still count.
    other->maxRetryTimes = 5;
    other->resumable = false;
    other->requestType = RequestType::HttpWebRequest;
    player().Step();
    EXPECT_EQ(Downloader::MaxRetryTimes, 5);
    EXPECT_FALSE(Downloader::Resumable);
    auto transfer = Downloader::DownloadAsync(Fake("a"));
    // Starting the component with this request type replaced the scripted factory from SetUp. The
    // handler already exists before any step, so the type is fixed when the transfer is requested,
    // not when it starts.
    EXPECT_NE(dynamic_cast<DownloadContentRequestHandlerHWR*>(transfer->handler.get()), nullptr);
}

TEST_F(DownloaderTest, SceneFileSetsTheComponentFields) {
    // The scene is found by its bare name "Boot" among the packed resources. In it, requestType 1
    // stands for HttpWebRequest.
    ASSERT_TRUE(engine::WriteFileAtomically(dir / "packed" / "Resources" / "Boot.json", R"({"roots": [
      {"name": "Net", "components": [{"type": "Downloader", "fields": {
          "maxRequests": 3, "maxRetryTimes": 4, "resumable": false, "requestType": 1}}]}]})"));
    ASSERT_TRUE(engine::SceneFile::Load("Boot"));
    EXPECT_EQ(Downloader::MaxRequests, 3);  // when it wakes
    player().Step();
    EXPECT_EQ(Downloader::MaxRetryTimes, 4);
    EXPECT_FALSE(Downloader::Resumable);
    auto transfer = Downloader::DownloadAsync(Fake("a"));
    EXPECT_NE(dynamic_cast<DownloadContentRequestHandlerHWR*>(transfer->handler.get()), nullptr);
    std::string error;
    auto* net = engine::GameObject::Find("Net")->GetComponent<Downloader>();
    // 70000000000 does not fit in 32 bits; cut down it would become 1280523264. The value must be
    // refused and the field keep what it had.
    EXPECT_FALSE(net->Fields()->Set(*net, "requestType", engine::Json(70000000000LL), nullptr, error));
    EXPECT_EQ(net->requestType, RequestType::HttpWebRequest);
}

TEST_F(DownloaderTest, LimitStartsTenAndRefillsTwoFramesAfterAnEnd) {
    std::vector<Downloader::Transfer> transfers;
    for (int i = 0; i < 25; ++i) {
        // Held before it is requested, so that no transfer can end until the test lets it. Of the
        // 25, 10 start and 15 wait.
        ScriptedHandler::held.insert(Numbered("fake://", i));
        transfers.push_back(Downloader::DownloadAsync(Fake(std::to_string(i))));
    }
    EXPECT_TRUE(Downloader::IsDownloading());
    player().Step();
    EXPECT_EQ(ScriptedHandler::starts, 10);
    EXPECT_EQ(Downloader::Progressing().size(), 10u);
    // Releasing one address lets exactly that transfer end at its next update; the steps below
    // follow its place in the running list.
    ScriptedHandler::held.erase("fake://0");
    player().Step();  // frame n: #0 ends in its update
    EXPECT_TRUE(transfers[0]->isDone());
    EXPECT_EQ(Downloader::Progressing().size(), 10u);
    player().Step();  // n + 1: it leaves the running list
    EXPECT_EQ(Downloader::Progressing().size(), 9u);
    EXPECT_EQ(ScriptedHandler::starts, 10);
    player().Step();  // n + 2: a waiting transfer takes its place
    EXPECT_EQ(ScriptedHandler::starts, 11);
    EXPECT_EQ(Downloader::Progressing().size(), 10u);
}

TEST_F(DownloaderTest, NoLimitStartsEverythingAtOnce) {
    // Zero means no limit, not that nothing may start.
    Downloader::MaxRequests = 0;
    for (int i = 0; i < 25; ++i) {
        ScriptedHandler::held.insert(Numbered("fake://", i));
        Downloader::DownloadAsync(Fake(std::to_string(i)));
    }
    player().Step();
    EXPECT_EQ(ScriptedHandler::starts, 25);
}

TEST_F(DownloaderTest, OneFileIsFetchedOnceWhoeverAsks) {
    auto content = Fake("shared");
    ScriptedHandler::held.insert(content->url);
    auto a = DownloadContentRequestBatch::Create();
    auto b = DownloadContentRequestBatch::Create();
    a->AddContent(content);
    b->AddContent(content);
    a->SendRequest();
    b->SendRequest();  // both before the transfer started
    auto single = Downloader::DownloadAsync(content);
    // Sharing goes by content: while a transfer of it waits or runs, another request gets that
    // same transfer, whether from a batch or from a single call.
    EXPECT_EQ(a->working[0], b->working[0]);
    EXPECT_EQ(single, a->working[0]);
    player().StepFrames(2);
    EXPECT_EQ(ScriptedHandler::starts, 1);
    EXPECT_EQ(Downloader::Progressing().size(), 1u);
    ScriptedHandler::held.clear();
    // One end of the shared transfer has to reach both batches, although only one start was
    // counted.
    ASSERT_TRUE(Run(*a));
    ASSERT_TRUE(Run(*b));
    EXPECT_EQ(a->result, Result::Success);
    EXPECT_EQ(b->result, Result::Success);
}

// A retry of a transfer that has ended but is still listed neither lists nor starts it twice.
TEST_F(DownloaderTest, ARetriedTransferRunsOnce) {
    auto content = Fake("r");
    ScriptedHandler::outcomes[content->url] = {Result::Failed, "boom"};
    auto transfer = Downloader::DownloadAsync(content);
    int callbacks = 0;
    transfer->completed.Add([&](DownloadContentRequest&) { ++callbacks; });
    // One step only: a second one would take the ended transfer off the running list, and that
    // listing is what this test is about.
    player().StepFrames(1);  // starts and ends in the same frame, still listed
    ASSERT_EQ(transfer->result, Result::Failed);
    ScriptedHandler::outcomes.clear();
    ScriptedHandler::held.insert(content->url);
    transfer->Retry();
    transfer->Retry();  // waits already: nothing
    EXPECT_EQ(Downloader::Queue().size(), 1u);
    player().Step();
    // The first run and one retry; the second Retry() added nothing to the queue.
    EXPECT_EQ(ScriptedHandler::starts, 2);
    EXPECT_EQ(Downloader::Progressing().size(), 1u);
    int before = ScriptedHandler::updates;
    player().Step();
    // A running transfer is updated once a frame. If the retry had listed it twice, the count
    // would rise by 2.
    EXPECT_EQ(ScriptedHandler::updates, before + 1);
    ScriptedHandler::held.clear();
    ASSERT_TRUE(Run(*transfer));
    player().Step();
    EXPECT_EQ(transfer->result, Result::Success);
    // The transfer ended twice, but its callback ran once over both runs.
    EXPECT_EQ(callbacks, 1);
}

// A holder never sees its transfer reused for another file: only what nobody holds goes back to the pool.
TEST_F(DownloaderTest, PoolTakesOnlyWhatNobodyHolds) {
    auto held = Downloader::DownloadAsync(Fake("a"));
    // A weak pointer leaves the downloader as the only holder, so this transfer is given up as
    // soon as it leaves the lists.
    std::weak_ptr<DownloadContentRequest> dropped = Downloader::DownloadAsync(Fake("b"));
    ASSERT_TRUE(Run(*held));
    // Ending is not enough: the transfer goes back to the pool when a later step takes it off the
    // running list.
    player().Step();
    EXPECT_EQ(Downloader::UnusedCount(), 1u);  // "b", which nobody holds
    // Expired although the object lives on in the pool: the last shared owner is gone, and an old
    // weak pointer cannot reach the transfer once it is reused.
    EXPECT_TRUE(dropped.expired());
    auto next = Downloader::DownloadAsync(Fake("c"));
    // The new transfer took the pooled object of "b", which brings the unused count back to 0.
    EXPECT_NE(next, held);
    EXPECT_EQ(held->content->url, "fake://a");
    EXPECT_EQ(held->result, Result::Success);
    EXPECT_EQ(Downloader::UnusedCount(), 0u);
    // Kept as a bare address for the comparison below. The object is pooled rather than freed, so
    // the address stays meaningful after the reset.
    DownloadContentRequest* heldObject = held.get();
    held.reset();
    // Dropping the last holder of an ended transfer pools it at once, with no frame in between.
    EXPECT_EQ(Downloader::UnusedCount(), 1u);
    auto reused = Downloader::DownloadAsync(Fake("d"));
    EXPECT_EQ(reused.get(), heldObject);
    // A reused object starts from a clean state: result and status are reset and the content is
    // the new one.
    EXPECT_EQ(reused->result, Result::Default);
    EXPECT_EQ(reused->status, Status::Wait);
    EXPECT_EQ(reused->content->url, "fake://d");
}

TEST_F(DownloaderTest, BatchEndsWhenOnlyFailuresAreLeftAndRetriesThem) {
    std::vector<std::shared_ptr<DownloadContent>> contents;
    for (int i = 0; i < 5; ++i) contents.push_back(Fake(Numbered("f", i), 100));
    ScriptedHandler::outcomes[contents[1]->url] = {Result::Failed, "HTTP/1.1 404 Not Found"};
    ScriptedHandler::outcomes[contents[3]->url] = {Result::Failed, "HTTP/1.1 500 Internal Server Error"};
    // Files 0 and 2 succeed, 1 and 3 fail, and 4 keeps running, so the batch has to wait although
    // failures are already known.
    ScriptedHandler::held.insert(contents[4]->url);
    auto batch = DownloadContentRequestBatch::Create();
    for (auto& c : contents) batch->AddContent(c);
    batch->AddContent(contents[0]);  // the same address again: ignored
    // Five files of 100 bytes; the repeated address adds nothing.
    EXPECT_EQ(batch->downloadSize, 500u);
    int ends = 0;
    batch->completed.Add([&](DownloadContentRequestBatch&) { ++ends; });
    batch->SendRequest();
    player().StepFrames(5);
    EXPECT_FALSE(batch->isDone());  // one is still running
    // Successful files leave `working`, failed ones stay: files 1 and 3 plus the running 4 make 3.
    EXPECT_EQ(batch->working.size(), 3u);
    ScriptedHandler::held.clear();
    ASSERT_TRUE(Run(*batch));
    EXPECT_EQ(batch->result, Result::Failed);
    EXPECT_EQ(batch->error(), "Failed to download 2 files.");
    // Files 0, 2 and 4 at 100 bytes each; the failed ones count nothing.
    EXPECT_EQ(batch->downloadedBytes, 300u);
    EXPECT_EQ(ends, 1);
    // What is left here is what Retry() will run again, so the failed transfers must not be
    // dropped at the end.
    ASSERT_EQ(batch->working.size(), 2u);

    ScriptedHandler::outcomes.clear();
    // The first run's starts are subtracted below, so the check counts the retry alone.
    int startsBefore = ScriptedHandler::starts;
    batch->Retry();
    EXPECT_EQ(batch->error(), "");
    EXPECT_EQ(batch->result, Result::Failed);  // until it ends again
    EXPECT_EQ(batch->status, Status::Progressing);
    ASSERT_TRUE(Run(*batch));
    EXPECT_EQ(batch->result, Result::Success);
    EXPECT_EQ(ScriptedHandler::starts - startsBefore, 2);  // only the failed files
    EXPECT_EQ(batch->downloadedBytes, 500u);
    EXPECT_FLOAT_EQ(batch->progress, 1.0f);
    EXPECT_EQ(ends, 1);  // an invoked callback is removed: the second end calls none
}

TEST_F(DownloaderTest, BatchTexts) {
    struct Case {
        std::vector<std::string> errors;  // one failing file each
        std::string text;
    };
    // The memory text replaces the count as soon as one file's error contains "System out of
    // memory", wherever in the error it stands and however many files failed.
    std::vector<Case> cases = {
        {{}, ""},
        {{"x"}, "Failed to download 1 files."},
        {{"x", "java.lang.OutOfMemoryError: System out of memory here"}, "System out of memory."},
        {{"system out of memory"}, "Failed to download 1 files."},  // the test is case-sensitive
    };
    // Runs on across the cases, so every file gets a new address; a repeated one would bring back
    // the registry's earlier entry.
    int n = 0;
    for (auto& c : cases) {
        auto batch = DownloadContentRequestBatch::Create();
        // One good file in each batch shows that a success neither hides the failures nor counts
        // among them.
        batch->AddContent(Fake(Numbered("ok", n++)));
        for (auto& e : c.errors) {
            auto content = Fake(Numbered("bad", n++));
            ScriptedHandler::outcomes[content->url] = {Result::Failed, e};
            batch->AddContent(content);
        }
        batch->SendRequest();
        ASSERT_TRUE(Run(*batch));
        EXPECT_EQ(batch->result, c.errors.empty() ? Result::Success : Result::Failed);
        EXPECT_EQ(batch->error(), c.text);
    }
    // With no file to wait for, a batch still ends, as a success, once it is sent and a frame has
    // passed.
    auto empty = DownloadContentRequestBatch::Create();
    empty->SendRequest();
    player().Step();
    EXPECT_EQ(empty->result, Result::Success);
}

TEST_F(DownloaderTest, EndedBatchIsCompletedAndPooledOnce) {
    DownloadContentRequestBatch* object = nullptr;
    int ends = 0;
    {
        auto batch = DownloadContentRequestBatch::Create();
        // Only the address is kept, so the pool can take the batch back when the block ends and
        // the last holder goes.
        object = batch.get();
        batch->AddContent(Fake("a"));
        batch->completed.Add([&](DownloadContentRequestBatch&) { ++ends; });
        batch->SendRequest();
        batch->SendRequest();  // listed once
        ASSERT_TRUE(Run(*batch));
        EXPECT_EQ(DownloadContentRequestBatch::Progressing().size(), 0u);
    }
    // Extra frames give a second completion or a second return to the pool the chance to show
    // itself.
    player().StepFrames(3);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(DownloadContentRequestBatch::UnusedCount(), 1u);
    auto first = DownloadContentRequestBatch::Create();
    auto second = DownloadContentRequestBatch::Create();
    EXPECT_EQ(first.get(), object);
    // A batch pooled twice would be handed out twice, and two callers would fill the same object.
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->contents.empty());
    EXPECT_EQ(first->status, Status::Wait);
    EXPECT_TRUE(first->completed.empty());
}

TEST_F(DownloaderTest, PauseAndCancelRules) {
    auto content = Fake("p");
    ScriptedHandler::held.insert(content->url);
    auto transfer = Downloader::DownloadAsync(content);
    player().Step();
    // Resuming acts only on a paused transfer, and pausing only on a running one; the handler is
    // not told about calls that change nothing.
    transfer->UnPause();  // not paused: nothing
    EXPECT_EQ(ScriptedHandler::pauses, 0);
    transfer->Pause();
    transfer->Pause();
    EXPECT_EQ(ScriptedHandler::pauses, 1);
    EXPECT_EQ(transfer->status, Status::Paused);
    transfer->UnPause();
    EXPECT_EQ(transfer->status, Status::Progressing);
    EXPECT_EQ(ScriptedHandler::pauses, 2);

    std::vector<Downloader::Transfer> waiting;
    // No step follows, so these 15 are still waiting when CancelAll comes, while `transfer` is
    // already running: both kinds are covered.
    for (int i = 0; i < 15; ++i) waiting.push_back(Downloader::DownloadAsync(Fake(Numbered("w", i))));
    Downloader::CancelAll();
    EXPECT_FALSE(Downloader::IsDownloading());
    for (auto& t : waiting) {
        EXPECT_EQ(t->result, Result::Cancelled);
        EXPECT_EQ(t->error(), "User cancelled.");
    }
    EXPECT_EQ(transfer->result, Result::Cancelled);
    // Letting go of the last holders would normally fill the pool, as PoolTakesOnlyWhatNobodyHolds
    // shows.
    waiting.clear();
    transfer.reset();
    EXPECT_EQ(Downloader::UnusedCount(), 0u);  // what CancelAll cancels stays out of the pool
}

TEST_F(DownloaderTest, BandwidthCountsWholeBytesPerMillisecondInOneSecondWindows) {
    // Static, so that the clock function below can read it without capturing it.
    static double now = 0;
    // The clock is shared by every request in the process; it is kept here and put back at the
    // end, or later tests would run on a frozen time.
    auto monotonic = DownloadRequest::NowMilliseconds;
    DownloadRequest::NowMilliseconds = [] { return now; };
    DownloadContentRequest transfer;
    transfer.downloadSize = 1000000;
    now = 5000;
    transfer.BeganSample();
    now = 5002;
    transfer.OnReceiveBytes(1500);
    // 1500 bytes in 2 ms are 750 whole bytes per millisecond, times 1000 gives 750000 a second.
    EXPECT_EQ(transfer.bandwidth, 750000u);
    transfer.BeganSample();
    now = 6002;
    transfer.OnReceiveBytes(999);
    // The sample began anew at 5002, so this is 999 bytes in 1000 ms: less than one whole byte per
    // millisecond, which the integer division turns into 0.
    EXPECT_EQ(transfer.bandwidth, 0u);
    now = 7003;  // the window is older than a second: it restarts, and this amount reads 0
    transfer.OnReceiveBytes(5000);
    EXPECT_EQ(transfer.bandwidth, 0u);
    // 1500 + 999 + 5000: restarting a window clears the bandwidth sample only, never the running
    // total.
    EXPECT_EQ(transfer.downloadedBytes, 7499u);
    EXPECT_FLOAT_EQ(transfer.progress, 7499.0f / 1000000.0f);
    DownloadRequest::NowMilliseconds = monotonic;
}

TEST_F(DownloaderTest, WaitForCompletionRunsTheTransferWithoutFrames) {
    Downloader::CreateHandler = nullptr;  // the engine's web request
    std::string file = Bytes(5000);
    Serve("w.bin", file);
    auto transfer = Downloader::DownloadAsync(Content("w.bin", file));
    int callbacks = 0;
    transfer->completed.Add([&](DownloadContentRequest&) { ++callbacks; });
    // Blocks until the transfer has ended, with no player step; the completed callback is left to
    // the downloader's next frames, hence the 0 below.
    transfer->WaitForCompletion();
    EXPECT_EQ(transfer->result, Result::Success) << transfer->error();
    EXPECT_EQ(ReadLocal("w.bin"), file);
    EXPECT_EQ(callbacks, 0);
    player().StepFrames(2);
    EXPECT_EQ(callbacks, 1);  // the downloader still completes it, once
    EXPECT_FALSE(Downloader::IsDownloading());
}

TEST_F(DownloaderTest, WholeFileAtTheStartCostsNoRequest) {
    Downloader::CreateHandler = nullptr;
    std::string file = Bytes(3000);
    Serve("whole.bin", file);
    // Same length as the served file but other bytes, so the result tells whether size or content
    // decided.
    WriteLocal("whole.bin", Bytes(3000, 'z'));  // the right size is trusted at the start, without a hash
    // Held weakly so that the downloader can pool the transfer; the callback therefore copies
    // result and text out while the object is still valid.
    std::weak_ptr<DownloadContentRequest> transfer = Downloader::DownloadAsync(Content("whole.bin", file));
    Result result = Result::Default;
    std::string text;
    transfer.lock()->completed.Add([&](DownloadContentRequest& t) {
        result = t.result;
        text = t.error();
    });
    player().Step();  // started, ended at its start, completed and pooled
    EXPECT_EQ(result, Result::Success);
    EXPECT_EQ(text, "Nothing to download.");
    EXPECT_TRUE(server->requests().empty());
    // The file's content was never verified, so no hash may be recorded for it.
    EXPECT_EQ(Utility::GetCachedHash(LocalPath("whole.bin")), "");
    EXPECT_TRUE(transfer.expired());
    EXPECT_EQ(Downloader::UnusedCount(), 1u);

    // Size 0: a missing file is never whole at the start.
    Serve("empty.bin", "");
    // Nothing is on disk and the expected size is 0, so comparing sizes alone would take the file
    // as complete and never create it.
    auto empty = Downloader::DownloadAsync(Content("empty.bin", ""));
    ASSERT_TRUE(Run(*empty));
    EXPECT_EQ(empty->result, Result::Success) << empty->error();
    EXPECT_EQ(server->Count("GET", "empty.bin"), 1u);
    EXPECT_EQ(ReadLocal("empty.bin"), "");
}

TEST_F(DownloaderTest, ANameThatLeavesTheDownloadFolderIsNeverFetched) {
    Downloader::CreateHandler = nullptr;
    Serve("x.bin", "payload");
    auto refused = Assets::GetDownloadDataPath("../outside.bin");
    EXPECT_FALSE(refused);
    // A refused name becomes an empty save path, and it is the transfer that has to turn this into
    // a failure.
    auto content = DownloadContent::Get(server->url("x.bin"), refused.value_or(""), "", 7, false);
    auto transfer = Downloader::DownloadAsync(content);
    ASSERT_TRUE(Run(*transfer));
    EXPECT_EQ(transfer->result, Result::Failed);
    EXPECT_EQ(transfer->error(), "No local path for " + server->url("x.bin"));
    // Where "../outside.bin" would have landed: one level above the "Bundles" download folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "outside.bin"));
    // The failure comes before any request, so nothing is fetched that could not be stored.
    EXPECT_TRUE(server->requests().empty());
}

// The issue's batch against the content server: built content, some files missing at first, then a retry.
TEST_F(DownloaderTest, BatchOfBuiltContentWithFailuresAndRetry) {
    Downloader::CreateHandler = nullptr;
    content::ContentSet set;
    auto& build = set.Build("BuildInPack");
    // Six bundles of 3000 to 5500 bytes in steps of 500, so a mix-up between files also shows in
    // their sizes.
    for (int i = 0; i < 6; ++i) build.Bundle(Numbered("b", i).append(".bundle")).size = 3000 + 500 * i;
    auto published = set.WriteServer(dir / "site");
    Assets::DownloadURL = server->url("").substr(0, server->url("").size() - 1);
    auto batch = DownloadContentRequestBatch::Create();
    std::vector<std::filesystem::path> held;
    for (auto& [name, info] : published.bundles) {
        batch->AddContent(DownloadContent::Get(Assets::GetDownloadURL(info.name), LocalPath(info.name), info.hash,
                                               info.size, false));
        // The first two published files are picked; renaming them on the server makes their
        // requests fail, and renaming them back makes the retry succeed.
        if (held.size() < 2) held.push_back(published.folder / info.name);
    }
    for (auto& path : held) std::filesystem::rename(path, path.string() + ".away");
    batch->SendRequest();
    ASSERT_TRUE(Run(*batch));
    EXPECT_EQ(batch->result, Result::Failed);
    EXPECT_EQ(batch->error(), "Failed to download 2 files.");
    for (auto& path : held) std::filesystem::rename(path.string() + ".away", path);
    // Leaves out the first run's requests, so that the count below covers the retry alone.
    server->ClearLog();
    batch->Retry();
    ASSERT_TRUE(Run(*batch));
    EXPECT_EQ(batch->result, Result::Success) << batch->error();
    EXPECT_EQ(server->requests().size(), 4u);  // a HEAD and a GET for each of the two
    for (auto& [name, info] : published.bundles)
        EXPECT_EQ(Utility::ComputeHash(LocalPath(info.name)), info.hash) << name;
    EXPECT_EQ(batch->downloadedBytes, batch->downloadSize);
}

}  // namespace
