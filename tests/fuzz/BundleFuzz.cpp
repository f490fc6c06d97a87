/*
 * Feeds each fuzzer input to the asset bundle reader and then loads, by name, whatever the bundle
 * lists. One player is built on the first call and serves all later inputs, so each run ends by
 * unloading its bundle and stepping the player once more before the next input.
 */
#include "BundleFuzz.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/bundle/AssetBundle.h"
#include "engine/Debug.h"
#include "engine/Player.h"

namespace fuzz {
namespace {

// Drops every log line: refusals are expected by the million.
class QuietLog final : public engine::ILogHandler {
public:
    void LogFormat(engine::LogType, const engine::Object*, const std::string&) override {}
    void LogException(const std::exception&, const engine::Object*) override {}
};

engine::Player& FuzzPlayer() {
    static std::unique_ptr<engine::Player> player = [] {
        // A writable array, because mkdtemp replaces the X's in place. If it fails it returns
        // null, and the general temporary folder is used instead.
        char folder[] = "/tmp/bundle-fuzz-XXXXXX";
        const std::filesystem::path root = ::mkdtemp(folder) ? folder : std::filesystem::temp_directory_path();
        engine::PlayerOptions options;
        options.persistentDataPath = (root / "data").string();
        options.streamingAssetsPath = (root / "packed").string();
        options.temporaryCachePath = (root / "cache").string();
        // The manual clock and the fixed seed keep time and chance out of a run, which helps a
        // crashing input to fail again on replay.
        options.manualClock = true;
        options.randomSeed = 1;
        auto made = std::make_unique<engine::Player>(options);
        engine::Debug::SetLogHandler(std::make_shared<QuietLog>());
        return made;
    }();
    return *player;
}

}  // namespace

int ReadBundle(const std::uint8_t* data, std::size_t size) {
    engine::Player& player = FuzzPlayer();
    std::string error;
    engine::AssetBundle* bundle =
        engine::AssetBundle::LoadFromMemory(std::string(reinterpret_cast<const char*>(data), size), &error);
    if (!bundle) return 0;
    // The base type, so that the request doesn't narrow the assets to one kind.
    const engine::Type& any = engine::Type::Of<engine::Object>();
    const auto names = bundle->GetAllAssetNames();
    for (const std::string& name : names) {
        bundle->LoadAsset(name, any, &error);
        bundle->LoadAssetWithSubAssets(name, any, &error);
    }
    for (const std::string& scene : bundle->GetAllScenePaths()) bundle->LoadSceneText(scene, &error);
    // A bundle without assets still goes through the asynchronous path, with a name it doesn't
    // have.
    auto later = bundle->LoadAssetWithSubAssetsAsync(names.empty() ? std::string("none") : names.front(), any);
    // The load completes on a later frame, so the player is stepped before the result is read.
    player.Step();
    later->allAssets();
    bundle->Unload(true);
    player.Step();
    return 0;
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::ReadBundle(data, size);
}
