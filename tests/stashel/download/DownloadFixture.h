#pragma once
// A player with a Downloader component, a content server on loopback serving dir/"site", and helpers to make
// contents of files with their real size and MD5 under the facade's download folder.
// Main thread only (the test's own); the server answers on its threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/io/Files.h"
#include "engine/scene/GameObject.h"
#include "engine/net/NetworkSettings.h"
#include "stashel/core/Utility.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/download/DownloadContentRequestBatch.h"
#include "stashel/download/Downloader.h"
#include "stashel/versions/Assets.h"
#include "support/ContentServer.h"
#include "support/PlayerTest.h"

namespace downloadtest {

inline std::string Bytes(size_t n, char seed = 'a') {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + (i * 7 + i / 13) % 26);
    return s;
}

inline std::string Md5(const std::string& bytes) { return stashel::Utility::ComputeHash(stashel::Utility::Bytes(bytes)); }

class DownloadFixture : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        engine::NetworkSettings::stallTimeoutSeconds = 10;  // a loaded machine may pause a server for seconds
        // The facade keeps its folder for the process; each test has a folder of its own.
        stashel::Assets::DownloadDataPath() = engine::Application::persistentDataPath() + "/Bundles";
        std::filesystem::create_directories(dir / "site");
        server = std::make_unique<support::ContentServer>(dir / "site");
        auto* host = engine::GameObject::Create("Stashel");
        downloader = host->AddComponent<stashel::Downloader>();
        ConfigureDownloader(*downloader);
        player().Step();  // the component wakes and starts
    }
    void TearDown() override {
        stashel::Downloader::CancelAll();
        server.reset();
        PlayerTest::TearDown();
        stashel::DownloadContent::Contents().clear();
        stashel::Downloader::MaxRequests = 5;
        stashel::Downloader::Resumable = true;
        stashel::Downloader::Paused = false;
        stashel::Downloader::CreateHandler = nullptr;
    }
    virtual void ConfigureDownloader(stashel::Downloader&) {}

    void Serve(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(engine::WriteFileAtomically(dir / "site" / name, bytes));
    }
    // The Range header of each request for `name` with `method`, in order ("" for none).
    std::vector<std::string> GetRanges(const std::string& name, const std::string& method = "GET") {
        std::vector<std::string> ranges;
        for (auto& r : server->requests())
            if (r.method == method && r.path.substr(1) == name) ranges.push_back(r.range);
        return ranges;
    }
    std::string LocalPath(const std::string& name) { return stashel::Assets::GetDownloadDataPath(name).value(); }
    void WriteLocal(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(engine::WriteFileAtomically(LocalPath(name), bytes));
    }
    std::optional<std::string> ReadLocal(const std::string& name) { return engine::ReadFile(LocalPath(name)); }

    // The content of `name` at `url`, expected to be `expected` (its size, and its MD5 unless `withHash` is off).
    std::shared_ptr<stashel::DownloadContent> Content(const std::string& url, const std::string& name,
                                                      const std::string& expected, bool withHash = true) {
        return stashel::DownloadContent::Get(url, LocalPath(name), withHash ? Md5(expected) : "", expected.size(),
                                             false);
    }
    std::shared_ptr<stashel::DownloadContent> Content(const std::string& name, const std::string& expected,
                                                      bool withHash = true) {
        return Content(server->url(name), name, expected, withHash);
    }

    bool Run(stashel::DownloadRequest& request) {
        return player().RunUntil([&] { return request.isDone(); });
    }

    std::unique_ptr<support::ContentServer> server;
    stashel::Downloader* downloader = nullptr;
};

}  // namespace downloadtest
