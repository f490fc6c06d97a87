// The sound-bank set: folders with nested folders, bundles shared between folders, present and missing banks, a
// stale bank under its plain name, and the download of what is missing.
#include <algorithm>

#include "ContentFixture.h"
#include "engine/Debug.h"
#include "stashel/download/DownloadContentRequestBatch.h"
#include "stashel/versions/SonvarRequest.h"

using namespace stashel;
using namespace versionstest;
using Result = Request::Result;

namespace {

// Banks of a "sonvar" group keep their plain names. Music and voice share one bank; music has a nested folder.
content::ContentSet BankSet() {
    content::ContentSet set;
    auto* banks = &set.Build("sonvarBanks");
    banks->Bundle("banks/shared.bank").assets = {"sonvar/common/shared.bank"};
    banks->Bundle("banks/music.bank").assets = {"sonvar/music/theme.bank"};
    // The shared bank is reached through this dependency, since its own asset lies in neither the
    // music nor the voice folder.
    banks->Bundle("banks/music.bank").deps = {"banks/shared.bank"};
    // Lies below "sonvar/music" but has no dependencies, so only a search that goes down into
    // nested folders finds it.
    banks->Bundle("banks/deep.bank").assets = {"sonvar/music/deep/battle.bank"};
    banks->Bundle("banks/voice.bank").assets = {"sonvar/voice/hello.bank"};
    banks->Bundle("banks/voice.bank").deps = {"banks/shared.bank"};
    // No test asks for this folder; its bank would show up in the exact lists and sizes if too
    // much were collected.
    banks->Bundle("banks/other.bank").assets = {"sonvar/other/x.bank"};
    return set;
}

// Takes the version set and manifests from the published files on disk instead of requesting them,
// so the server's log holds nothing but what the bank downloads cause.
class SonvarRequestTest : public ContentFixture {
protected:
    void SetUp() override {
        ContentFixture::SetUp();
        // Publishing comes before the loads below, which read the files it writes.
        published = Publish(BankSet());
        Assets::Versions = Utility::LoadFromFile<Versions>((site() / "versions.json").string());
        for (const auto& entry : Assets::Versions.data)
            entry->manifest = Utility::LoadFromFile<Manifest>((site() / entry->file).string());
    }

    // Runs the examination to its end and returns it with its list and sizes filled in. The checks
    // are EXPECT and not ASSERT because a fatal assertion cannot be used in a function that
    // returns a value.
    std::shared_ptr<SonvarRequest> Examine(std::vector<std::string> paths) {
        auto request = Assets::LoadSonvarAsync(std::move(paths));
        EXPECT_TRUE(Run(*request));
        EXPECT_EQ(request->result, Result::Success);
        EXPECT_EQ(request->progress, 1.0f);
        return request;
    }
    // Keeps the order of `_contents`, which the tests compare with the order of the log lines.
    std::vector<std::string> Addresses(const SonvarRequest& request) {
        std::vector<std::string> addresses;
        for (const auto& content : request._contents) addresses.push_back(content->url);
        return addresses;
    }
    std::string Url(const std::string& bank) { return Address(published.Bundle(bank).name); }
    std::uint64_t Size(const std::string& bank) { return published.Bundle(bank).size; }

