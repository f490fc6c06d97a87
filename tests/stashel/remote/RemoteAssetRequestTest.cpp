// Remote bytes: which addresses are cached, an empty cached copy, retries of a failing GET, refused addresses,
// bytes that outlive their load, loads finished inside the call, and bodies beyond their bound.
#include "stashel/remote/RemoteAssetRequest.h"

#include "RemoteFixture.h"
#include "stashel/remote/Asset.h"
#include "stashel/remote/RemoteAssetRequestHandler.h"

using namespace remotetest;
using stashel::Downloader;
using stashel::RemoteAssetRequest;
using Result = stashel::Request::Result;

namespace {

class RemoteAssetRequestTest : public RemoteFixture {
protected:
    // Steps the load to its end but does not release it: the caller still holds the reference and
    // must call Release. A refused address fails the expectation and returns null.
    std::shared_ptr<RemoteAssetRequest> LoadToEnd(const std::string& address) {
        auto request = stashel::Asset::LoadRemoteAssetAsync(address);
        EXPECT_TRUE(request);
        if (request) {
            EXPECT_TRUE(Run(*request));
        }
        return request;
    }
    // Loads, releases and lets the load be recycled; the bytes it gave.
    std::string LoadOnce(const std::string& address) {
        auto request = LoadToEnd(address);
        EXPECT_EQ(request->result, Result::Success) << request->error.value_or("");
        std::string bytes = request->asset ? *request->asset : "<none>";
        request->Release();
        Settle();
        return bytes;
    }
};

TEST_F(RemoteAssetRequestTest, OnlyHttpsAddressesAreCachedAndNotFetchedAgain) {
    Serve("data.bin", "remote content");
    const std::string path = Local("data.bin", "local content");
    struct Case {
        std::string name, address, bytes;
        size_t gets;
        bool cached;
    };
    // Each address is loaded twice with a full release between, so the GET count tells where the
    // second load came from: 1 means the cache answered it, 2 means the network did, 0 means the
    // file was read locally. The zip row only adds "?.zip" to the https address, which is enough
    // for a cache entry of its own.
    for (const Case& c : {Case{"https", https->url("data.bin"), "remote content", 1, true},
                          Case{"http", http->url("data.bin"), "remote content", 2, false},
                          Case{"path", path, "local content", 0, false},
                          Case{"file address", "file://" + path, "local content", 0, false},
                          Case{"zip, delivered as it is", https->url("data.bin") + "?.zip", "remote content", 1, true}}) {
        SCOPED_TRACE(c.name);
        https->ClearLog();
        http->ClearLog();
        EXPECT_EQ(LoadOnce(c.address), c.bytes);
        EXPECT_EQ(LoadOnce(c.address), c.bytes);
        EXPECT_EQ(https->Count("GET", "data.bin") + http->Count("GET", "data.bin"), c.gets);
        EXPECT_EQ(Cached(c.address).has_value(), c.cached);
    }
    // Two rows leave a cached copy, https and zip, each of 14 bytes, so the total is 28.
    EXPECT_EQ(stashel::SandboxStorage::CurSize(), 2 * std::string("remote content").size());
}

TEST_F(RemoteAssetRequestTest, AnEmptyCachedCopyIsAnEmptyResult) {
    PutCached(https->url("empty.bin"), "");
    EXPECT_EQ(LoadOnce(https->url("empty.bin")), "");
    // No GET at all shows that a zero-length copy counts as a hit and not as a missing file.
    // Nothing is served under this name either, so a fetch could not give a success.
    EXPECT_EQ(https->Count("GET", "empty.bin"), 0u);
}

// A cached copy longer than any body taken from the network is no copy of one (damage, or a file planted in the
// cache): it is not read into memory but deleted, and the content is fetched again.
TEST_F(RemoteAssetRequestTest, ACachedCopyBeyondTheBodyBoundIsFetchedAgain) {
    engine::NetworkSettings::maxBodyBytes = 64 * 1024;
    Serve("big.bin", "remote content");
    // At 128 KiB the planted copy is twice the bound of 64 KiB, while the 14 bytes served fit
    // easily. The fill of 'x' would show in the result if the copy were used.
    PutCached(https->url("big.bin"), std::string(128 * 1024, 'x'));
    EXPECT_EQ(LoadOnce(https->url("big.bin")), "remote content");
    EXPECT_EQ(https->Count("GET", "big.bin"), 1u);
}

TEST_F(RemoteAssetRequestTest, AFailingGetIsSentAgainMaxRetryTimes) {
    Serve("data.bin", "remote content");
    https->SetScript("data.bin", support::Script{.getStatus = 500});
    // The retries come on top of the first attempt: 2 retries make the 3 GETs expected below.
    Downloader::MaxRetryTimes = 2;
    auto request = LoadToEnd(https->url("data.bin"));
    EXPECT_EQ(request->result, Result::Failed);
    EXPECT_NE(request->error.value_or("").find("500"), std::string::npos) << request->error.value_or("");
    EXPECT_FALSE(request->asset);
    EXPECT_EQ(https->Count("GET", "data.bin"), 3u);
    // One error line covers the whole load; the attempts that are retried log none of their own.
    EXPECT_EQ(log->messages(engine::LogType::Error),
              std::vector<std::string>{"Load Asset Download Fail " + https->url("data.bin")});
}

TEST_F(RemoteAssetRequestTest, AddressesThatAreNoAbsoluteAddressGiveNoRequest) {
    struct Case {
        std::string address, line;
    };
    for (const Case& c : {Case{"", "RemoteImageRequest Error Url == null"},
                          Case{"data/a.bin", "RemoteImageRequest Error Url:data/a.bin,"}}) {
        SCOPED_TRACE(c.address);
        log->Clear();
        EXPECT_FALSE(RemoteAssetRequest::Load(c.address));
        auto errors = log->messages(engine::LogType::Error);
        ASSERT_EQ(errors.size(), 1u);
        // rfind with position 0 matches only at the start, so this is a prefix test and the rest
        // of the line stays free.
        EXPECT_EQ(errors[0].rfind(c.line, 0), 0u) << errors[0];
    }
}

TEST_F(RemoteAssetRequestTest, TheBytesOutliveTheLoad) {
    Serve("data.bin", "first content");
    auto request = LoadToEnd(http->url("data.bin"));
    // A second handle to the bytes, taken while the load still holds them. Recycling drops the
    // request's own handle, and this one must keep the content alive.
    RemoteAssetRequest::Bytes taken = request->asset;
    request->Release();
    Settle();
    EXPECT_EQ(request->asset, nullptr);  // disposed and pooled
    // The pooled object serves another load.
    Serve("other.bin", "another content of another length");
    auto next = LoadToEnd(http->url("other.bin"));
    // Getting the same object back proves that it was pooled. Its second load has content of
    // another length, so a buffer shared with the first load would show up in the bytes taken
    // earlier.
    EXPECT_EQ(next, request);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, "first content");
}

