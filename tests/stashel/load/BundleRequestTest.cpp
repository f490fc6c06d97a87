#include "stashel/load/BundleRequest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "AssetFixture.h"
#include "engine/scene/GameObject.h"
#include "engine/bundle/TextAsset.h"
#include "engine/Time.h"
#include "stashel/core/Scheduler.h"
#include "stashel/load/AssetPackRequest.h"
#include "stashel/load/BundleRequestHandler.h"
#include "stashel/remote/Asset.h"

using namespace stashel;
namespace fs = std::filesystem;

namespace {

class BundleRequestTest : public loadtest::AssetFixture {
protected:
    // One build: "ui.bundle" (build-in, its leading block 40 bytes long), "pack_a.bundle" and "pack_b.bundle" in
    // the packed pack "p", "web.bundle" on the server only.
    content::ContentSet MakeSet(bool encryption) {
        content::ContentSet set;
        set.encryption = encryption;
        auto& base = set.Build("BuildInPack");
        auto& ui = base.Bundle("ui.bundle");
        ui.assets = {"Assets/UI/Main.prefab"};
        ui.buildIn = true;
        if (encryption) ui.offset = 40;
        base.Bundle("pack_a.bundle").assets = {"Assets/Pack/a.bytes"};
        base.Bundle("pack_b.bundle").assets = {"Assets/Pack/b.bytes"};
        base.Bundle("web.bundle").assets = {"Assets/Web/w.bytes"};
        auto& pack = base.Pack("p");
        pack.bundles = {"pack_a.bundle", "pack_b.bundle"};
        return set;
    }
    const ManifestBundle& Entry(const std::string& name) {
        for (const auto& bundle : Assets::Versions.data[0]->manifest->bundles)
            if (bundle.name == name) return bundle;
        throw std::runtime_error("no bundle " + name);
    }
    std::string Text(BundleRequest& request, const std::string& asset) {
        auto* text = request.assetBundle() ? request.assetBundle()->LoadAsset<engine::TextAsset>(asset) : nullptr;
        return text ? text->bytes : "";
    }
};

// Which strategy a bundle load takes, where it reads from and at which byte, by the first rule that holds.
TEST_F(BundleRequestTest, TheStrategyFollowsWhereTheBundleIs) {
    struct Case {
        const char* name;
        bool encryption, offline, resumable;
        std::string bundle;
        std::vector<std::string> placed;  // published files copied into the download folder first
        enum Kind { File, Pack, Web } kind;
        std::string folder;  // "packed" or "data"
        std::uint64_t offset;
    };
    for (int round = 0; round < 2; ++round) {
        const bool encryption = round == 1;
        Install(MakeSet(encryption));
        const std::string ui = FileOf("ui.bundle"), web = FileOf("web.bundle"), pa = FileOf("pack_a.bundle"),
                          pb = FileOf("pack_b.bundle"), pack = PackFileOf("p");
        const std::uint64_t lead = encryption ? 33 : 0;
        // pack_b's file follows pack_a's in the pack.
        const std::uint64_t packB = lead + published.Bundle("pack_a.bundle").size;
        const Case cases[] = {
            {"build-in, even with a downloaded copy", encryption, false, true, "ui.bundle", {ui}, Case::File, "packed",
             encryption ? 40u : 0u},
            {"a downloaded pack, even with the bundle's own file", encryption, false, true, "pack_b.bundle",
             {pack, pb}, Case::Pack, "data", packB},
            {"a downloaded pack with downloads not resumable", encryption, false, false, "pack_a.bundle", {pack},
             Case::Pack, "data", lead},
            {"a downloaded bundle", encryption, false, true, "web.bundle", {web}, Case::File, "data", lead},
            {"neither: downloaded first", encryption, false, true, "web.bundle", {}, Case::Web, "data", lead},
            {"a bundle of a pack that is not downloaded", encryption, false, true, "pack_a.bundle", {}, Case::Web,
             "data", lead},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (encryption ? " (encryption)" : ""));
            fs::remove_all(dir / "data" / "Bundles");
            DownloadContent::Contents().clear();
            AssetPackRequest::Loaded.clear();  // pack requests stay for the process otherwise
            for (const auto& file : c.placed) Place(file);
            server->ClearLog();
            Downloader::Resumable = c.resumable;
            auto request = BundleRequest::Load(Entry(c.bundle));
            switch (c.kind) {
                case Case::File: {
                    auto* file = dynamic_cast<BundleRequestHandlerFile*>(request->handler.get());
                    ASSERT_TRUE(file);
                    const fs::path folder = c.folder == "packed" ? packed() : dir / "data" / "Bundles";
                    EXPECT_EQ(fs::path(file->path), folder / request->path);
                    break;
                }
                case Case::Pack: ASSERT_TRUE(dynamic_cast<BundleRequestHandlerAssetPack*>(request->handler.get())); break;
                case Case::Web: ASSERT_TRUE(dynamic_cast<BundleRequestHandlerWebFile*>(request->handler.get())); break;
            }
            ASSERT_TRUE(Run(*request));
            ASSERT_EQ(request->result, Request::Result::Success) << request->error.value_or("");
            ASSERT_TRUE(request->assetBundle());
            EXPECT_EQ(request->assetBundle()->offset(), c.offset);
            if (c.kind == Case::Pack) {
                EXPECT_EQ(request->assetBundle()->path(), Local(pack));
                EXPECT_TRUE(fs::exists(Local(pack)));
                EXPECT_EQ(Gets(pack), 0u);  // taken as it is, never fetched again
            }
            EXPECT_EQ(BundleRequest::AssetBundles.at(c.bundle).get(), request->assetBundle());
            request->Release();
            Recycle();
            EXPECT_FALSE(BundleRequest::AssetBundles.count(c.bundle));
            Downloader::Resumable = true;
        }
    }
}

