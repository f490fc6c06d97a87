#pragma once
// The content fixture of the version tests (scheduler and downloader on "Stashel", a content server on loopback whose
// folder dir/"site"/"cdn" is the download address) with the recycler after them, as the first scene orders them,
// and helpers that publish a content set on the server and in the packed content and make it the current set.
// Main thread only (the test's).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/scene/GameObject.h"
#include "stashel/core/Recycler.h"
#include "stashel/core/Utility.h"
#include "stashel/versions/Assets.h"
#include "tools/content/ContentSet.h"
#include "../versions/ContentFixture.h"

namespace loadtest {

class AssetFixture : public versionstest::ContentFixture {
protected:
    void SetUp() override {
        ContentFixture::SetUp();
        stashel::Assets::PlayerDataPath() = packed().string();
        engine::GameObject::Find("Stashel")->AddComponent<stashel::Recycler>();
        player().Step();
    }

    std::filesystem::path packed() { return dir / "packed" / "Bundles"; }

    // Publishes the set on the server and in the packed content, and makes it the current set.
    content::Published Install(const content::ContentSet& set) {
        published = Publish(set);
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
    // The file name with hash of a published bundle or pack.
    std::string FileOf(const std::string& bundle) { return published.Bundle(bundle).name; }
    std::string PackFileOf(const std::string& pack) { return published.packs.at(pack).name; }
    size_t Gets(const std::string& file) { return server->Count("GET", ServedPath(file)); }

    // Frames until the recycler has nothing left to tear down.
    void Recycle() {
        player().RunUntil(
            [] { return stashel::Recycler::Recyclables.empty() && stashel::Recycler::Progressing.empty(); }, 20);
        player().Step();
    }

    content::Published published;
};

}  // namespace loadtest
