// Remote images: which addresses are cached and which are read on every load, a cached copy that no longer
// decodes, zip archives (entry names, a repeated name, fresh and cached), retries of failing transfers, addresses
// whose transfer decodes nothing, refused addresses, the HEAD check of a cached copy, loads finished inside the
// call, and images and bodies beyond their bounds.
#include "stashel/remote/RemoteImageRequest.h"

#include <chrono>

#include "RemoteFixture.h"
#include "engine/net/DownloadHandler.h"
#include "stashel/remote/Asset.h"
#include "stashel/remote/RemoteImageRequestHandlerRuntime.h"
#include "support/Archives.h"

using namespace remotetest;
using stashel::Assets;
using stashel::Downloader;
using stashel::RemoteImageRequest;
using stashel::RemoteImageRequestHandlerRuntime;
using Result = stashel::Request::Result;

namespace {

// LoadToEnd leaves the caller holding the load's reference, while LoadOnce goes through the whole
// life of a load: run, check, release, recycle. After LoadOnce, a further load of the same address
// therefore starts anew and does not join the earlier request.
class RemoteImageRequestTest : public RemoteFixture {
protected:
    // Loads to the end; the request holds one reference.
    std::shared_ptr<RemoteImageRequest> LoadToEnd(const std::string& address) {
        auto request = stashel::Asset::LoadRemoteImageAsync(address);
        // ASSERT macros return void and cannot stand in a function with a result, so a null
        // request is recorded as a failure and the branch below keeps Run from dereferencing it.
        EXPECT_TRUE(request);
        if (request) {
            EXPECT_TRUE(Run(*request));
        }
        return request;
    }
    // Loads, checks the texture's size, releases and lets the load be recycled.
    void LoadOnce(const std::string& address, int width, int height) {
        auto request = LoadToEnd(address);
        ASSERT_EQ(request->result, Result::Success) << request->error.value_or("");
        ASSERT_TRUE(request->asset);
        EXPECT_EQ(request->asset->width, width);
        EXPECT_EQ(request->asset->height, height);
        request->Release();
        // Release alone does not empty the table at once: the entry in Loaded goes when the
        // recycler has run, so the count below holds only after Settle.
        Settle();
        EXPECT_EQ(RemoteImageRequest::Loaded.count(address), 0u);
    }
    // The colour is fixed, so equal sizes give equal bytes and a test can compare a cached file
    // with a newly made Png(5, 3).
    std::string Png(int w, int h) { return support::SolidPng(w, h, 200, 40, 10); }
};

TEST_F(RemoteImageRequestTest, OnlyHttpsAddressesAreCachedAndNotFetchedAgain) {
    Serve("a.png", Png(5, 3));
    const std::string path = Local("b.png", Png(4, 2));
    struct Case {
        std::string name, address;
        // 1 means the second load came from the cache, 2 that both loads fetched, 0 that neither
        // server was asked.
        size_t gets;  // of two loads one after the other
        bool cached;
    };
    for (const Case& c : {Case{"https", https->url("a.png"), 1, true}, Case{"http", http->url("a.png"), 2, false},
                          Case{"path", path, 0, false}, Case{"file address", "file://" + path, 0, false}}) {
        SCOPED_TRACE(c.name);
        https->ClearLog();
        http->ClearLog();
        // True for the two addresses on a server, which serve the 5x3 image; the local file is
        // 4x2, so the size also tells which file was read.
        const bool png = c.name == "https" || c.name == "http";
        LoadOnce(c.address, png ? 5 : 4, png ? 3 : 2);
        LoadOnce(c.address, png ? 5 : 4, png ? 3 : 2);
        // Summing both logs covers all four cases with one number: 1 + 0 for https, 0 + 2 for
        // http, 0 + 0 for the local file.
        EXPECT_EQ(https->Count("GET", "a.png") + http->Count("GET", "a.png"), c.gets);
        EXPECT_EQ(Cached(c.address).has_value(), c.cached);
    }
    // The cache holds the https copy alone, named by the MD5 of the address, and counts it.
    EXPECT_EQ(CachedFiles(), 1u);
    EXPECT_EQ(Cached(https->url("a.png")), Png(5, 3));
    // Equal to the length of one copy: the second load, served from the cache, adds nothing to the
    // total.
    EXPECT_EQ(stashel::SandboxStorage::CurSize(), Png(5, 3).size());
}

TEST_F(RemoteImageRequestTest, TwoLoadsOfOneAddressWhileItRunsShareOneTransfer) {
    Serve("a.png", Png(5, 3));
    // Small chunks with a pause of 20 ms between them stretch the body out, so the transfer is
    // still running when the second load joins it.
    https->SetScript("a.png", support::Script{.chunkDelay = std::chrono::milliseconds(20), .chunkSize = 20});
    auto first = RemoteImageRequest::Load(https->url("a.png"));
    auto second = RemoteImageRequest::Load(https->url("a.png"));
    EXPECT_EQ(first, second);
    // Each Load takes a reference of its own even when it returns a request that is already
    // running, so each caller has to release once.
    EXPECT_EQ(first->refCount(), 2);
    ASSERT_TRUE(Run(*first));
    EXPECT_EQ(first->result, Result::Success);
    EXPECT_EQ(https->Count("GET", "a.png"), 1u);
}

TEST_F(RemoteImageRequestTest, ACachedCopyThatNoLongerDecodesIsDeletedAndFetchedOnce) {
    Serve("a.png", Png(5, 3));
    for (const std::string quality : {"High", "Low"}) {  // a synchronous and an asynchronous read of the copy
        SCOPED_TRACE(quality);
        Assets::Quality = quality;
        https->ClearLog();
        // A fragment is not sent to the server, so both addresses ask for a.png, yet the cache
        // file is named from the whole address. The second pass thus cannot find the copy saved by
        // the first.
        const std::string address = https->url("a.png") + "#" + quality;  // a cache file of its own
        PutCached(address, "not an image");
        LoadOnce(address, 5, 3);
        // Reading the bad copy costs no request, and its replacement is fetched exactly once.
        EXPECT_EQ(https->Count("GET", "a.png"), 1u);
        Settle();
        EXPECT_EQ(Cached(address), Png(5, 3));
        EXPECT_TRUE(log->Contains("Load Image Local File Error " + address));
    }
}

TEST_F(RemoteImageRequestTest, AZipGivesItsEntriesByNameFreshAndCached) {
    // The archive mixes two images with a folder entry and a text file, because all four must
    // appear in the result under their full names, folder part included.
    const std::string zip = support::MakeZip(
        {{"a.png", Png(5, 3)}, {"icons/", ""}, {"icons/b.png", Png(2, 2)}, {"notes.txt", "no image"}});
    Serve("set.zip", zip);
    for (const char* pass : {"downloaded", "cached"}) {
        SCOPED_TRACE(pass);
        auto request = LoadToEnd(https->url("set.zip"));
        ASSERT_EQ(request->result, Result::Success) << request->error.value_or("");
        // An archive fills only the map of assets; the single asset stays null, which is how a
        // caller can tell the two results apart.
        EXPECT_FALSE(request->asset);
        ASSERT_EQ(request->assets.size(), 4u);
        EXPECT_EQ(request->assets.at("a.png")->width, 5);
        EXPECT_EQ(request->assets.at("icons/b.png")->width, 2);
        EXPECT_EQ(request->assets.at("icons/b.png")->name, "icons/b.png");
        EXPECT_EQ(request->assets.at("notes.txt")->width, 128);  // kept, undecoded
        EXPECT_TRUE(request->assets.contains("icons/"));
        request->Release();
        Settle();
    }
    // The log is not cleared between the passes, so this single GET belongs to the first one and
    // the second was read from the cache.
    EXPECT_EQ(https->Count("GET", "set.zip"), 1u);
    EXPECT_EQ(Cached(https->url("set.zip")), zip);
}

TEST_F(RemoteImageRequestTest, AZipWithARepeatedNameFailsAndLeavesNothingInTheCache) {
    // Both names have five characters, so the offsets and lengths stored in the archive still fit
    // after the renaming, and the repeated name is the only thing wrong with it.
    const std::string zip = Renamed(support::MakeZip({{"a.png", Png(5, 3)}, {"b.png", Png(2, 2)}}), "b.png", "a.png");
    Serve("twice.zip", zip);
    const std::string address = https->url("twice.zip");
    struct Case {
        std::string name;
        bool cachedBefore;
    };
    for (const Case& c : {Case{"downloaded", false}, Case{"cached", true}}) {
        SCOPED_TRACE(c.name);
        https->ClearLog();
        if (c.cachedBefore) PutCached(address, zip);
        auto request = LoadToEnd(address);
        EXPECT_EQ(request->result, Result::Failed);
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix and leaves the rest of the message open.
        EXPECT_EQ(request->error.value_or("").rfind("本地缓存Zip文件损坏 - ", 0), 0u) << request->error.value_or("");
        EXPECT_TRUE(request->assets.empty());
        EXPECT_EQ(https->Count("GET", "twice.zip"), 1u);  // a cached copy costs one download, a fresh one none more
        request->Release();
        Settle();
        EXPECT_FALSE(Cached(address).has_value());
        // Also zero in the second case, where PutCached wrote the file directly and not through a
        // save of the cache.
        EXPECT_EQ(stashel::SandboxStorage::CurSize(), 0u);
    }
}

TEST_F(RemoteImageRequestTest, AFailingTransferIsRetriedMaxRetryTimes) {
    Serve("a.png", Png(5, 3));
    https->SetScript("a.png", support::Script{.getStatus = 500});
    Downloader::MaxRetryTimes = 2;
    auto request = LoadToEnd(https->url("a.png"));
    EXPECT_EQ(request->result, Result::Failed);
    EXPECT_NE(request->error.value_or("").find("500"), std::string::npos) << request->error.value_or("");
    // The first attempt plus MaxRetryTimes retries: 1 + 2 = 3.
    EXPECT_EQ(https->Count("GET", "a.png"), 3u);
    // Comparing the whole list shows that the load logs one error at its end and none for each
    // failed attempt.
    EXPECT_EQ(log->messages(engine::LogType::Error),
              std::vector<std::string>{"Load Image Download Fail " + https->url("a.png")});
    EXPECT_FALSE(Cached(https->url("a.png")).has_value());
}

TEST_F(RemoteImageRequestTest, ContentTheTransferDoesNotDecodeIsDecodedHereOrFails) {
    Serve("a.png", Png(5, 3));
    Serve("A.PNG", Png(5, 3));
    // Sixteen bytes that begin like a header with no picture behind them: the transfer succeeds
    // and only the decoding fails.
    Serve("a.webp", "RIFF....WEBPVP8 ");
    struct Case {
        std::string served, query;
        Result result;
    };
    // The first two cases hold the same valid image; a query after the extension or capitals in it
    // must not stop the load from decoding it.
    for (const Case& c : {Case{"a.png", "?v=2", Result::Success}, Case{"A.PNG", "", Result::Success},
                          Case{"a.webp", "", Result::Failed}}) {
        const std::string address = https->url(c.served) + c.query;
        SCOPED_TRACE(address);
        auto request = LoadToEnd(address);
        EXPECT_EQ(request->result, c.result) << request->error.value_or("");
        if (c.result == Result::Success) {
            ASSERT_TRUE(request->asset);
            EXPECT_EQ(request->asset->width, 5);
        } else {
            EXPECT_EQ(request->error, "texture null");
            EXPECT_TRUE(log->Contains("Load Image Download Success But Texture Null " + address));
        }
        // The request is not released here, so this waits for the queued save, without which the
        // cache file might not be there yet.
        Settle();
        EXPECT_TRUE(Cached(address).has_value());  // cached either way
    }
}

TEST_F(RemoteImageRequestTest, AddressesThatAreNoAbsoluteAddressGiveNoRequest) {
    struct Case {
        std::string address, line;
    };
    // In turn: nothing at all, a relative path, a scheme without a host, and a file address with a
    // line break in its path.
    for (const Case& c : {Case{"", "RemoteImageRequest Error Url == null"},
                          Case{"images/a.png", "RemoteImageRequest Error Url:images/a.png,"},
                          Case{"https://", "RemoteImageRequest Error Url:https://,"},
                          Case{"file:///a\n.png", "RemoteImageRequest Error Url:file:///a\n.png,"}}) {
        SCOPED_TRACE(c.address);
        // Without this the errors of earlier cases would add up and the count of one below would
        // fail from the second case on.
        log->Clear();
        EXPECT_FALSE(RemoteImageRequest::Load(c.address));
        auto errors = log->messages(engine::LogType::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind(c.line, 0), 0u) << errors[0];
    }
    // A refused address must leave no entry behind, or a later load of it could find a request
    // that was never started.
    EXPECT_TRUE(RemoteImageRequest::Loaded.empty());
}

TEST_F(RemoteImageRequestTest, WithTheHeadCheckACachedCopyOfAnotherLengthIsReplaced) {
    RemoteImageRequestHandlerRuntime::NeedCheckResSize = true;
    Serve("a.png", Png(5, 3));
    const std::string address = https->url("a.png");
    struct Case {
        std::string name, cached;
        size_t gets;
        bool resumable = true;
    };
    // The check compares lengths, not contents: a copy as long as the served file is kept without
    // a GET, while the 4x2 image differs in length and is fetched anew once.
    for (const Case& c : {Case{"same length", Png(5, 3), 0}, Case{"another length", Png(4, 2), 1},
                          Case{"another length, not resumable", Png(4, 2), 1, false}}) {
        SCOPED_TRACE(c.name);
        https->ClearLog();
        Downloader::Resumable = c.resumable;
        PutCached(address, c.cached);
        // Has to follow PutCached, which writes around the cache's own bookkeeping; otherwise the
        // total would lack the old copy and could not match the folder after it is replaced.
        stashel::SandboxStorage::Init();  // counts the copy
        LoadOnce(address, 5, 3);
        // The total follows the folder, whichever way the old copy went.
        EXPECT_EQ(stashel::SandboxStorage::CurSize(), stashel::SandboxStorage::GetDirectorySize(CacheFolder()));
        EXPECT_GE(https->Count("HEAD", "a.png"), 1u);  // the check (and the transfer's own length request)
        EXPECT_EQ(https->Count("GET", "a.png"), c.gets);
        EXPECT_EQ(Cached(address), Png(5, 3));
    }
}

TEST_F(RemoteImageRequestTest, WithoutInitNothingIsCachedAndEveryLoadFetches) {
    stashel::Runtime::Reset();  // the cache is inactive again
    // Removing the folder that SetUp may have left lets the last check prove that neither load
    // creates it again.
    std::filesystem::remove_all(CacheFolder());
    Serve("a.png", Png(5, 3));
    LoadOnce(https->url("a.png"), 5, 3);
    LoadOnce(https->url("a.png"), 5, 3);
    // Two fetches of an https address, where an active cache would have needed one.
    EXPECT_EQ(https->Count("GET", "a.png"), 2u);
    EXPECT_TRUE(log->Contains("SaveCacheRequest:" + CacheFile(https->url("a.png")) + ","));
    EXPECT_FALSE(std::filesystem::exists(CacheFolder()));
}

TEST_F(RemoteImageRequestTest, ABlockingLoadEndsInsideTheCall) {
    Serve("a.png", Png(5, 3));
    Serve("set.zip", support::MakeZip({{"a.png", Png(5, 3)}}));
    Serve("bad.png", Png(5, 3));
    https->SetScript("bad.png", support::Script{.getStatus = 500});
    Serve("cached.png", Png(5, 3));
    PutCached(https->url("cached.png"), Png(5, 3));
    const std::string path = Local("b.png", Png(4, 2));
    struct Case {
        std::string name, address;
        Result result;
        bool headCheck = false;
        // "Low" has files read asynchronously, the harder case for a call that may not return
        // before the load has ended.
        std::string quality = "High";
    };
    for (const Case& c : {Case{"download", https->url("a.png"), Result::Success},
                          Case{"zip download", https->url("set.zip"), Result::Success},
                          Case{"retries", https->url("bad.png"), Result::Failed},
                          Case{"cached, HEAD check", https->url("cached.png"), Result::Success, true, "Low"},
                          Case{"http", http->url("a.png"), Result::Success},
                          Case{"path", path, Result::Success, false, "Low"}}) {
        SCOPED_TRACE(c.name);
        RemoteImageRequestHandlerRuntime::NeedCheckResSize = c.headCheck;
        Assets::Quality = c.quality;
        // The frame count must be the same after the call: the load has to drive its transfers and
        // reads itself, since no player step runs meanwhile.
        const long frame = player().frameCount();
        const auto began = std::chrono::steady_clock::now();
        auto request = stashel::Asset::LoadRemoteImage(c.address);
        ASSERT_TRUE(request);
        EXPECT_TRUE(request->isDone());
        EXPECT_EQ(player().frameCount(), frame);
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
        EXPECT_EQ(request->result, c.result) << request->error.value_or("");
        // A picture fills asset and an archive fills assets, so either will do; a failed load
        // needs neither.
        EXPECT_TRUE(request->asset || !request->assets.empty() || c.result == Result::Failed);
        // The downloader's next pass finds nothing left to deliver; the queue delivers the completion once.
        int completions = 0;
        // Added when the request is already done, yet still called: the completion is delivered in
        // a later frame, and the three steps would reveal a second delivery.
        request->AddCompleted([&](stashel::Request&) { ++completions; });
        player().StepFrames(3);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(request->result, c.result);
        request->Release();
        Settle();
    }
    // Blocking loads retry as well, and the log is kept over the whole loop, so this counts all
    // attempts of the one failing case.
    EXPECT_EQ(https->Count("GET", "bad.png"), 3u);
    EXPECT_FALSE(stashel::Asset::LoadRemoteImage(""));
}

}  // namespace