TEST_F(BundleRequestTest, OfflineEveryBundleIsReadFromTheBuildInFolder) {
    Install(MakeSet(false));
    Place(FileOf("web.bundle"));
    Assets::OfflineMode = true;
    auto request = BundleRequest::Load(Entry("web.bundle"));
    auto* file = dynamic_cast<BundleRequestHandlerFile*>(request->handler.get());
    ASSERT_TRUE(file);
    EXPECT_EQ(fs::path(file->path), packed() / FileOf("web.bundle"));
    ASSERT_TRUE(Run(*request));
    EXPECT_EQ(request->result, Request::Result::Failed);
    EXPECT_EQ(request->error, "assetBundle == null, " + FileOf("web.bundle"));
    EXPECT_EQ(Gets(FileOf("web.bundle")), 0u);
    EXPECT_TRUE(fs::exists(Local(FileOf("web.bundle"))));  // the download folder's copy is not touched
}

// A transfer that keeps failing is tried 1 + MaxRetryTimes times; one that succeeds at the last try loads.
TEST_F(BundleRequestTest, FailedTransfersAreRetriedUpToMaxRetryTimes) {
    Install(MakeSet(false));
    const std::string web = FileOf("web.bundle");
    for (int retries : {0, 1, 2}) {
        for (bool succeedsLast : {false, true}) {
            SCOPED_TRACE(std::to_string(retries) + (succeedsLast ? " succeeds at the last try" : " always fails"));
            server->ClearLog();
            server->SetScript("cdn/" + web, support::Script{.headStatus = 404});
            Downloader::MaxRetryTimes = static_cast<uint8_t>(retries);
            auto request = BundleRequest::Load(Entry("web.bundle"));
            const size_t attempts = static_cast<size_t>(retries) + 1;
            ASSERT_TRUE(player().RunUntil(
                [&] {
                    if (succeedsLast && server->Count("HEAD", "/cdn/" + web) == attempts - 1) server->ClearScripts();
                    return request->isDone();
                },
                20));
            EXPECT_EQ(server->Count("HEAD", "/cdn/" + web), attempts);
            if (succeedsLast) {
                EXPECT_EQ(request->result, Request::Result::Success) << request->error.value_or("");
                EXPECT_EQ(Text(*request, "w"), "text asset Assets/Web/w.bytes");
            } else {
                EXPECT_EQ(request->result, Request::Result::Failed);
                EXPECT_FALSE(request->error.value_or("").empty());
                EXPECT_FALSE(request->assetBundle());
            }
            request->Release();
            Recycle();
            server->ClearScripts();
            fs::remove_all(dir / "data" / "Bundles");
        }
    }
}

