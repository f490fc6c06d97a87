// Fetching a published version set with its manifests from a loopback content server: what is fetched and what is
// shared, the retries of the manifest batch, requests that overlap, stale local files, and every way a fetched file
// can be wrong. A failed request never hands out a set.
#include <chrono>
#include <filesystem>
#include <functional>

#include "ContentFixture.h"
#include "stashel/download/DownloadContentRequest.h"
#include "stashel/download/DownloadContentRequestBatch.h"
#include "stashel/versions/FormatReaderScope.h"
#include "stashel/versions/VersionsRequest.h"

using namespace stashel;
using namespace versionstest;
using Result = Request::Result;
namespace fs = std::filesystem;

namespace {

// Publishes small content sets on a loopback server, fetches them with Assets::GetVersionsAsync
// and checks the set handed out, the local files and the GETs the server counted. A fetch first
// brings the version file into the cache folder, then the manifests that are missing into the
// download folder, and sets `versions` only at the end. Requests run one at a time, and a later
// one stays untouched until the running one ends. The server's log and scripts and the static
// modes of Assets are shared within a test, so tests clear or set them between steps. Content is
// broken after publishing and before the fetch.
std::string Md5(const std::string& bytes) { return Utility::ComputeHash(Utility::Bytes(bytes)); }

content::ContentSet ThreeBuilds(std::int64_t timestamp = 100) {
    // The order of the builds matters: tests address the published manifests by index, 0 for
    // BuildInPack, 1 for Configs and 2 for sonvarBanks.
    content::ContentSet set;
    set.timestamp = timestamp;
    set.Build("BuildInPack").Bundle("ui/main.bundle").assets = {"Assets/UI/Main.prefab"};
    set.Build("Configs").Bundle("cfg.bundle").assets = {"Assets/Configs/c.json"};
    set.Build("sonvarBanks").Bundle("banks/a.bank").assets = {"sonvar/a.bank"};
    return set;
}

// A version file edited after publishing: its entries changed by `edit`; the new file's size and hash.
content::FileInfo EditVersions(const fs::path& site, const std::function<void(Versions&)>& edit) {
    auto versions = Utility::LoadFromFile<Versions>((site / "versions.json").string());
    edit(versions);
    versions.OnDeserialize();
    EXPECT_TRUE(versions.Save((site / "versions.json").string()));
    // Size and hash are taken from the file as saved, so the returned entry matches what the
    // server will hand out and only the edit itself can make a fetch fail.
    const std::string bytes = engine::ReadFile(site / "versions.json").value();
    return {"versions.json", bytes.size(), Md5(bytes)};
}

// Adds the fetch helpers and, after every test, the check that no request and no manifest parser
// is left over.
class VersionsRequestTest : public ContentFixture {
protected:
    void TearDown() override {
        player().Step();  // a request is completed by the queue run after it ends
        EXPECT_TRUE(VersionsRequest::AllRequests().empty());
        EXPECT_FALSE(FormatReaderScope::Active());  // the manifests' parser goes with the request
        ContentFixture::TearDown();
    }

