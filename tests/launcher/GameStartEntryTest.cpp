// The entry: metadata registration in order, the entry module's checks, and what stops the sequence.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/host/RuntimeApi.h"
#include "launcher/BootFixture.h"

namespace boottest {
namespace {

class GameStartEntryTest : public BootFixture {
protected:
    bool PanelDownloadStarted() const {
        return Lines("SaveUpdateAssetBundle=url===") > 0 || Lines("www download url is null") > 0;
    }
    // Runs until the entry ran or the sequence logged its last line.
    void RunToEnd() {
        Run([&] { return Entered() || Lines("QUAV updateVer.OnComplete") > 0; });
        player().StepFrames(3);
    }
};

TEST_F(GameStartEntryTest, AMetadataImageThatIsRefusedIsOnlyLoggedAndTheEntryFollows) {
    content::ContentSet set = PackedSet(1);
    set.Build("BuildInPack").Bundle("reloom/basedlls.bundle").Asset("Assets/Arts/Reloom/BaseDlls/System.dll.bytes").content =
        "not an image";
    Pack(set);
    Boot();
    RunToEntry();
    EXPECT_EQ(Lines("LoadMetadataForAOTAssembly:Assets/Arts/Reloom/BaseDlls/System.dll.bytes. ret:BAD_IMAGE_FORMAT"),
              1u);
    EXPECT_EQ(engine::RuntimeApi::RegisteredMetadata().size(), 2u);
    EXPECT_EQ(EntryCalls(), 1);
    EXPECT_FALSE(boot->entryFailed());
    EXPECT_TRUE(PanelDownloadStarted());  // the information names no panel
}

TEST_F(GameStartEntryTest, EachFailureOfTheEntryIsOneLineAndStopsBeforeThePanel) {
    struct Case {
        const char* name;
        std::function<void(content::ContentSet&)> change;  // of the packed set
        const char* module;
        const char* line;  // the start of the one error line after the time line
        size_t registered;
    };
    auto bundle = [](content::ContentSet& set, const char* name) -> content::BundleSpec& {
        return set.Build("BuildInPack").Bundle(name);
    };
    const std::vector<Case> cases = {
        {"missing metadata",
         [&](content::ContentSet& set) {
             auto& metadata = bundle(set, "reloom/basedlls.bundle");
             metadata.assets.erase(metadata.assets.begin() + 1);
             metadata.contents.erase(metadata.contents.begin() + 1);
         },
         TEST_MODULE_entry, "Vantor======= assetName= Assets/Arts/Reloom/BaseDlls/System.dll.bytes", 1},
        {"no entry module", [&](content::ContentSet& set) {
             bundle(set, "reloom/dlls.bundle").assets = {"Assets/Arts/Reloom/Dlls/Other.bytes"};
             bundle(set, "reloom/dlls.bundle").contents.clear();
         },
         TEST_MODULE_entry, "GameStart: the entry module Assets/Arts/Reloom/Dlls/HotDllDownload.bytes is not loaded", 3},
        {"not a module",
         [&](content::ContentSet& set) {
             bundle(set, "reloom/dlls.bundle").Asset("Assets/Arts/Reloom/Dlls/HotDllDownload.bytes").content =
                 "MZ not a library";
         },
         TEST_MODULE_entry, "GameStart: the code module Assets/Arts/Reloom/Dlls/HotDllDownload.bytes does not load", 3},
        {"no type", nullptr, TEST_MODULE_no_type, "GameStart: the entry module has no HotDllDownload.LoadHotDll", 3},
        {"entry throws", nullptr, TEST_MODULE_throws, "GameStart: HotDllDownload.LoadHotDll failed: the entry gave up", 3},
    };
    for (const auto& c : cases) {
        RestartPlayer();
        log->Clear();
        content::ContentSet set = PackedSet(1, c.module);
        if (c.change) c.change(set);
        Pack(set);
        Boot();
        RunToEnd();
        const auto errors = log->messages(engine::LogType::Error);
        ASSERT_EQ(errors.size(), 2u) << c.name << "\n" << Errors();
        EXPECT_EQ(errors[1].rfind(c.line, 0), 0u) << c.name << ": " << errors[1];
        EXPECT_FALSE(Entered()) << c.name;
        EXPECT_TRUE(boot->entryFailed()) << c.name;  // what the player's front-end ends on
        EXPECT_FALSE(PanelDownloadStarted()) << c.name;
        EXPECT_EQ(engine::RuntimeApi::RegisteredMetadata().size(), c.registered) << c.name;
    }
}

TEST_F(GameStartEntryTest, AModuleWithoutTheEntryMethodIsAnErrorLineAndThePanelDownloadStillStarts) {
    Pack(1, TEST_MODULE_no_method);
    Boot();
    RunToEnd();
    const auto errors = log->messages(engine::LogType::Error);
    // After the time line: the missing entry, then the panel download's own line (the information names none).
    ASSERT_EQ(errors.size(), 3u) << Errors();
    EXPECT_EQ(errors[1], "GameStart: the entry module has no HotDllDownload.LoadHotDll");
    EXPECT_EQ(errors[2], "www download url is null");
    EXPECT_EQ(EntryCalls(), 0);
    EXPECT_TRUE(boot->entryFailed());
    EXPECT_EQ(engine::RuntimeApi::RegisteredMetadata().size(), 3u);
}

TEST_F(GameStartEntryTest, AnEntryBundleWhoseBytesAreNotTheListedOnesRunsNoCode) {
    Pack(1);
    // Same length, other bytes: only the MD5 tells.
    const fs::path file = dir / "packed" / "Bundles" / packed.Bundle("reloom/dlls.bundle").name;
    std::string bytes = engine::ReadFile(file).value();
    bytes[bytes.size() / 2] ^= 0x5a;
    ASSERT_TRUE(engine::WriteFileAtomically(file, bytes));
    Boot();
    RunToEnd();
    EXPECT_FALSE(Entered());
    EXPECT_EQ(Lines("GameStart: the entry module Assets/Arts/Reloom/Dlls/HotDllDownload.bytes is not loaded: the "
                    "bundle reloom/dlls.bundle has the MD5 "),
              1u)
        << Errors();
}

}  // namespace
}  // namespace boottest