TEST_F(BundleRequestTest, APackThatKeepsFailingFailsItsBundlesAfterItsRetries) {
    Install(MakeSet(false));
    const std::string pack = PackFileOf("p");
    // The pack strategy is chosen for a downloaded pack; the copy is then found damaged by its hash.
    Assets::FastVerifyMode = true;
    Place(pack);
    std::string bytes = engine::ReadFile(Local(pack)).value();
    bytes[0] ^= 1;
    ASSERT_TRUE(engine::WriteFileAtomically(Local(pack), bytes));
    auto request = BundleRequest::Load(Entry("pack_a.bundle"));
    ASSERT_TRUE(dynamic_cast<BundleRequestHandlerAssetPack*>(request->handler.get()));
    // The pack counts as downloaded (by its size), so it is read as it is: the damaged bundle does not open, and
    // the pack file stays.
    ASSERT_TRUE(Run(*request));
    EXPECT_EQ(request->result, Request::Result::Failed);
    EXPECT_EQ(request->error, "assetBundle == null, " + FileOf("pack_a.bundle"));
    EXPECT_TRUE(fs::exists(Local(pack)));
    request->Release();
    Recycle();

    // A pack that is not downloaded and cannot be fetched.
    AssetPackRequest::Loaded.clear();
    fs::remove(Local(pack));
    server->SetScript("cdn/" + pack, support::Script{.headStatus = 500});
    auto packRequest = AssetPackRequest::Load(Entry("pack_a.bundle").manifest->packs[0]);
    ASSERT_TRUE(Run(*packRequest));
    EXPECT_EQ(packRequest->result, Request::Result::Failed);
    EXPECT_EQ(server->Count("HEAD", "/cdn/" + pack), 1u + Downloader::MaxRetryTimes);
}

// A synchronous asset load from a downloaded pack: the pack strategy's wait reads the bundle before it returns.
TEST_F(BundleRequestTest, ASynchronousLoadFromADownloadedPackCompletesWithTheAsset) {
    Install(MakeSet(true));
    Place(PackFileOf("p"));
    const int frame = engine::Time::frameCount();
    auto request = Asset::Load<engine::TextAsset>("Assets/Pack/b.bytes");
    ASSERT_TRUE(request);
    EXPECT_EQ(engine::Time::frameCount(), frame);
    ASSERT_TRUE(request->isDone());
    ASSERT_EQ(request->result, Request::Result::Success) << request->error.value_or("");
    EXPECT_EQ(static_cast<engine::TextAsset*>(request->asset.get())->bytes, "text asset Assets/Pack/b.bytes");
    EXPECT_TRUE(server->requests().empty());
}

// A downloaded copy of the right size that does not open is deleted, so the next load fetches it again.
TEST_F(BundleRequestTest, ADownloadedBundleThatDoesNotOpenIsFetchedAgainByTheNextLoad) {
    Install(MakeSet(false));
    const std::string web = FileOf("web.bundle");
    Place(web);
    std::string bytes = engine::ReadFile(Local(web)).value();
    bytes.replace(0, 4, "JUNK");
    ASSERT_TRUE(engine::WriteFileAtomically(Local(web), bytes));
    auto broken = BundleRequest::Load(Entry("web.bundle"));
    ASSERT_TRUE(Run(*broken));
    EXPECT_EQ(broken->result, Request::Result::Failed);
    EXPECT_EQ(broken->error, "assetBundle == null, " + web);
    EXPECT_FALSE(fs::exists(Local(web)));
    broken->Release();
    Recycle();

    auto again = BundleRequest::Load(Entry("web.bundle"));
    ASSERT_TRUE(dynamic_cast<BundleRequestHandlerWebFile*>(again->handler.get()));
    ASSERT_TRUE(Run(*again));
    EXPECT_EQ(again->result, Request::Result::Success) << again->error.value_or("");
    EXPECT_EQ(Gets(web), 1u);
    EXPECT_EQ(Text(*again, "w"), "text asset Assets/Web/w.bytes");
}

