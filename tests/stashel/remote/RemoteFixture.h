#pragma once
// A player with the asset system's per-frame components (scheduler, downloader, recycler), the remote-file cache
// made active by Init, and two content servers on loopback over one folder, dir/"site": an HTTPS one with a test
// authority's certificate, which the player trusts, and a plain HTTP one. Helpers serve files, put files into the
// cache and run loads, saves and recycling to their end.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/io/Files.h"
#include "engine/scene/GameObject.h"
#include "engine/net/NetworkSettings.h"
#include "stashel/core/Recycler.h"
#include "stashel/core/Scheduler.h"
#include "stashel/download/Downloader.h"
#include "stashel/remote/SandboxStorage.h"
#include "stashel/versions/Assets.h"
#include "support/Archives.h"
#include "support/ContentServer.h"
#include "support/PlayerTest.h"
#include "tools/certificates/LoopbackAuthority.h"

namespace remotetest {

namespace fs = std::filesystem;

// A PNG whose header states `width` x `height` over the data of one pixel: its size is read, its pixels never are.
inline std::string ForgedPng(int width, int height) {
    std::string forged = support::SolidPng(1, 1, 1, 2, 3);
    for (int i = 0; i < 4; ++i) {
        forged[16 + i] = static_cast<char>(static_cast<uint32_t>(width) >> (24 - 8 * i) & 0xff);
        forged[20 + i] = static_cast<char>(static_cast<uint32_t>(height) >> (24 - 8 * i) & 0xff);
    }
    return forged;
}

// The archive with every `from` renamed to `to` in its bytes (libzip writes no name twice; names of equal length).
inline std::string Renamed(std::string zip, const std::string& from, const std::string& to) {
    for (size_t at = zip.find(from); at != std::string::npos; at = zip.find(from, at)) zip.replace(at, from.size(), to);
    return zip;
}

class RemoteFixture : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        stallBefore_ = engine::NetworkSettings::stallTimeoutSeconds;
        engine::NetworkSettings::stallTimeoutSeconds = 2;
        bodyBoundBefore_ = engine::NetworkSettings::maxBodyBytes;
        authority = std::make_unique<certificates::LoopbackAuthority>(dir / "certs", "TestCA");
        engine::NetworkSettings::caFile = authority->certificateFile().string();
        fs::create_directories(dir / "site");
        https = std::make_unique<support::ContentServer>(dir / "site", authority->Issue("content"));
        http = std::make_unique<support::ContentServer>(dir / "site");
        auto* stashel = engine::GameObject::Create("Stashel");
        stashel->AddComponent<stashel::Scheduler>();
        stashel->AddComponent<stashel::Downloader>();
        stashel->AddComponent<stashel::Recycler>();
        player().Step();  // the components wake and start
        stashel::Assets::Versions.versionCode = "1.79.0";
        stashel::SandboxStorage::Init();
    }
    void TearDown() override {
        stashel::Downloader::CancelAll();
        https.reset();
        http.reset();
        engine::NetworkSettings::caFile.clear();
        engine::NetworkSettings::stallTimeoutSeconds = stallBefore_;
        engine::NetworkSettings::maxBodyBytes = bodyBoundBefore_;
        PlayerTest::TearDown();
    }

    void Serve(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(engine::WriteFileAtomically(dir / "site" / name, bytes));
    }
    // A file outside the served folder, by its absolute path.
    std::string Local(const std::string& name, const std::string& bytes) {
        const fs::path path = dir / "local" / name;
        EXPECT_TRUE(engine::WriteFileAtomically(path, bytes));
        return path.string();
    }
    fs::path CacheFolder() const { return dir / "data" / "RemoteCache"; }
    std::string CacheFile(const std::string& address) const {
        return stashel::SandboxStorage::GetCacheFilePath(address);
    }
    std::optional<std::string> Cached(const std::string& address) const { return engine::ReadFile(CacheFile(address)); }
    void PutCached(const std::string& address, const std::string& bytes) {
        ASSERT_TRUE(engine::WriteFileAtomically(CacheFile(address), bytes));
    }
    size_t CachedFiles() const {
        std::error_code ec;
        return static_cast<size_t>(std::distance(fs::directory_iterator(CacheFolder(), ec), fs::directory_iterator()));
    }

    template <class R>
    bool Run(R& request) {
        return player().RunUntil([&] { return request.isDone(); });
    }
    // Lets queued saves and released loads run out: no queue has work, the recycler has nothing left.
    void Settle() {
        ASSERT_TRUE(player().RunUntil([] {
            return !stashel::Scheduler::Working() && stashel::Recycler::Recyclables.empty() &&
                   stashel::Recycler::Progressing.empty();
        }));
        player().Step();
    }

    std::unique_ptr<certificates::LoopbackAuthority> authority;
    std::unique_ptr<support::ContentServer> https;
    std::unique_ptr<support::ContentServer> http;

private:
    double stallBefore_ = 0;
    uint64_t bodyBoundBefore_ = 0;
};

}  // namespace remotetest