TEST_F(RemoteAssetRequestTest, ABlockingLoadEndsInsideTheCall) {
    Serve("data.bin", "remote content");
    Serve("bad.bin", "x");
    https->SetScript("bad.bin", support::Script{.getStatus = 500});
    PutCached(https->url("cached.bin"), "cached content");
    // Served with the same bytes as the cached copy, so that the HEAD check finds a matching file
    // and the cached copy stands without a GET.
    Serve("cached.bin", "cached content");
    struct Case {
        std::string name, address;
        Result result;
        bool headCheck = false;
    };
    for (const Case& c : {Case{"fetch", https->url("data.bin"), Result::Success},
                          Case{"retries", https->url("bad.bin"), Result::Failed},
                          Case{"cached, HEAD check", https->url("cached.bin"), Result::Success, true},
                          Case{"http", http->url("data.bin"), Result::Success}}) {
        SCOPED_TRACE(c.name);
        // Static, so it is set in every round; otherwise the value of the HEAD row would carry
        // over to the row after it.
        stashel::RemoteAssetRequestHandler::NeedCheckResSize = c.headCheck;
        const long frame = player().frameCount();
        auto request = RemoteAssetRequest::Load(c.address);
        request->WaitForCompletion();
        EXPECT_TRUE(request->isDone());
        // An unchanged frame count shows that the wait finished the load, retries included,
        // without stepping the player.
        EXPECT_EQ(player().frameCount(), frame);
        EXPECT_EQ(request->result, c.result) << request->error.value_or("");
        request->Release();
        Settle();
    }
    // This test sets no MaxRetryTimes, so the 3 GETs rest on the value in force when it starts,
    // which has to be 2.
    EXPECT_EQ(https->Count("GET", "bad.bin"), 3u);
    EXPECT_EQ(https->Count("GET", "cached.bin"), 0u);
}