// A second copy of a bundle name (another hash) replaces the first one's registration; disposing the first leaves
// the second alone, and the objects loaded from the first stay.
TEST_F(BundleRequestTest, ANewerCopyOfABundleNameReplacesTheOlderOne) {
    auto set = MakeSet(false);
    Install(set);
    Versions first = Assets::Versions;
    auto older = BundleRequest::Load(Entry("web.bundle"));
    ASSERT_TRUE(Run(*older));
    auto* oldText = older->assetBundle()->LoadAsset<engine::TextAsset>("w");
    ASSERT_TRUE(oldText);
    engine::Ref<engine::TextAsset> kept = oldText;

    set.timestamp = 2;
    ++set.Build("BuildInPack").Bundle("web.bundle").revision;
    Install(set);
    ASSERT_NE(FileOf("web.bundle"), older->path);
    first = {};  // the old manifest lives on in the older request
    auto newer = BundleRequest::Load(Entry("web.bundle"));
    ASSERT_TRUE(Run(*newer));
    ASSERT_EQ(newer->result, Request::Result::Success);
    EXPECT_FALSE(older->assetBundle());  // unloaded, keeping its objects
    EXPECT_TRUE(kept);
    EXPECT_EQ(BundleRequest::AssetBundles.at("web.bundle").get(), newer->assetBundle());
    EXPECT_EQ(older->info->name, "web.bundle");  // still readable

    older->Release();
    Recycle();
    EXPECT_EQ(BundleRequest::AssetBundles.at("web.bundle").get(), newer->assetBundle());
    EXPECT_TRUE(newer->assetBundle());
    newer->Release();
    Recycle();
    EXPECT_FALSE(BundleRequest::AssetBundles.count("web.bundle"));
}

// The current set's copy of a bundle stays when an older set's copy, asked for first, finishes after it: the older
// copy loads beside it for the older set's loads, and each copy's disposal unloads only its own.
TEST_F(BundleRequestTest, AnOlderSetsCopyThatFinishesLaterLeavesTheCurrentCopyAlone) {
    auto set = MakeSet(false);
    set.Build("BuildInPack").Bundle("web.bundle").assets.push_back("Assets/Web/v.bytes");
    Install(set);
    auto old = Asset::LoadAsync<engine::TextAsset>("Assets/Web/w.bytes");
    player().Step();  // its bundle load starts the download of the old set's copy
    std::shared_ptr<BundleRequest> older = BundleRequest::Loaded.at(FileOf("web.bundle"));
    ASSERT_TRUE(dynamic_cast<BundleRequestHandlerWebFile*>(older->handler.get()));
    ASSERT_FALSE(older->isDone());

    set.timestamp = 2;
    set.Build("BuildInPack").Bundle("web.bundle").Asset("Assets/Web/v.bytes").content = "version two";
    Install(set);
    Place(FileOf("web.bundle"));  // the current set's copy is downloaded already
    auto current = Asset::Load<engine::TextAsset>("Assets/Web/v.bytes");
    ASSERT_EQ(current->result, Request::Result::Success) << current->error.value_or("");
    std::shared_ptr<BundleRequest> newer = BundleRequest::Loaded.at(FileOf("web.bundle"));
    ASSERT_NE(newer, older);

    ASSERT_TRUE(Run(*old));  // the old copy arrives now
    ASSERT_EQ(old->result, Request::Result::Success) << old->error.value_or("");
    EXPECT_EQ(static_cast<engine::TextAsset*>(old->asset.get())->bytes, "text asset Assets/Web/w.bytes");
    ASSERT_TRUE(newer->assetBundle());
    EXPECT_TRUE(older->assetBundle());
    EXPECT_EQ(BundleRequest::AssetBundles.at("web.bundle").get(), newer->assetBundle());
    auto again = Asset::Load<engine::Object>("Assets/Web/v.bytes");  // a new load from the current copy
    ASSERT_EQ(again->result, Request::Result::Success) << again->error.value_or("");
    EXPECT_EQ(static_cast<engine::TextAsset*>(again->asset.get())->bytes, "version two");

    old->Release();
    Recycle();
    EXPECT_FALSE(older->assetBundle());
    EXPECT_EQ(BundleRequest::AssetBundles.at("web.bundle").get(), newer->assetBundle());
    EXPECT_EQ(engine::AssetBundle::GetAllLoadedAssetBundles(), std::vector<engine::AssetBundle*>{newer->assetBundle()});
    current->Release();
    again->Release();
    Recycle();
    EXPECT_FALSE(BundleRequest::AssetBundles.count("web.bundle"));
    EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
}

