#pragma once
// A player with the scheduler (every player starts with the remote-file cache's state fresh), and helpers to put
// files of a given length and age into the cache folder and to run a save to its completion.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/scene/GameObject.h"
#include "stashel/core/Scheduler.h"
#include "stashel/remote/SandboxStorage.h"
#include "stashel/remote/SaveCacheRequest.h"
#include "stashel/versions/Assets.h"
#include "support/PlayerTest.h"

namespace cachetest {

namespace fs = std::filesystem;
using stashel::SandboxStorage;
using stashel::SaveCacheRequest;
using Result = stashel::Request::Result;

class CacheFixture : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        stashel::Assets::Versions = {};
        stashel::Assets::Versions.versionCode = "1.79.0";
        engine::GameObject::Create("Scheduler")->AddComponent<stashel::Scheduler>();
    }

    fs::path Cache() const { return dir / "data" / "RemoteCache"; }

    // A file of `length` bytes, last written `age` hours ago.
    fs::path Put(const fs::path& path, std::size_t length, int age = 1, char fill = 'o') {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(length, fill);
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(age));
        return path;
    }

    // Sends a save and steps frames until its completion callbacks, the cache's among them, have run.
    std::shared_ptr<SaveCacheRequest> Save(const std::string& path, std::string bytes, std::uint64_t size = 0) {
        if (size == 0) size = bytes.size();
        auto request = SandboxStorage::DownLoadFinish(size, path, std::move(bytes));
        bool completed = false;
        request->AddCompleted([&](stashel::Request&) { completed = true; });
        EXPECT_TRUE(player().StepUntil([&] { return completed; }, 10));
        return request;
    }

    // The total follows what the folder holds.
    void ExpectTotalIsTheFolder() {
        EXPECT_EQ(SandboxStorage::CurSize(), SandboxStorage::GetDirectorySize(Cache().string()));
    }

    std::size_t FilesIn(const fs::path& folder) const {
        std::error_code ec;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator()));
    }
};

}  // namespace cachetest
