// The downloadable update panel: its file name, the download after the entry, and its use at the next start.
#include <gtest/gtest.h>

#include "engine/bundle/BundleWriter.h"
#include "engine/PlayerPrefs.h"
#include "launcher/BootFixture.h"

namespace boottest {
namespace {

using tazu::GameStart;

TEST(GameStartPanelNameTest, OnlyOnePlainSegmentOfAWebAddressNamesThePanel) {
    const struct {
        const char* url;
        const char* name;  // null: refused
    } cases[] = {
        {"https://cdn.example/panels/panel_v2.bundle", "panel_v2.bundle"},
        {"http://cdn.example/panel.bundle?v=3#top", "panel.bundle"},
        {"HTTPS://cdn.example/a/b/Panel.Bundle", "Panel.Bundle"},
        {"https://cdn.example/panels/my%20panel.bundle", "my panel.bundle"},
        {"https://cdn.example/x/%2e%2e", nullptr},
        {"https://cdn.example/x/..", nullptr},
        {"https://cdn.example/x/.", nullptr},
        {"https://cdn.example/x/a%2Fb.bundle", nullptr},
        {"https://cdn.example/x/a%5Cb.bundle", nullptr},
        {"https://cdn.example/x/a\\b.bundle", nullptr},
        {"https://cdn.example/x/a%00b.bundle", nullptr},
        {"https://cdn.example/x/a%zzb.bundle", nullptr},
        {"https://cdn.example/x/a%4", nullptr},
        {"https://cdn.example/panels/", nullptr},
        {"https://cdn.example", nullptr},
        {"https:///panel.bundle", nullptr},
        {"ftp://cdn.example/panel.bundle", nullptr},
        {"file:///etc/passwd", nullptr},
        {"/data/panel.bundle", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto name = GameStart::PanelFileName(c.url, &error);
        if (c.name) {
            EXPECT_EQ(name.value_or("<refused: " + error + ">"), c.name) << c.url;
        } else {
            EXPECT_FALSE(name) << c.url << " gave " << *name;
            EXPECT_FALSE(error.empty()) << c.url;
        }
    }
}

class GameStartPanelTest : public BootFixture {
protected:
    void SetUp() override {
        BootFixture::SetUp();
        engine::Json panel = engine::Json::parse(engine::ReadFile(dir / "packed" / "Resources" / "AppHotUpdatePanel.json").value());
        panel["children"][0]["children"][0]["components"][1]["fields"]["text"] = "SAVED";
        good = content::DemoPanelBundle(panel.dump());
        engine::Json broken = panel;
        broken["children"][0]["children"].erase(4);  // no "UIContainer/Progress"
        noProgress = content::DemoPanelBundle(broken.dump());
    }
    std::string PanelFolder() const { return (dir / "data" / "TAZU" / "UpdatePanel").string(); }
    void ServePanel(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(engine::WriteFileAtomically(dir / "site" / "panels" / name, bytes));
    }
    void SavePanel(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(engine::WriteFileAtomically(fs::path(PanelFolder()) / name, bytes));
        engine::PlayerPrefs::SetString("hotUpdatePanelName", name);
        engine::PlayerPrefs::Save();
    }
    std::string ShownLogo() const {
        return boot->updateUI->gameObject()->FindChild("UIContainer/Logo")->GetComponent<engine::Text>()->text;
    }
    bool Saved() const { return engine::PlayerPrefs::HasKey("hotUpdatePanelName"); }
    size_t PanelGets(const std::string& name) const { return server->Count("GET", "/panels/" + name); }

    std::string good, noProgress;
};

TEST_F(GameStartPanelTest, TheFirstStartDownloadsThePanelAndTheNextUsesIt) {
    ServePanel("panel_v2.bundle", good);
    Inform(0, server->url("panels/panel_v2.bundle?v=1"));
    Boot();
    RunToEntry();
    EXPECT_TRUE(log->Contains("panelName is null"));
    EXPECT_EQ(ShownLogo(), "TAZU");  // the scene's panel
    ASSERT_TRUE(Run([&] { return Saved(); }));
    EXPECT_EQ(engine::PlayerPrefs::GetString("hotUpdatePanelName"), "panel_v2.bundle");
    EXPECT_EQ(engine::ReadFile(PanelFolder() + "/panel_v2.bundle"), good);

    // The next start builds its panel from the saved one and, with the same name listed, downloads nothing.
    RestartPlayer();
    log->Clear();
    server->ClearLog();
    Inform(0, server->url("panels/panel_v2.bundle?v=2"));
    Boot();
    RunToEntry();
    player().StepFrames(5);
    EXPECT_EQ(ShownLogo(), "SAVED");
    EXPECT_EQ(PanelGets("panel_v2.bundle"), 0u);
    EXPECT_EQ(Lines("SaveUpdateAssetBundle=url==="), 0u);
}

TEST_F(GameStartPanelTest, ANameThatDiffersInLetterCaseIsDownloadedOverTheSavedOne) {
    SavePanel("panel_v2.bundle", good);
    ASSERT_TRUE(engine::WriteFileAtomically(PanelFolder() + "/stray.file", "x"));
    ServePanel("Panel_v2.bundle", noProgress);
    Inform(0, server->url("panels/Panel_v2.bundle"));
    Boot();
    RunToEntry();
    ASSERT_TRUE(Run([&] { return engine::PlayerPrefs::GetString("hotUpdatePanelName") == "Panel_v2.bundle"; }));
    // The folder was emptied before the new file was written.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(PanelFolder())) files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"Panel_v2.bundle"});
}

TEST_F(GameStartPanelTest, AFailedOrRefusedDownloadLeavesTheSavedPanel) {
    const struct {
        const char* name;
        std::string url;  // "{}" is the server's address
        std::uint64_t maxBytes;
        const char* line;
    } cases[] = {
        {"missing on the server", "{}panels/gone.bundle", 1 << 20, "www download had an error"},
        {"too large", "{}panels/big.bundle", 100, "www download had an error"},
        {"not a web address", "ftp://127.0.0.1/panels/x.bundle", 1 << 20, "the panel address is no http or https"},
        {"no plain name", "{}panels/%2e%2e", 1 << 20, "the panel address names no plain file"},
        {"no address", "", 1 << 20, "www download url is null"},
    };
    ServePanel("big.bundle", std::string(4096, 'x'));
    for (const auto& c : cases) {
        RestartPlayer();
        log->Clear();
        SavePanel("panel_v1.bundle", good);
        std::string url = c.url;
        if (auto at = url.find("{}"); at != std::string::npos) {
            url.replace(at, 2, server->url(""));
        }
        Inform(0, url);
        Boot();
        boot->panelMaxBytes = c.maxBytes;
        RunToEntry();
        ASSERT_TRUE(Run([&] { return Lines(c.line) > 0 || log->Contains(c.line); }, 20)) << c.name << "\n" << Errors();
        player().StepFrames(3);
        EXPECT_EQ(engine::PlayerPrefs::GetString("hotUpdatePanelName"), "panel_v1.bundle") << c.name;
        EXPECT_EQ(engine::ReadFile(PanelFolder() + "/panel_v1.bundle"), good) << c.name;
    }
}

TEST_F(GameStartPanelTest, ASavedPanelThatCannotServeIsForgottenAndTheScenesPanelUsed) {
    const struct {
        const char* name;
        const char* file;   // saved under this name
        std::string bytes;  // nothing written when empty
        const char* line;
    } cases[] = {
        {"file gone", "panel.bundle", "", "is not exist"},
        {"not a bundle", "panel.bundle", "not a bundle at all", "is not used"},
        {"no template", "panel.bundle", "", "is not used"},
        {"no progress bar", "panel.bundle", "", "is not used"},
        {"unsafe name", "../prefs.json", "", "is no plain file name"},
    };
    for (const auto& c : cases) {
        RestartPlayer();
        log->Clear();
        std::string bytes = c.bytes;
        if (std::string(c.name) == "no progress bar") bytes = noProgress;
        if (std::string(c.name) == "no template") {
            engine::BundleWriter writer;
            writer.Add("Assets/Other.prefab", engine::BundleEntryType::Template, R"({"name": "Other"})");
            bytes = writer.Bytes();
        }
        if (!bytes.empty()) {
            ASSERT_TRUE(engine::WriteFileAtomically(fs::path(PanelFolder()) / c.file, bytes));
        }
        engine::PlayerPrefs::SetString("hotUpdatePanelName", c.file);
        engine::PlayerPrefs::Save();
        Boot();
        player().Step();
        EXPECT_TRUE(log->Contains(c.line)) << c.name << "\n" << Errors();
        EXPECT_FALSE(engine::PlayerPrefs::HasKey("hotUpdatePanelName")) << c.name;
        EXPECT_FALSE(fs::exists(fs::path(PanelFolder()) / "panel.bundle")) << c.name;
        ASSERT_TRUE(boot->updateUI) << c.name;
        EXPECT_EQ(ShownLogo(), "TAZU") << c.name;
    }
    EXPECT_TRUE(fs::exists(dir / "data" / "prefs.json"));
}

}  // namespace
}  // namespace boottest
