#include "engine/bundle/DownloadHandlerBundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/io/Files.h"
#include "engine/net/NetworkSettings.h"
#include "engine/bundle/TextAsset.h"
#include "engine/net/WebRequest.h"
#include "support/ContentServer.h"
#include "support/PlayerTest.h"

using namespace engine;
namespace fs = std::filesystem;
using support::Script;

namespace {

constexpr const char* kEtag = "\"00112233445566778899aabbccddeeff\"";

std::string Bundle(const std::string& text) {
    BundleWriter writer;
    writer.Add("Assets/Data/t.bytes", BundleEntryType::TextAsset, text);
    return writer.Bytes(std::string(3000, 'p'));  // long enough to be cut off mid-body
}

// Files below a folder, as paths relative to it.
std::vector<std::string> FilesBelow(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
    return files;
}

class DownloadHandlerBundleTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        NetworkSettings::stallTimeoutSeconds = 10;  // a loaded machine may pause a server for seconds
        fs::create_directories(dir / "site");
        ASSERT_TRUE(WriteFileAtomically(dir / "site" / "ui_main.bundle", Bundle("from the server")));
        server = std::make_unique<support::ContentServer>(dir / "site");
        cache = BundleCache::Add(dir / "cache");
        ASSERT_TRUE(cache);
    }
    void TearDown() override {
        server.reset();
        PlayerTest::TearDown();
    }

    // The hash a HEAD request's "ETag" gives.
    std::optional<Hash128> HeadHash(const std::string& path) {
        auto head = WebRequest::Head(server->url(path));
        Run(*head);
        auto etag = head->GetResponseHeader("ETag");
        return etag ? Hash128::Parse(*etag) : std::nullopt;
    }

    // A GET of the path into the cache (or memory); the receiver stays with the request.
    std::unique_ptr<WebRequest> Fetch(const std::string& path, const BundleCache* into, std::optional<Hash128> hash) {
        auto request = WebRequest::Get(server->url(path));
        request->SetDownloadHandler(
            std::make_unique<DownloadHandlerBundle>(into, DownloadHandlerBundle::NameFromUrl(request->url()), hash));
        Run(*request);
        return request;
    }

    void Run(WebRequest& request) {
        request.SendWebRequest();
        ASSERT_TRUE(player().RunUntil([&] { return request.isDone(); }));
    }

    static DownloadHandlerBundle& Receiver(WebRequest& request) {
        return *static_cast<DownloadHandlerBundle*>(request.downloadHandler());
    }

    std::unique_ptr<support::ContentServer> server;
    BundleCache* cache = nullptr;
};

TEST_F(DownloadHandlerBundleTest, AWholeBundleIsStoredUnderItsNameAndTheHashOfItsETag) {
    server->SetScript("ui_main.bundle", Script{.etag = kEtag});
    auto hash = HeadHash("ui_main.bundle");
    ASSERT_TRUE(hash);
    auto request = Fetch("ui_main.bundle?v=2#top", cache, hash);
    ASSERT_EQ(request->result(), WebRequestResult::Success) << request->error();
    DownloadHandlerBundle& receiver = Receiver(*request);
    AssetBundle* bundle = receiver.assetBundle();
    ASSERT_TRUE(bundle) << receiver.bundleError();
    EXPECT_EQ(receiver.assetBundle(), bundle);
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("t")->bytes, "from the server");
    EXPECT_EQ(FilesBelow(dir / "cache"),
              std::vector<std::string>{"ui_main.bundle/00112233445566778899aabbccddeeff"});
    EXPECT_EQ(receiver.entryPath(), cache->PathOf("ui_main.bundle", *hash));
    EXPECT_TRUE(cache->IsCached("ui_main.bundle", *hash));

    bundle->Unload(true);
    request.reset();
    std::string error;
    AssetBundle* again = cache->Load("ui_main.bundle", *hash, &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->LoadAsset<TextAsset>("t")->bytes, "from the server");
}