namespace {

// Every image from outside is bounded before it is decoded: alone, by a device's largest texture, and together
// with the other entries of its archive; a body without a length is bounded by the setting. Whatever path the image
// takes, the load fails with one line naming the address and the size, is neither retried nor fetched again, and
// leaves nothing in the cache.
TEST_F(RemoteImageRequestTest, ImagesBeyondTheirBoundsAreRefusedOnEveryPathBeforeTheyDecode) {
    // Retries are left on so that an expected count of 1 shows the refusal itself is not retried.
    Downloader::MaxRetryTimes = 2;
    // 64 * 1024 is the 65536 that the cases beyond the body bound look for in the failure text.
    engine::NetworkSettings::maxBodyBytes = 64 * 1024;
    Assets::Quality = "Low";  // files are read with a web request, within the same bound
    // One pixel past the largest side; with a height of 1 the file stays small, so the side is
    // what gets it refused and not the body bound.
    const int over = engine::Texture2D::kMaxImageSide + 1;
    const std::string wide = support::SolidPng(over, 1, 0, 0, 0);
    const std::string wideSize = "image of " + std::to_string(over) + "x1";
    Serve("wide.png", wide);
    Serve("wide.zip", support::MakeZip({{"a.png", Png(5, 3)}, {"wide.png", wide}}));
    // Each entry within the cap, all three together beyond what one texture of the cap holds.
    Serve("many.zip", support::MakeZip({{"1.png", ForgedPng(2400, 2400)},
                                        {"2.png", ForgedPng(2400, 2400)},
                                        {"3.png", ForgedPng(2400, 2400)}}));
    // A valid small image followed by 1 MiB of zeros: its 5x3 size is harmless, so only the bound
    // on the bytes can refuse it.
    const std::string padded = Png(5, 3) + std::string(1 << 20, '\0');  // past the body bound
    Serve("padded.png", padded);
    // A chunked response states no length in advance, so the bound has to take effect while the
    // body arrives.
    https->SetScript("padded.png", support::Script{.chunkSize = 16384, .chunked = true});
    Serve("bomb.png", ForgedPng(60000, 60000));  // a side beyond what the decoder reads at all
    const std::string local = Local("wide.png", wide);
    const std::string longLocal = Local("padded.png", padded);
    struct Case {
        std::string name, address, served;
        size_t gets;
        std::string why;  // in the failure text
        std::string cachedBefore;
    };
    // In many.zip each entry has 2400 * 2400 = 5,760,000 pixels. Two make 11,520,000 and still
    // pass, the third brings the sum to 17,280,000, which is why the expected text names 3.png.
    // The fragments and the query give the cases on one served file separate cache files.
    for (const Case& c : {
             Case{"decoded by the transfer", https->url("wide.png"), "wide.png", 1, wideSize},
             Case{"a header beyond any decoding", https->url("bomb.png"), "bomb.png", 1, "image of 60000x60000"},
             Case{"at an address the transfer does not decode", https->url("wide.png") + "?v=1", "wide.png", 1,
                  wideSize},
             Case{"a cached copy", https->url("wide.png") + "#cached", "wide.png", 0, wideSize, wide},
             Case{"a zip entry", https->url("wide.zip"), "wide.zip", 1, "wide.png: " + wideSize},
             Case{"zip entries together", https->url("many.zip"), "many.zip", 1, "3.png: image of 2400x2400 passes"},
             Case{"a local file", local, "wide.png", 0, wideSize},
             Case{"a body without a length", https->url("padded.png"), "padded.png", 1, "65536"},
             Case{"a local file beyond the body bound", longLocal, "padded.png", 0, "65536"},
             Case{"a cached copy beyond the body bound", https->url("padded.png") + "#cached", "padded.png", 0,
                  "65536", padded},
         }) {
        SCOPED_TRACE(c.name);
        https->ClearLog();
        log->Clear();
        if (!c.cachedBefore.empty()) PutCached(c.address, c.cachedBefore);
        auto request = LoadToEnd(c.address);
        EXPECT_EQ(request->result, Result::Failed);
        const std::string error = request->error.value_or("");
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        // The log line is built from the request's own error, so both must carry the same text,
        // and the exact list rules out further errors from retries.
        EXPECT_EQ(log->messages(engine::LogType::Error),
                  std::vector<std::string>{"RemoteImageRequest refused " + c.address + ": " + error});
        EXPECT_FALSE(request->asset);
        EXPECT_TRUE(request->assets.empty());
        // Zero for the cached copies: one that is refused for its size is not replaced by a
        // download, unlike a copy that merely fails to decode.
        EXPECT_EQ(https->Count("GET", c.served), c.gets);
        request->Release();
        Settle();
        // For the cases that began with a cached copy this means that the refused file was
        // deleted, for the others that it was never kept.
        EXPECT_FALSE(Cached(c.address).has_value());
    }
    EXPECT_EQ(stashel::SandboxStorage::CurSize(), 0u);
}

}  // namespace