// A bundle load that the recycler has taken out of the table but not yet torn down (its second walk stopped at the
// frame's slice) is replaced by a new load of the same bundle: the old copy's objects go with it, as its tear-down
// would have destroyed them.
TEST_F(BundleRequestTest, ANewLoadOfABundleBeingTornDownFreesTheOldCopysObjects) {
    Install(MakeSet(false));
    Place(FileOf("web.bundle"));
    auto ui = Asset::Load<engine::GameObject>("Assets/UI/Main.prefab");
    auto text = Asset::Load<engine::TextAsset>("Assets/Web/w.bytes");
    ASSERT_EQ(ui->result, Request::Result::Success) << ui->error.value_or("");
    ASSERT_EQ(text->result, Request::Result::Success) << text->error.value_or("");
    engine::Ref<engine::Object> first = text->asset;
    std::shared_ptr<BundleRequest> web = BundleRequest::Loaded.at(FileOf("web.bundle"));
    player().Step();  // the queues deliver the completions

    // One tear-down ends per frame: the UI asset, the web asset, the UI bundle; the web bundle is then out of the
    // table and still loaded.
    const float slice = Scheduler::MaxUpdateTimeSlice;
    Scheduler::MaxUpdateTimeSlice = -1;
    ui->Release();
    text->Release();
    ui.reset();
    text.reset();
    ASSERT_TRUE(player().RunUntil([&] { return !BundleRequest::Loaded.count(web->path); }, 10));
    ASSERT_TRUE(web->assetBundle());
    ASSERT_TRUE(first);

    auto again = Asset::Load<engine::TextAsset>("Assets/Web/w.bytes");
    ASSERT_EQ(again->result, Request::Result::Success) << again->error.value_or("");
    ASSERT_TRUE(again->asset);
    EXPECT_NE(again->asset.get(), first.get());
    EXPECT_FALSE(first);  // freed with the old copy
    Scheduler::MaxUpdateTimeSlice = slice;
    Recycle();
    EXPECT_FALSE(first);
    EXPECT_TRUE(again->asset);
    EXPECT_EQ(BundleRequest::AssetBundles.at("web.bundle").get(), BundleRequest::Loaded.at(FileOf("web.bundle"))->assetBundle());
}

// A bundle file that the engine refuses fails the load with its usual text; the log line says why.
TEST_F(BundleRequestTest, ARefusedBundleFileIsLoggedWithTheReadersReason) {
    Install(MakeSet(false));
    const std::string ui = FileOf("ui.bundle"), web = FileOf("web.bundle");
    struct Case {
        const char* name;
        std::string bundle, file;
        std::function<void()> damage;
        std::string reason;  // what the log line adds after "assetBundle == null, <file>: "
    };
    const Case cases[] = {
        {"a missing build-in file", "ui.bundle", ui, [&] { fs::remove(packed() / ui); },
         "cannot open " + (packed() / ui).string() + ": No such file or directory"},
        {"a damaged download", "web.bundle", web,
         [&] {
             Place(web);
             std::string bytes = engine::ReadFile(Local(web)).value();
             bytes.replace(0, 4, "JUNK");
             ASSERT_TRUE(engine::WriteFileAtomically(Local(web), bytes));
         },
         Local(web).string() + " at byte 0: no bundle header here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        log->Clear();
        auto request = BundleRequest::Load(Entry(c.bundle));
        ASSERT_TRUE(Run(*request));
        EXPECT_EQ(request->result, Request::Result::Failed);
        EXPECT_EQ(request->error, "assetBundle == null, " + c.file);
        EXPECT_TRUE(log->Contains("assetBundle == null, " + c.file + ": " + c.reason));
        request->Release();
        Recycle();
    }
}

}  // namespace