    // The size and hash come from the caller, so a test can ask for a file other than the one
    // served.
    std::shared_ptr<VersionsRequest> Fetch(const content::FileInfo& versions) {
        return Assets::GetVersionsAsync("versions.json", versions.hash, versions.size);
    }
    std::shared_ptr<VersionsRequest> FetchAndWait(const content::FileInfo& versions) {
        auto request = Fetch(versions);
        EXPECT_TRUE(Run(*request));
        return request;
    }
    // Counts from the start of the test or from the last ClearLog, so the expected numbers depend
    // on where the log was cleared.
    size_t Gets(const std::string& file) { return server->Count("GET", ServedPath(file)); }
};

// Checks that a set is whole: each entry has its manifest, and that manifest carries the entry's
// build and file name. An ASSERT in here leaves only this helper; the calling test goes on.
void ExpectComplete(const VersionsRequest& request, std::int64_t timestamp) {
    ASSERT_EQ(request.result, Result::Success) << request.error.value_or("");
    ASSERT_TRUE(request.versions);
    EXPECT_EQ(request.versions->timestamp, timestamp);
    for (const auto& entry : request.versions->data) {
        ASSERT_TRUE(entry->manifest) << entry->build;
        EXPECT_EQ(entry->manifest->build, entry->build);
        EXPECT_EQ(entry->manifest->name, entry->file);
    }
}

TEST_F(VersionsRequestTest, FetchesOnlyMissingManifestsAndSharesUnchangedOnes) {
    const auto v1 = Publish(ThreeBuilds(100));
    auto first = FetchAndWait(v1.versions);
    ExpectComplete(*first, 100);
    for (const auto& manifest : v1.manifests) {
        EXPECT_EQ(Gets(manifest.name), 1u) << manifest.name;
        EXPECT_EQ(ReadLocal(manifest.name), ReadServed(manifest.name));
    }
    const ManifestAsset* asset = nullptr;
    EXPECT_TRUE(first->versions->TryGetAsset("Assets/UI/Main.prefab", asset));
    EXPECT_EQ(engine::ReadFile(dir / "cache" / "versions.json"), ReadServed("versions.json"));
    // Makes the first set the current one. Its manifest objects can then be handed out again by
    // the next fetch.
    Assets::Versions = *first->versions;

    // A new version changes one build; another build's manifest has gone from the download folder. The version
    // file is asked for without a hash, so it is not checked.
    auto next = ThreeBuilds(200);
    // A new revision changes the bundle and with it the Configs manifest; the other two builds
    // publish the same manifests as before.
    ++next.Build("Configs").Bundle("cfg.bundle").revision;
    const auto v2 = Publish(next);
    // Index 2 is sonvarBanks, whose manifest is unchanged in the new set. Only its local file is
    // gone.
    fs::remove(Local(v1.manifests[2].name));
    server->ClearLog();
    auto second = Assets::GetVersionsAsync("versions.json", "", v2.versions.size);
    ASSERT_TRUE(Run(*second));
    ExpectComplete(*second, 200);
    EXPECT_EQ(Gets(v2.manifests[0].name), 0u);  // present and unchanged
    EXPECT_EQ(Gets(v2.manifests[1].name), 1u);  // new
    EXPECT_EQ(Gets(v2.manifests[2].name), 1u);  // missing
    auto manifestOf = [](const VersionsRequest& r, const char* build) { return r.versions->Get(build)->manifest; };
    EXPECT_EQ(manifestOf(*second, "BuildInPack"), manifestOf(*first, "BuildInPack"));  // same build and hash
    // The file had to be fetched again, yet the object is still the first set's: sharing goes by
    // build and hash, not by whether the local file was present.
    EXPECT_EQ(manifestOf(*second, "sonvarBanks"), manifestOf(*first, "sonvarBanks"));
    EXPECT_NE(manifestOf(*second, "Configs"), manifestOf(*first, "Configs"));

    // Everything present: no batch; the progress goes from the version file's share straight to 1.
    server->ClearLog();
    auto third = Fetch(v2.versions);
    std::vector<float> progress;
    // The comma expression records the progress at every check and then gives the loop its
    // condition.
    ASSERT_TRUE(player().RunUntil([&] { return progress.push_back(third->progress), third->isDone(); }));
    ExpectComplete(*third, 200);
    // No batch object is made when no manifest is missing.
    EXPECT_FALSE(third->_contents);
    for (const auto& manifest : v2.manifests) EXPECT_EQ(Gets(manifest.name), 0u);
    // The last sample comes from the check that saw the request done, so it is the final 1 and is
    // taken out before the limit is applied.
    progress.pop_back();
    // 0.3 is the most the version file alone may contribute; a higher value before the end would
    // mean that manifests were being counted.
    for (float p : progress) EXPECT_LE(p, 0.3f);
    EXPECT_EQ(third->progress, 1.0f);
}

// A folder in the place of the version file's copy or of a manifest would fail every fetch, start after start: it
// goes, and the files are fetched into their places.
TEST_F(VersionsRequestTest, AFolderInAFetchedFilesPlaceGoes) {
    const auto v1 = Publish(ThreeBuilds(100));
    // The nested folder makes the obstacle non-empty, so a simple remove of one entry could not
    // clear it away.
    fs::create_directories(dir / "cache" / "versions.json" / "inside");
    fs::create_directories(Local(v1.manifests[0].name) / "inside");
    auto request = FetchAndWait(v1.versions);
    ExpectComplete(*request, 100);
    EXPECT_EQ(engine::ReadFile(dir / "cache" / "versions.json"), ReadServed("versions.json"));
    EXPECT_EQ(ReadLocal(v1.manifests[0].name), ReadServed(v1.manifests[0].name));
}

TEST_F(VersionsRequestTest, ManifestOfTheRightSizeButOtherContentIsFetchedOnlyWithoutTheFastCheck) {
    const auto v1 = Publish(ThreeBuilds());
    const std::string name = v1.manifests[1].name;
    std::string altered = ReadServed(name);
    // Adding 8 skips the characters of "hash":" with its quotes and colon, so `at` is the first
    // character of the first hash in the manifest.
    const auto at = altered.find("\"hash\":\"") + 8;
    // Either branch yields a character that differs from the one there, and one is replaced by
    // one, so the size stays the same.
    altered[at] = altered[at] == '0' ? '1' : '0';  // still valid, same size
    WriteLocal(name, altered);

    auto fast = FetchAndWait(v1.versions);
    ExpectComplete(*fast, 100);
    // In the fast mode a matching size is enough to count as present, so the altered file is
    // neither fetched nor overwritten.
    EXPECT_EQ(Gets(name), 0u);
    EXPECT_EQ(ReadLocal(name), altered);

    // From here on the content is hashed too, and the same local file no longer passes.
    Assets::FastVerifyMode = false;
    auto hashed = FetchAndWait(v1.versions);
    ExpectComplete(*hashed, 100);
    EXPECT_EQ(Gets(name), 1u);
    EXPECT_EQ(ReadLocal(name), ReadServed(name));
}

TEST_F(VersionsRequestTest, ManifestsListedWithoutHashAreCheckedBySize) {
    const auto v1 = Publish(ThreeBuilds());
    const auto asked = EditVersions(site(), [](Versions& v) {
        for (auto& entry : v.data) entry->hash.clear();
    });
    Assets::FastVerifyMode = false;  // a file without a listed hash is then never taken as present
    // The first round leaves every manifest in the download folder; the second shows that they are
    // fetched again all the same, which gives two GETs each.
    for (int round = 0; round < 2; ++round) {
        auto request = FetchAndWait(asked);
        ExpectComplete(*request, 100);
    }
    for (const auto& manifest : v1.manifests) EXPECT_EQ(Gets(manifest.name), 2u);
}

// One run of the manifest batch against a manifest that the server refuses, either for a while or
// for good.
struct RetryCase {
    const char* name;
    size_t failures;  // GETs of the manifest that fail before it is served
    bool succeeds;
};
// GoogleTest finds this by its name and prints the case's name in messages instead of the raw
// bytes of the struct.
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class ManifestBatchRetryTest : public VersionsRequestTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(ManifestBatchRetryTest, RetriesTheFailedManifestsThreeTimes) {
    const auto v1 = Publish(ThreeBuilds());
    const std::string failing = v1.manifests[1].name;
    // Only this manifest is scripted to fail; the version file and the other manifests are served
    // normally.
    server->SetScript(ServedPath(failing), support::Script{.getStatus = 500});
    auto request = Fetch(v1.versions);
    if (GetParam().succeeds) {
        // The server logs a request and reads its script under one lock, so the next GET is served healthy.
        ASSERT_TRUE(player().RunUntil([&] { return Gets(failing) == GetParam().failures; }));
        server->ClearScripts();
    }
    ASSERT_TRUE(Run(*request));
    // One first attempt and three retries make 4 GETs in both cases; they differ only in how the
    // fourth is answered.
    EXPECT_EQ(Gets(failing), 4u);
    EXPECT_EQ(Gets(v1.manifests[0].name), 1u);  // only the failed transfer is retried
    EXPECT_EQ(request->_retryTimes, 3);
    if (GetParam().succeeds) {
        ExpectComplete(*request, 100);
    } else {
        EXPECT_EQ(request->result, Result::Failed);
        // The message counts the files that failed, not the attempts made for them.
        EXPECT_EQ(request->error, "Failed to download 1 files.");
        EXPECT_FALSE(request->versions);
    }
}

INSTANTIATE_TEST_SUITE_P(Batches, ManifestBatchRetryTest,
                         ::testing::Values(RetryCase{"ThreeFailuresThenSuccess", 3, true},
                                           RetryCase{"FailingForGood", 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VersionsRequestTest, LaterRequestsWaitUntouchedForTheRunningOne) {
    const auto v1 = Publish(ThreeBuilds(100));
    // Sixteen bytes every 5 milliseconds keep the first transfer running long enough to set up the
    // second request beside it.
    server->SetScript(ServedPath("versions.json"),
                      support::Script{.chunkDelay = std::chrono::milliseconds(5), .chunkSize = 16});
    auto first = Fetch(v1.versions);
    // The script has to be in force when the GET arrives, so it is cleared only after the server
    // has logged the request.
    ASSERT_TRUE(player().RunUntil([&] { return Gets("versions.json") == 1; }));
    server->ClearScripts();  // the first body stays slow
    // Republished while the first is on its way: the later request, made now, asks for the new file.
    const auto v2 = Publish(ThreeBuilds(200));
    auto second = Fetch(v2.versions);
    player().StepFrames(3);
    ASSERT_FALSE(first->isDone());
    // The waiting request has been sent and counts as Processing, but it has made no transfer of
    // its own and shows no progress.
    EXPECT_EQ(second->status, Request::Status::Processing);
    EXPECT_FALSE(second->_downloadContent);
    EXPECT_EQ(second->progress, 0.0f);
    EXPECT_FALSE(second->versions);
    EXPECT_FALSE(first->versions);  // nothing is published before the end
    // Still the first request's GET alone; the second has not reached the server.
    EXPECT_EQ(Gets("versions.json"), 1u);

    ASSERT_TRUE(Run(*first));
    // The first request still delivers the old set, although the site was republished while its
    // transfer was running.
    ExpectComplete(*first, 100);
    ASSERT_TRUE(Run(*second));
    ExpectComplete(*second, 200);
    EXPECT_EQ(Gets("versions.json"), 2u);

    // A request cancelled by its caller takes its transfer with it, and the next one runs.
    server->SetScript(ServedPath("versions.json"),
                      support::Script{.chunkDelay = std::chrono::milliseconds(5), .chunkSize = 16});
    auto cancelled = Fetch(v2.versions);
    // Two GETs were made above, so the third shows that this transfer has really begun before it
    // is cancelled.
    ASSERT_TRUE(player().RunUntil([&] { return Gets("versions.json") == 3; }));
    cancelled->Cancel();
    server->ClearScripts();
    // The cancellation is given two frames to reach the transfer before its result is read.
    player().StepFrames(2);
    EXPECT_EQ(cancelled->_downloadContent->result, DownloadRequest::Result::Cancelled);
    EXPECT_FALSE(cancelled->versions);
    // Runs to its end only if the cancelled request no longer holds the place of the running one.
    auto last = FetchAndWait(v2.versions);
    ExpectComplete(*last, 200);
}

TEST_F(VersionsRequestTest, StaleShorterManifestOfTheSameNameIsFetchedWhole) {
    auto set = ThreeBuilds();
    // A fixed file name gives every version of this manifest the same path, which is how an older
    // copy can lie where the new one belongs.
    set.Build("Configs").file = "configs.json";
    // The second bundle makes the new manifest tell itself apart: the final check expects two
    // bundles.
    set.Build("Configs").Bundle("more.bundle").assets = {"Assets/Configs/more.json"};
    const auto v1 = Publish(set);
    WriteLocal("configs.json", R"({"build": "Configs"})");  // an older, shorter manifest

    auto request = FetchAndWait(v1.versions);
    ExpectComplete(*request, 100);
    // One GET for the whole file; the old bytes are not taken for the beginning of the new
    // manifest.
    EXPECT_EQ(GetRanges("configs.json"), std::vector<std::string>{""});
    // The first attempt already succeeds. Without this check, a failed join with the old bytes
    // that a retry repaired would go unnoticed.
    EXPECT_EQ(request->_retryTimes, 0);
    EXPECT_EQ(ReadLocal("configs.json"), ReadServed("configs.json"));
    EXPECT_EQ(request->versions->Get("Configs")->manifest->bundles.size(), 2u);
}

// One way to spoil published content, together with the beginning of the error the fetch should
// then report.
struct FaultCase {
    const char* name;
    // Breaks the published content (`local` is the download folder); returns what the request asks for.
    std::function<content::FileInfo(const fs::path& site, const fs::path& local, const content::Published&)> breakIt;
    // Compared as a prefix, because the rest of a message can hold details such as the parser's
    // own words.
    const char* errorStart;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FetchedFileFaultTest : public VersionsRequestTest, public ::testing::WithParamInterface<FaultCase> {};

// Publishes a good set, lets the case break it, then fetches what the case returned. In every case
// the fetch must fail, hand out nothing and leave no queued work.
TEST_P(FetchedFileFaultTest, FailsWithoutHandingOutASet) {
    const auto v1 = Publish(ThreeBuilds());
    // Runs after publishing, since the cases remove or rewrite files that Publish has put on the
    // site.
    const content::FileInfo asked = GetParam().breakIt(site(), dir / "data" / "Bundles", v1);
    auto request = FetchAndWait(asked);
    EXPECT_EQ(request->result, Result::Failed);
    EXPECT_EQ(request->error.value_or("").rfind(GetParam().errorStart, 0), 0u) << request->error.value_or("");
    EXPECT_FALSE(request->versions);
    EXPECT_TRUE(request->queue.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FetchedFileFaultTest,
    ::testing::Values(
        FaultCase{"ManifestMissingEverywhereListedWithoutHash",
                  [](const fs::path& site, const fs::path&, const content::Published& p) {
                      // The local folder was not filled either, so there is no copy to fall back
                      // on.
                      fs::remove(site / p.manifests[0].name);
                      return EditVersions(site, [](Versions& v) { v.data[0]->hash.clear(); });
                  },
                  "Failed to download 1 files."},
        FaultCase{"ManifestDoesNotParse",
                  [](const fs::path& site, const fs::path&, const content::Published&) {
                      // JSON that breaks off inside an array.
                      const std::string garbage = "{\"build\": \"BuildInPack\", \"bundles\": [";
                      EXPECT_TRUE(engine::WriteFileAtomically(site / "garbage.json", garbage));
                      return EditVersions(site, [&](Versions& v) {
                          v.data[0]->file = "garbage.json";
                          // Size and hash describe the broken text truthfully. The download
                          // therefore passes its checks, and the failure comes from the parser.
                          v.data[0]->size = garbage.size();
                          v.data[0]->hash = Md5(garbage);
                      });
                  },
                  "Manifest \"garbage.json\" does not parse: "},
        FaultCase{"ManifestOfAnotherSizeListedWithoutHash",
                  [](const fs::path& site, const fs::path& local, const content::Published& p) {
                      fs::create_directories(local);
                      // Places a local copy with the published size, so the case also covers a
                      // file that is there but does not match its entry.
                      fs::copy_file(site / p.manifests[0].name, local / p.manifests[0].name);
                      return EditVersions(site, [](Versions& v) {
                          v.data[0]->hash.clear();
                          // The entry now claims 7 bytes more than both the local copy and the
                          // served file have, and without a hash the size is what they are judged
                          // by.
                          v.data[0]->size += 7;
                      });
                  },
                  ""},
        FaultCase{"ManifestOfAnotherHash",
                  [](const fs::path& site, const fs::path&, const content::Published&) {
                      // Size and name stay right, so only the hash can reject the fetched
                      // manifest. Every attempt gets the same bytes, so the retries do not help.
                      return EditVersions(site, [](Versions& v) { v.data[1]->hash = Md5("other"); });
                  },
                  "Failed to download 1 files."},
        FaultCase{"VersionFileDoesNotParse",
                  [](const fs::path& site, const fs::path&, const content::Published&) {
                      const std::string garbage = "{\"timestamp\": ";
                      EXPECT_TRUE(engine::WriteFileAtomically(site / "versions.json", garbage));
                      // The true size is given along with the broken text, so the request gets as
                      // far as reading the version file.
                      return content::FileInfo{"versions.json", garbage.size(), ""};
                  },
                  "Failed to read versions: "},
        FaultCase{"VersionFileOfAnotherHash",
                  [](const fs::path&, const fs::path&, const content::Published& p) {
                      // The served file is intact and has the size asked for; the mismatch lies
                      // only in the hash the caller gave.
                      return content::FileInfo{"versions.json", p.versions.size, Md5("other")};
                  },
                  "Download hash "},
        FaultCase{"VersionFileMissing",
                  [](const fs::path& site, const fs::path&, const content::Published&) {
                      // The manifests stay on the site, but without the version file nothing names
                      // them to the request.
                      fs::remove(site / "versions.json");
                      return content::FileInfo{"versions.json", 0, ""};
                  },
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VersionsRequestTest, SimulationAndOfflineModesEndAtOnceWithoutASet) {
    const auto v1 = Publish(ThreeBuilds());
    for (bool simulation : {true, false}) {
        // Exactly one of the two modes is on in each round, simulation first and offline second,
        // so each has to end the request by itself.
        Assets::SimulationMode = simulation;
        Assets::OfflineMode = !simulation;
        auto request = Fetch(v1.versions);
        // A single step must be enough, as there is no transfer to wait for.
        player().Step();
        ASSERT_TRUE(request->isDone());
        // Success with no set is a valid outcome here, so a caller has to test `versions` and not
        // the result alone.
        EXPECT_EQ(request->result, Result::Success);
        EXPECT_FALSE(request->versions);
    }
    // Two more frames give a transfer started late the chance to show up in the server's log.
    player().StepFrames(2);
    EXPECT_TRUE(server->requests().empty());
}

}  // namespace
