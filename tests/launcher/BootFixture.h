#pragma once
// The whole start-up in the shipped first scene, on the manual clock: version 1 of the demo content packed into the
// application (with a test entry module), a later version on a content server on loopback, the configuration
// service's two endpoints answering the hot-update information, and a scripted host that answers "getDevice".
// Every text the update panel shows is journaled in order, with runs of the same text kept once.
// Main thread only.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Assets/Scripts/AppLanuch/GameStart.h"
#include "Assets/Scripts/AppLanuch/MobileAPI.h"
#include "engine/io/Files.h"
#include "engine/scene/GameObject.h"
#include "engine/io/Json.h"
#include "engine/Player.h"
#include "engine/scene/SceneFile.h"
#include "engine/ui/Text.h"
#include "launcher/ShippedResources.h"
#include "stashel/config/ConfigService.h"
#include "stashel/download/Downloader.h"
#include "support/ContentServer.h"
#include "support/PlayerTest.h"
#include "support/ScriptedHost.h"
#include "support/ServicePair.h"
#include "tools/content/DemoContent.h"
#include "update/MessageBox.h"

namespace boottest {

namespace fs = std::filesystem;

constexpr const char* kEntryLine = "HotDllDownload.LoadHotDll ran";
constexpr const char* kDevice =
    R"({"deviceInfo": {"version": "1.0.0", "uuid": "u-1", "platform": "Android", "mobile": "Pixel 7",
        "environment": "test"}, "isShowAppleLogin": false, "isShowChannelLogin": false})";

inline std::string ModuleBytes(const char* path) { return engine::ReadFile(path).value_or(""); }

inline support::Script Body(std::string body, int status = 0) {
    support::Script script;
    script.body = std::move(body);
    script.getStatus = status;
    return script;
}

class BootFixture : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        launchertest::InstallShippedResources(dir / "packed");
        host = support::ScriptedHost::Install(tazu::MobileAPI::androidClassPath);
        host->On("getDevice", support::ScriptedHost::Reply("getDevice", 1, kDevice, 2));
        service = std::make_unique<support::ServicePair>(dir / "service");
        service->Serve(std::string(stashel::ConfigService::AppConfigPath), Body(R"({"result": 0, "data": {}})"));
        server = std::make_unique<support::ContentServer>(dir / "site");
        Pack(1);
    }
    void TearDown() override {
        stashel::Downloader::CancelAll();
        server.reset();
        service.reset();
        PlayerTest::TearDown();
    }

    content::DemoOptions Options(std::int64_t version, const char* module = TEST_MODULE_entry) const {
        content::DemoOptions options;
        options.version = version;
        options.entryModule = ModuleBytes(module);
        return options;
    }
    // The set shipped in the application.
    content::ContentSet PackedSet(std::int64_t version, const char* module = TEST_MODULE_entry) const {
        content::DemoOptions options = Options(version, module);
        options.buildIn = true;
        return content::DemoSet(options);
    }
    void Pack(std::int64_t version, const char* module = TEST_MODULE_entry) { Pack(PackedSet(version, module)); }
    void Pack(const content::ContentSet& set) {
        fs::remove_all(dir / "packed" / "Bundles");
        packed = set.WritePacked(dir / "packed");
        // Published as it is packed: nothing to update.
        published = set.WriteServer(dir / "site" / "cdn");
        Inform();
    }
    // The published set, and the information that points at it.
    void Publish(std::int64_t version, const char* module = TEST_MODULE_entry) {
        published = content::DemoSet(Options(version, module)).WriteServer(dir / "site" / "cdn");
        Inform();
    }
    void Inform(int forceUpdate = 0, const std::string& panelURL = "") {
        engine::OrderedJson data = {{"downloadURL", server->url("cdn")},
                                    {"file", published.versions.name},
                                    {"hash", published.versions.hash},
                                    {"size", published.versions.size},
                                    {"hotUpdateVersion", "1.0." + std::to_string(published.timestamp)},
                                    {"forceUpdate", forceUpdate},
                                    {"panelURL", panelURL}};
        engine::OrderedJson reply = {{"result", 0}, {"data", data}};
        service->Serve(std::string(stashel::ConfigService::HotUpdatePath), Body(reply.dump()));
    }

    // Loads the first scene; the start-up begins in the next frame. Each frame the update panel's texts are noted.
    // The service's endpoints are given first, as the application gives them to each start.
    void Boot() {
        stashel::ConfigService::ProductionEndpoint() = service->productionEndpoint();
        stashel::ConfigService::TestEndpoint() = service->testEndpoint();
        ASSERT_TRUE(engine::SceneFile::Load("Launch"));
        boot = engine::GameObject::Find("GameStart")->GetComponent<tazu::GameStart>();
        player().AddFrameHook([this] { NoteScreen(); });
    }
    // Runs until `done` or the player stops.
    bool Run(const std::function<bool()>& done, double timeoutSeconds = 60) {
        return player().RunUntil([&] { return done() || player().quitRequested(); }, timeoutSeconds);
    }
    bool Entered() const { return log->Contains(kEntryLine); }
    int EntryCalls() const {
        int n = 0;
        for (const auto& line : log->lines()) n += line.message == kEntryLine;
        return n;
    }
    // Runs until the start-up has settled: entered, stopped by a failure line, or a dialog or panel is up.
    void RunToEntry() { ASSERT_TRUE(Run([&] { return Entered(); })) << Errors(); }

    void NoteScreen() {
        if (!boot || !boot->updateUI) return;
        auto note = [&](const std::string& entry) {
            if (screen.empty() || screen.back() != entry) screen.push_back(entry);
        };
        if (boot->launchUI && boot->launchUI->gameObject()->activeInHierarchy()) note("launch");
        if (boot->updateUI->gameObject()->activeInHierarchy() && boot->updateUI->Txt_DownLoadDesc)
            note(boot->updateUI->Txt_DownLoadDesc->text);
    }

    // The dialog that is up, wherever it was made.
    tazu::MessageBox* ShownDialog() const {
        for (engine::GameObject* root : engine::GameObject::Roots()) {
            std::vector<tazu::MessageBox*> boxes;
            root->GetComponentsInChildren(boxes);
            for (tazu::MessageBox* box : boxes)
                if (box->shown()) return box;
        }
        return nullptr;
    }

    std::vector<std::string> HostCalls() const {
        std::vector<std::string> calls;
        for (const auto& call : host->calls) calls.push_back(call.method);
        return calls;
    }
    std::string Errors() const {
        std::string all;
        for (const auto& line : log->messages(engine::LogType::Error)) all += line + "\n";
        return all;
    }
    size_t Lines(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& line : log->lines()) n += line.message.rfind(prefix, 0) == 0;
        return n;
    }
    fs::path Download(const std::string& name) const { return dir / "data" / "Bundles" / name; }

    std::shared_ptr<support::ScriptedHost> host;
    std::unique_ptr<support::ServicePair> service;
    std::unique_ptr<support::ContentServer> server;
    content::Published packed, published;
    tazu::GameStart* boot = nullptr;
    std::vector<std::string> screen;
};

}  // namespace boottest