TEST_F(RemoteAssetRequestTest, TheSynchronousLoadGivesTheBytesOrNoneAfterAnErrorLine) {
    Serve("data.bin", "remote content");
    Serve("bad.bin", "x");
    https->SetScript("bad.bin", support::Script{.getStatus = 500});
    auto bytes = stashel::Asset::LoadRemoteAssetSync(https->url("data.bin"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, "remote content");
    // The load was released inside the call.
    EXPECT_EQ(RemoteAssetRequest::Loaded.at(https->url("data.bin"))->refCount(), 0);
    Settle();
    EXPECT_EQ(*bytes, "remote content");

    // Without retries a single GET decides the failure. Two error lines follow in a fixed order:
    // first the one of the load itself, then the one of the synchronous call, which adds the
    // address and the cause.
    Downloader::MaxRetryTimes = 0;
    log->Clear();
    EXPECT_FALSE(stashel::Asset::LoadRemoteAssetSync(https->url("bad.bin")));
    const auto errors = log->messages(engine::LogType::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Load Asset Download Fail " + https->url("bad.bin"));
    EXPECT_EQ(errors[1].rfind("LoadRemoteAssetSync Error: " + https->url("bad.bin") + ": ", 0), 0u) << errors[1];
    EXPECT_NE(errors[1].find("500"), std::string::npos) << errors[1];
    // A relative address yields no request at all, and the synchronous call must turn that into an
    // empty result as well.
    EXPECT_FALSE(stashel::Asset::LoadRemoteAssetSync("relative/path"));
}

// A body that passes the bound is refused as it arrives, whether it announces no length or a false one; the same
// answer would be refused again, so it is neither sent again nor cached.
TEST_F(RemoteAssetRequestTest, ABodyBeyondItsBoundIsRefusedOnceAndNotCached) {
    engine::NetworkSettings::maxBodyBytes = 64 * 1024;
    // Retries are allowed on purpose: only then does the single GET counted below prove that a
    // refusal ends the load at once.
    Downloader::MaxRetryTimes = 2;
    Serve("big.bin", std::string(1 << 20, 'b'));
    struct Case {
        std::string name;
        support::Script script;
    };
    // In chunks of 16384 bytes, four make exactly 65536, the bound, and the fifth passes it. The
    // other row announces 10 GiB for a body of 1 MiB; the 64-bit operand is needed because 10 <<
    // 30 does not fit a 32-bit int.
    for (const Case& c : {Case{"no length", support::Script{.chunkSize = 16384, .chunked = true}},
                          Case{"a false length", support::Script{.announce = uint64_t{10} << 30}}}) {
        SCOPED_TRACE(c.name);
        https->SetScript("big.bin", c.script);
        https->ClearLog();
        log->Clear();
        // The flag prints as a digit, so the chunked row asks for "?1". Separate addresses keep
        // one row's load and cache entry from answering for the other.
        const std::string address = https->url("big.bin") + "?" + std::to_string(c.script.chunked);  // its own file
        auto request = LoadToEnd(address);
        EXPECT_EQ(request->result, Result::Failed);
        EXPECT_FALSE(request->asset);
        // A refusal has its own wording, different from the "Load Asset Download Fail" line of a
        // load that used up its retries, and it must be the only error logged.
        EXPECT_EQ(log->messages(engine::LogType::Error),
                  std::vector<std::string>{"RemoteAssetRequest refused " + address + ": " +
                                           request->error.value_or("")});
        EXPECT_EQ(https->Count("GET", "big.bin"), 1u);
        request->Release();
        Settle();
        EXPECT_FALSE(Cached(address).has_value());
    }
}

}  // namespace