    content::Published published;
};

TEST_F(SonvarRequestTest, TwoFoldersSharingABankExamineItOnce) {
    // The unknown folder adds nothing and does not fail the request: Examine still expects
    // Success.
    auto request = Examine({"sonvar/music", "sonvar/voice", "sonvar/unknown"});
    std::vector<std::string> addresses = Addresses(*request);
    // Every asset below a folder, at any depth, brings its bank and that bank's dependencies; each bank once.
    ASSERT_EQ(addresses.size(), 4u);
    EXPECT_EQ(addresses.back(), Url("banks/voice.bank"));  // the second folder's own bank comes last
    // Sorted before comparing, because the order of the banks within the first folder is not part
    // of what is promised here.
    std::sort(addresses.begin(), addresses.end());
    std::vector<std::string> expected{Url("banks/deep.bank"), Url("banks/music.bank"), Url("banks/shared.bank"),
                                      Url("banks/voice.bank")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(addresses, expected);
    EXPECT_EQ(request->downloadSize,
              Size("banks/deep.bank") + Size("banks/music.bank") + Size("banks/shared.bank") + Size("banks/voice.bank"));
    // No bank was placed locally, so the whole total falls under the download size.
    EXPECT_EQ(request->downloadedSize, 0u);
}

TEST_F(SonvarRequestTest, EverythingPresentSendsAnEmptyBatchWithoutLogLines) {
    // These are the banks "sonvar/music" needs: its own, the nested one and the shared dependency.
    for (const char* bank : {"banks/shared.bank", "banks/music.bank", "banks/deep.bank"})
        Place(published.Bundle(bank).name);
    auto request = Examine({"sonvar/music"});
    EXPECT_EQ(request->downloadSize, 0u);
    EXPECT_EQ(request->downloadedSize, Size("banks/shared.bank") + Size("banks/music.bank") + Size("banks/deep.bank"));
    // With nothing missing the caller still gets a batch it can wait for, and that batch ends in
    // success.
    auto batch = request->DownloadAsync();
    ASSERT_TRUE(Run(*batch));
    EXPECT_EQ(batch->result, DownloadRequest::Result::Success);
    EXPECT_FALSE(log->Contains("SonvarRequest-url"));
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(SonvarRequestTest, ThreeMissingBanksAreLoggedInOrderAndAStalePlainNamedOneIsFetchedWhole) {
    // The one bank that is already right; it moves from the download size to the downloaded size.
    Place(published.Bundle("banks/deep.bank").name);
    WriteLocal("banks/music.bank", "an older, shorter bank");  // under its plain name: another version of it
    auto request = Examine({"sonvar/music", "sonvar/voice"});
    EXPECT_EQ(ReadLocal("banks/music.bank"), "an older, shorter bank");  // kept until its transfer replaces it
    // The stale music bank counts with its full size. Its local bytes are not credited as a part
    // already downloaded.
    EXPECT_EQ(request->downloadSize, Size("banks/music.bank") + Size("banks/shared.bank") + Size("banks/voice.bank"));
    EXPECT_EQ(request->downloadedSize, Size("banks/deep.bank"));

    auto batch = request->DownloadAsync();
    std::vector<std::string> missing;
    // The expected lines are built from the request's own list, leaving out the bank already
    // present, so both the order and the number of lines are checked.
    for (const auto& address : Addresses(*request))
        if (address != Url("banks/deep.bank")) missing.push_back("SonvarRequest-url = " + address);
    // Checked before the batch is run: the lines are written by DownloadAsync itself and not by
    // the transfers.
    EXPECT_EQ(log->messages(engine::LogType::Error), missing);
    ASSERT_TRUE(Run(*batch));
    ASSERT_EQ(batch->result, DownloadRequest::Result::Success) << batch->error();
    for (const char* bank : {"banks/music.bank", "banks/shared.bank", "banks/voice.bank"})
        EXPECT_EQ(ReadLocal(bank), ReadServed(bank)) << bank;
    // One GET for the whole bank. Resuming behind the old, shorter bytes would join two versions
    // in one file.
    EXPECT_EQ(GetRanges("banks/music.bank"), std::vector<std::string>{""});

    // Download makes another batch, silently.
    log->Clear();
    auto again = request->Download();
    ASSERT_TRUE(Run(*again));
    EXPECT_TRUE(log->messages(engine::LogType::Error).empty());
}

TEST_F(SonvarRequestTest, NothingToExamineEndsAtTheFirstUpdate) {
    struct Case {
        std::string name;
        std::vector<std::string> paths;
        bool offline;
    };
    // The offline case asks for a folder that does exist in the set, so only the mode can explain
    // its empty list.
    for (const Case& c : {Case{"no paths", {}, false}, Case{"unknown paths", {"sonvar/none", "x"}, false},
                          Case{"offline", {"sonvar/music"}, true}}) {
        SCOPED_TRACE(c.name);
        // Set in each round, so that a round does not depend on the mode of the one before.
        Assets::OfflineMode = c.offline;
        auto request = Examine(c.paths);
        EXPECT_TRUE(request->_contents.empty());
        EXPECT_EQ(request->downloadSize, 0u);
    }
}

}  // namespace