// A body that is not a whole bundle never becomes an entry, and nothing is left beside the entries.
TEST_F(DownloadHandlerBundleTest, WhatIsNotAWholeBundleNeverBecomesAnEntry) {
    struct Case {
        const char* name;
        Script script;
    };
    const Case cases[] = {
        {"not found", Script{.getStatus = 404}},
        {"server error", Script{.getStatus = 500}},
        {"cut off", Script{.closeAfter = 1000}},
        {"not a bundle", Script{.body = std::string("<html>a captive portal</html>")}},
        {"truncated bundle", Script{.body = Bundle("x").substr(0, 100)}},
    };
    const Hash128 hash = *Hash128::Parse(kEtag);
    for (const Case& c : cases) {
        server->SetScript("ui_main.bundle", c.script);
        auto request = Fetch("ui_main.bundle", cache, hash);
        DownloadHandlerBundle& receiver = Receiver(*request);
        EXPECT_FALSE(receiver.assetBundle()) << c.name;
        EXPECT_FALSE(receiver.bundleError().empty()) << c.name;
        EXPECT_FALSE(cache->IsCached("ui_main.bundle", hash)) << c.name;
        request.reset();
        EXPECT_TRUE(FilesBelow(dir / "cache").empty()) << c.name;
    }
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(DownloadHandlerBundleTest, ANameThatCannotBeAnEntryFailsTheRequest) {
    EXPECT_EQ(DownloadHandlerBundle::NameFromUrl("http://h/a/b.bundle?x=/y#z/w"), "b.bundle");
    EXPECT_EQ(DownloadHandlerBundle::NameFromUrl("http://h/a/"), "");
    for (const char* name : {"../escape", "", "..", "a/../../escape"}) {
        auto request = WebRequest::Get(server->url("ui_main.bundle"));
        request->SetDownloadHandler(std::make_unique<DownloadHandlerBundle>(cache, name, Hash128::Parse(kEtag)));
        Run(*request);
        EXPECT_NE(request->result(), WebRequestResult::Success) << name;
        EXPECT_FALSE(Receiver(*request).assetBundle()) << name;
        EXPECT_NE(Receiver(*request).bundleError().find("cannot be a cache entry"), std::string::npos)
            << Receiver(*request).bundleError();
    }
    EXPECT_FALSE(fs::exists(dir / "escape"));
    EXPECT_TRUE(FilesBelow(dir / "cache").empty());
}

TEST_F(DownloadHandlerBundleTest, WithoutACacheOrAHashTheBundleIsKeptInMemory) {
    for (bool withCache : {false, true}) {
        auto request = Fetch("ui_main.bundle", withCache ? cache : nullptr,
                             withCache ? std::nullopt : Hash128::Parse(kEtag));
        ASSERT_EQ(request->result(), WebRequestResult::Success) << request->error();
        AssetBundle* bundle = Receiver(*request).assetBundle();
        ASSERT_TRUE(bundle) << Receiver(*request).bundleError();
        EXPECT_FALSE(Receiver(*request).entryPath());
        EXPECT_EQ(bundle->LoadAsset<TextAsset>("t")->bytes, "from the server");
        bundle->Unload(true);
    }
    EXPECT_TRUE(FilesBelow(dir / "cache").empty());
}

// In memory a bundle is bounded as any body kept there: by what its answer announces, else by the setting, so
// that an endless answer cannot grow without end. Too large ends the request, and no retry would help.
TEST_F(DownloadHandlerBundleTest, ABundleKeptInMemoryIsBounded) {
    const std::string bytes = Bundle("from the server");
    ASSERT_TRUE(WriteFileAtomically(dir / "site" / "chunked.bundle", bytes));
    server->SetScript("chunked.bundle", Script{.chunked = true});
    const auto saved = NetworkSettings::maxBodyBytes;
    NetworkSettings::maxBodyBytes = bytes.size() - 1;
    for (const char* path : {"ui_main.bundle", "chunked.bundle"}) {
        SCOPED_TRACE(path);
        auto request = Fetch(path, nullptr, std::nullopt);
        EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError);
        EXPECT_TRUE(Receiver(*request).tooLarge);
        EXPECT_FALSE(Receiver(*request).assetBundle());
    }
    NetworkSettings::maxBodyBytes = bytes.size();
    auto fits = Fetch("chunked.bundle", nullptr, std::nullopt);
    NetworkSettings::maxBodyBytes = saved;
    ASSERT_EQ(fits->result(), WebRequestResult::Success) << fits->error();
    AssetBundle* bundle = Receiver(*fits).assetBundle();
    ASSERT_TRUE(bundle) << Receiver(*fits).bundleError();
    bundle->Unload(true);
}

TEST_F(DownloadHandlerBundleTest, AnEntryThatIsLoadedStaysAsItIs) {
    const Hash128 hash = *Hash128::Parse(kEtag);
    auto first = Fetch("ui_main.bundle", cache, hash);
    AssetBundle* loaded = Receiver(*first).assetBundle();
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(WriteFileAtomically(dir / "site" / "ui_main.bundle", Bundle("changed on the server")));
    auto second = Fetch("ui_main.bundle", cache, hash);
    EXPECT_FALSE(Receiver(*second).assetBundle());
    EXPECT_NE(Receiver(*second).bundleError().find("loaded already"), std::string::npos)
        << Receiver(*second).bundleError();
    second.reset();
    EXPECT_EQ(FilesBelow(dir / "cache").size(), 1u);
    EXPECT_EQ(loaded->LoadAsset<TextAsset>("t")->bytes, "from the server");
}

}  // namespace
