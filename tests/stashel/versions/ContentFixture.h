#pragma once
// A player with the scheduler and the downloader on the scene object "Stashel", a content server on loopback whose
// folder dir/"site"/"cdn" is the download address, and helpers to publish content sets there and to place copies of
// published files in the download folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/Application.h"
#include "engine/io/Files.h"
#include "engine/scene/GameObject.h"
#include "stashel/core/Request.h"
#include "stashel/core/Scheduler.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/download/Downloader.h"
#include "stashel/versions/Assets.h"
#include "support/ContentServer.h"
#include "support/PlayerTest.h"
#include "tools/content/ContentSet.h"

namespace versionstest {

class ContentFixture : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        stashel::Assets::OfflineMode = false;
        stashel::Assets::DownloadDataPath() = engine::Application::persistentDataPath() + "/Bundles";
        std::filesystem::create_directories(site());
        server = std::make_unique<support::ContentServer>(dir / "site");
        stashel::Assets::DownloadURL = server->url("cdn");
        auto* host = engine::GameObject::Create("Stashel");
        host->AddComponent<stashel::Scheduler>();
        host->AddComponent<stashel::Downloader>();
        player().Step();  // the components wake and start
    }
    void TearDown() override {
        stashel::Downloader::CancelAll();
        server.reset();
        PlayerTest::TearDown();
    }

    std::filesystem::path site() { return dir / "site" / "cdn"; }
    content::Published Publish(const content::ContentSet& set) { return set.WriteServer(site()); }
    std::string Address(const std::string& file) { return server->url("cdn/" + file); }
    std::string ServedPath(const std::string& file) { return "/cdn/" + file; }
    std::filesystem::path Local(const std::string& file) { return dir / "data" / "Bundles" / file; }

    // A copy of a published file in the download folder.
    void Place(const std::string& file) {
        std::filesystem::create_directories(Local(file).parent_path());
        std::filesystem::copy_file(site() / file, Local(file), std::filesystem::copy_options::overwrite_existing);
    }
    void WriteLocal(const std::string& file, const std::string& bytes) {
        std::filesystem::create_directories(Local(file).parent_path());
        ASSERT_TRUE(engine::WriteFileAtomically(Local(file), bytes));
    }
    std::string ReadServed(const std::string& file) { return engine::ReadFile(site() / file).value_or(""); }
    std::string ReadLocal(const std::string& file) { return engine::ReadFile(Local(file)).value_or(""); }
    bool LocalExists(const std::string& file) { return std::filesystem::exists(Local(file)); }

    // The "Range" headers of the GETs of a served file, in order.
    std::vector<std::string> GetRanges(const std::string& file) {
        std::vector<std::string> ranges;
        for (const auto& request : server->requests())
            if (request.method == "GET" && request.path == ServedPath(file)) ranges.push_back(request.range);
        return ranges;
    }

    template <class R>
    bool Run(R& request) {
        return player().RunUntil([&] { return request.isDone(); });
    }

    std::unique_ptr<support::ContentServer> server;
};

}  // namespace versionstest
