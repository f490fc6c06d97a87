// Preloads: one shared, counted request per path that holds the path's bundle set, so a later asset load of the path
// loads no bundle again; a failed bundle fails the preload with "preload fail"; a disposed preload takes only its own
// entry out of the table.
#include "stashel/load/PreloadRequest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AssetFixture.h"
#include "engine/bundle/TextAsset.h"
#include "stashel/load/BundleRequest.h"
#include "stashel/load/Dependencies.h"
#include "stashel/load/References.h"
#include "stashel/remote/Asset.h"

using namespace stashel;
namespace fs = std::filesystem;
using Result = Request::Result;

namespace {

constexpr const char* kPath = "Assets/Data/main.bytes";

class PreloadRequestTest : public loadtest::AssetFixture {
protected:
    // "main.bundle" holds the asset and depends on "a.bundle" and "b.bundle"; all on the server only.
    void SetUp() override {
        AssetFixture::SetUp();
        auto& build = set.Build("BuildInPack");
        build.Bundle("main.bundle").assets = {kPath};
        build.Bundle("main.bundle").deps = {"a.bundle", "b.bundle"};
        build.Bundle("a.bundle").assets = {"Assets/Data/a.bytes"};
        build.Bundle("b.bundle").assets = {"Assets/Data/b.bytes"};
    }
    size_t BundleGets() { return Gets(FileOf("main.bundle")) + Gets(FileOf("a.bundle")) + Gets(FileOf("b.bundle")); }

    content::ContentSet set;
};

TEST_F(PreloadRequestTest, TwoPreloadsShareOneRequestAndALaterAssetLoadItsBundles) {
    Install(set);
    auto first = Asset::PreloadAsync(kPath);
    auto second = Asset::PreloadAsync(kPath);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->refCount(), 2);
    EXPECT_EQ(References::assetWithReferences[kPath], 2);
    ASSERT_TRUE(Run(*first));
    EXPECT_EQ(first->result, Result::Success) << first->error.value_or("");
    EXPECT_EQ(first->progress, 1.0f);
    EXPECT_EQ(BundleGets(), 3u);

    auto asset = Asset::LoadAsync<engine::TextAsset>(kPath);
    ASSERT_TRUE(Run(*asset));
    EXPECT_EQ(asset->result, Result::Success);
    EXPECT_EQ(BundleGets(), 3u);  // no bundle loaded again
    EXPECT_EQ(Dependencies::Loaded.at(kPath)->refCount(), 2);  // the preload's use and the asset's

    asset->Release();
    first->Release();
    second->Release();
    EXPECT_EQ(References::assetWithReferences[kPath], 0);
    Recycle();
    EXPECT_TRUE(PreloadRequest::Loaded.empty());
    EXPECT_EQ(PreloadRequest::Unused.size(), 1u);
    EXPECT_TRUE(BundleRequest::Loaded.empty());  // the last use of the set gave the bundles back
}

TEST_F(PreloadRequestTest, AMissingDependencyFailsThePreloadWithItsOwnText) {
    Install(set);
    fs::remove(site() / FileOf("b.bundle"));
    Downloader::MaxRetryTimes = 0;
    auto preload = Asset::PreloadAsync(kPath);
    ASSERT_TRUE(Run(*preload));
    EXPECT_EQ(preload->result, Result::Failed);
    EXPECT_EQ(preload->error, "preload fail");
    EXPECT_EQ(BundleRequest::Loaded.at(FileOf("b.bundle"))->result, Result::Failed);
    preload->Release();
}

TEST_F(PreloadRequestTest, AnUnlistedPathGivesNoPreload) {
    Install(set);
    EXPECT_FALSE(Asset::PreloadAsync("Assets/Data/missing.bytes"));
    EXPECT_TRUE(PreloadRequest::Loaded.empty());
}

// A preload taken out of the table while another preload of the path took its place: disposing the first leaves the
// second's entry alone.
TEST_F(PreloadRequestTest, ADisposedPreloadRemovesOnlyItsOwnEntry) {
    Install(set);
    auto old = Asset::PreloadAsync(kPath);
    ASSERT_TRUE(Run(*old));
    old->RecycleAsync();
    auto replacement = Asset::PreloadAsync(kPath);
    ASSERT_NE(replacement, old);
    old->EndRecycle();
    ASSERT_EQ(PreloadRequest::Loaded.count(kPath), 1u);
    EXPECT_EQ(PreloadRequest::Loaded.at(kPath), replacement);
    ASSERT_TRUE(Run(*replacement));
    EXPECT_EQ(replacement->result, Result::Success);
    replacement->Release();
}

}  // namespace
