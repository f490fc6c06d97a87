#pragma once
// A player with the asset system's per-frame components in the first scene's order (scheduler, downloader,
// recycler), a content server on loopback whose folder dir/"site"/"cdn" is the download address, and helpers that
// publish a content set there and in the packed content and make it the current version set.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/AssetBundle.h"
#include "engine/Files.h"
#include "engine/GameObject.h"
#include "stashel/core/Assets.h"
#include "stashel/core/Recycler.h"
#include "stashel/core/Runtime.h"
#include "stashel/core/Scheduler.h"
#include "stashel/core/Utility.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/download/Downloader.h"
#include "support/ContentServer.h"
#include "support/PlayerTest.h"
#include "tools/content/ContentSet.h"

namespace loadtest {

class AssetFixture : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        stashel::Assets::OfflineMode = false;
        stashel::Assets::DownloadDataPath() = engine::Application::persistentDataPath() + "/Bundles";
        stashel::Assets::PlayerDataPath() = (dir / "packed" / "Bundles").string();
        std::filesystem::create_directories(site());
        server = std::make_unique<support::ContentServer>(dir / "site");
        stashel::Assets::DownloadURL = server->url("cdn");
        auto* host = engine::GameObject::Create("Stashel");
        host->AddComponent<stashel::Scheduler>();
        downloader = host->AddComponent<stashel::Downloader>();
        host->AddComponent<stashel::Recycler>();
        player().Step();  // the components wake and start
    }
    void TearDown() override {
        stashel::Downloader::CancelAll();
        server.reset();
        PlayerTest::TearDown();
    }

    std::filesystem::path site() { return dir / "site" / "cdn"; }
    std::filesystem::path packed() { return dir / "packed" / "Bundles"; }
    std::filesystem::path Local(const std::string& file) { return dir / "data" / "Bundles" / file; }

    // Publishes the set on the server and in the packed content, and makes it the current set.
    content::Published Install(const content::ContentSet& set) {
        published = set.WriteServer(site());
        set.WritePacked(dir / "packed");
        stashel::Assets::PlayerAssets =
            stashel::Utility::LoadFromFile<stashel::PlayerAssets>((packed() / "playerassets.json").string());
        stashel::Assets::Versions = ReadServedVersions();
        return published;
    }
    // The served version set with its manifests.
    stashel::Versions ReadServedVersions() {
        auto versions = stashel::Utility::LoadFromFile<stashel::Versions>((site() / "versions.json").string());
        for (const auto& entry : versions.data) {
            std::string error;
            auto manifest = stashel::Utility::TryLoadFromFile<stashel::Manifest>((site() / entry->file).string(), &error);
            EXPECT_TRUE(manifest) << entry->file << ": " << error;
            entry->manifest = manifest ? *manifest : stashel::JsonFormat<stashel::Manifest>::Empty();
        }
        return versions;
    }
    // The file name with hash of a published bundle.
    std::string FileOf(const std::string& bundle) { return published.Bundle(bundle).name; }
    std::string PackFileOf(const std::string& pack) { return published.packs.at(pack).name; }
    // A copy of a published file in the download folder.
    void Place(const std::string& file) {
        std::filesystem::create_directories(Local(file).parent_path());
        std::filesystem::copy_file(site() / file, Local(file), std::filesystem::copy_options::overwrite_existing);
    }
    size_t Gets(const std::string& file) { return server->Count("GET", "/cdn/" + file); }

    template <class R>
    bool Run(R& request) {
        return player().RunUntil([&] { return request.isDone(); }, 20);
    }
    // Frames until the recycler has nothing left to tear down.
    void Recycle() {
        player().RunUntil([] { return stashel::Recycler::Recyclables.empty() && stashel::Recycler::Progressing.empty(); },
                          20);
        player().Step();
    }

    std::unique_ptr<support::ContentServer> server;
    stashel::Downloader* downloader = nullptr;
    content::Published published;
};

}  // namespace loadtest
