/*
 * Runs whole transfers of one asset bundle from a loopback server and checks when it lands in the
 * bundle cache. A HEAD request supplies the ETag; if that is a hash and a cache folder is given,
 * the bundle is stored under the hash, and a later transfer with the same ETag skips the GET.
 * Otherwise the bundle is only received into memory. The tests script the server's answers, run a
 * transfer to its end, then read the request counts, the cache folder and the loaded text.
 */
#include "stashel/download/DownloadAssetBundleRequestHandlerVTWR.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DownloadFixture.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleCache.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/bundle/TextAsset.h"

using namespace stashel;
using downloadtest::DownloadFixture;
using support::Script;
namespace fs = std::filesystem;

namespace {

// The quotes are part of the header value; kHash is the same 32 digits without them, which is how
// the cache names its folder.
constexpr const char* kEtag = "\"00112233445566778899aabbccddeeff\"";
constexpr const char* kHash = "00112233445566778899aabbccddeeff";

std::string Bundle(const std::string& text) {
    engine::BundleWriter writer;
    // Text() finds this asset as "t", its file name without folder and extension.
    writer.Add("Assets/Data/t.bytes", engine::BundleEntryType::TextAsset, text);
    return writer.Bytes();
}

class BundleCacheTransferTest : public DownloadFixture {
protected:
    void SetUp() override {
        // Comes first because it creates the server and the site folder that the next two lines
        // use.
        DownloadFixture::SetUp();
        Serve("ui.bundle", Bundle("from the server"));
        server->SetScript("ui.bundle", Script{.etag = kEtag});
    }
    // A transfer of "ui.bundle" into the cache folder (none: no caching), run to its end.
    Downloader::Transfer Fetch(const std::string& folder) {
        // Neither hash nor size is known here, so the ETag has to come from the server. The
        // registry keeps one content per address, so every call in a test works on the same
        // content object.
        auto content = DownloadContent::Get(server->url("ui.bundle"), LocalPath("ui.bundle"), "", 0, false);
        auto transfer = Downloader::DownloadAssetBundleAsync(content, folder);
        EXPECT_TRUE(Run(*transfer));
        return transfer;
    }
    static std::string Text(const Downloader::Transfer& transfer) {
        auto* bundle = transfer->assetBundle.get();
        auto* text = bundle ? bundle->LoadAsset<engine::TextAsset>("t") : nullptr;
        return text ? text->bytes : "<none>";
    }
    fs::path cacheFolder() { return dir / "bundle-cache"; }
};

// The ETag of the length response keys the cache entry; the next transfer of the bundle with that ETag is loaded
// from the cache without a body request.
TEST_F(BundleCacheTransferTest, TheBundleIsStoredUnderTheHashOfItsETagAndLoadedFromThereNextTime) {
    auto first = Fetch(cacheFolder().string());
    ASSERT_EQ(first->result, DownloadRequest::Result::Success) << first->error();
    EXPECT_EQ(Text(first), "from the server");
    auto* handler = dynamic_cast<DownloadAssetBundleRequestHandlerVTWR*>(first->handler.get());
    ASSERT_TRUE(handler);
    // The handler keeps the ETag as received, quotes included; they are gone only in the folder
    // name checked next.
    EXPECT_EQ(handler->_assetBundleHash, kEtag);
    EXPECT_TRUE(fs::exists(cacheFolder() / "ui.bundle" / kHash));
    EXPECT_EQ(server->Count("HEAD", "/ui.bundle"), 1u);
    EXPECT_EQ(server->Count("GET", "/ui.bundle"), 1u);
    EXPECT_FALSE(fs::exists(LocalPath("ui.bundle")));  // nothing goes to the content's file
    ASSERT_TRUE(engine::BundleCache::Get(cacheFolder()));
    EXPECT_EQ(engine::BundleCache::currentCacheForWriting(), engine::BundleCache::Get(cacheFolder()));

    // Unloaded before the next fetch, so that the text read from `second` comes from a bundle
    // loaded anew.
    first->assetBundle->Unload(true);
    player().Step();  // the finished transfer is collected
    auto second = Fetch(cacheFolder().string());
    ASSERT_EQ(second->result, DownloadRequest::Result::Success) << second->error();
    EXPECT_EQ(Text(second), "from the server");
    EXPECT_EQ(server->Count("HEAD", "/ui.bundle"), 2u);
    // The length request was made again (2 HEADs) because the ETag decides which entry to use, but
    // the body count stays at 1: the bundle came from the cache.
    EXPECT_EQ(server->Count("GET", "/ui.bundle"), 1u);

    // Another ETag is another entry, fetched anew.
    second->assetBundle->Unload(true);
    player().Step();
    server->SetScript("ui.bundle", Script{.etag = "\"ffeeddccbbaa99887766554433221100\""});
    auto third = Fetch(cacheFolder().string());
    ASSERT_EQ(third->result, DownloadRequest::Result::Success) << third->error();
    EXPECT_EQ(server->Count("GET", "/ui.bundle"), 2u);
    EXPECT_TRUE(fs::exists(cacheFolder() / "ui.bundle" / "ffeeddccbbaa99887766554433221100"));
}

// Without a folder, without an ETag, or without a length request the bundle is received into memory, not cached.
TEST_F(BundleCacheTransferTest, WithoutAFolderOrAHashNothingIsCached) {
    struct Case {
        const char* name;
        std::string folder;
        std::string etag;
        bool resumable;
        // The number of HEAD requests expected: 0 only where resuming is off, and then no ETag is
        // known before the body.
        size_t heads;
    };
    const Case cases[] = {
        {"no folder", "", kEtag, true, 1},
        {"no ETag", "folder", "", true, 1},
        {"an ETag that is not a hash", "folder", "\"abc\"", true, 1},
        {"not resumable: no length request", "folder", kEtag, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server's log runs on across cases; clearing it makes each count belong to one case.
        server->ClearLog();
        server->SetScript("ui.bundle", Script{.etag = c.etag});
        Downloader::Resumable = c.resumable;
        // The case's folder is only a yes or no: any text stands for the real cache folder, empty
        // text for none.
        auto transfer = Fetch(c.folder.empty() ? "" : cacheFolder().string());
        ASSERT_EQ(transfer->result, DownloadRequest::Result::Success) << transfer->error();
        EXPECT_EQ(Text(transfer), "from the server");
        EXPECT_EQ(server->Count("HEAD", "/ui.bundle"), c.heads);
        EXPECT_FALSE(fs::exists(cacheFolder() / "ui.bundle"));
        transfer->assetBundle->Unload(true);
        player().Step();
        // The setting is static and would reach the next case. If an ASSERT leaves the loop early,
        // the fixture's TearDown restores it.
        Downloader::Resumable = true;
    }
}

TEST_F(BundleCacheTransferTest, WhatDoesNotArriveAsABundleFailsTheTransfer) {
    struct Case {
        const char* name;
        Script script;
    };
    // The first case answers successfully and with a proper ETag, so only the content can give it
    // away; the others fail at the body's status, at the length request and in the middle of the
    // body.
    const Case cases[] = {
        {"not a bundle", Script{.etag = kEtag, .body = std::string("<html>a captive portal</html>")}},
        {"server error", Script{.getStatus = 500, .etag = kEtag}},
        {"length request refused", Script{.headStatus = 404, .etag = kEtag}},
        {"cut off", Script{.closeAfter = 10, .etag = kEtag}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->SetScript("ui.bundle", c.script);
        auto transfer = Fetch(cacheFolder().string());
        EXPECT_EQ(transfer->result, DownloadRequest::Result::Failed);
        EXPECT_FALSE(transfer->error().empty());
        EXPECT_FALSE(transfer->assetBundle);
        // A failed body must leave no entry under its hash, or a later transfer with this ETag
        // would load it without asking the server.
        EXPECT_FALSE(fs::exists(cacheFolder() / "ui.bundle" / kHash));
        player().Step();
    }
    EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
}

// A retry drops the bundle of the earlier attempt.
TEST_F(BundleCacheTransferTest, ARetryStartsWithoutTheEarlierBundle) {
    auto transfer = Fetch("");
    ASSERT_EQ(transfer->result, DownloadRequest::Result::Success);
    // Retry() clears the transfer's own reference, so this one is needed to unload the earlier
    // bundle afterwards.
    engine::Ref<engine::AssetBundle> earlier = transfer->assetBundle;
    transfer->Retry();
    EXPECT_FALSE(transfer->assetBundle);
    // Done before the second run, so that the same bundle is not still loaded when it arrives
    // again.
    earlier->Unload(true);
    ASSERT_TRUE(Run(*transfer));
    EXPECT_EQ(Text(transfer), "from the server");
}

}  // namespace
