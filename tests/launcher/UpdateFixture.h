#pragma once
// The resource-version update in its first scene: "Camera/Canvas" for the dialogs and "Stashel" with the scheduler,
// the downloader and UpdateVersions (its dialog templates from the shipped resources), a scripted host, and a
// content server on loopback. The device starts with an old set: shipped in the packed content and, newer,
// downloaded at an earlier start into the download folder. Every report, dialog and exit action is written to a
// journal in the order it happened, with runs of the same entry kept once.
// Main thread only.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Assets/Scripts/AppLanuch/MobileAPI.h"
#include "engine/io/Files.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneFile.h"
#include "engine/Time.h"
#include "engine/ui/EventSystem.h"
#include "stashel/core/Utility.h"
#include "stashel/download/Downloader.h"
#include "stashel/versions/Assets.h"
#include "stashel/versions/InitializeRequest.h"
#include "support/ContentServer.h"
#include "support/PlayerTest.h"
#include "support/ScriptedHost.h"
#include "tools/content/ContentSet.h"
#include "update/MessageBox.h"
#include "update/UpdateVersions.h"

namespace updatetest {

namespace fs = std::filesystem;
using tazu::AppUpdateState;

constexpr std::int64_t kPacked = 50;  // the set shipped in the application
constexpr std::int64_t kOld = 100;    // the set downloaded at an earlier start: current when the update begins
constexpr std::int64_t kNew = 200;    // the published set

constexpr const char* kEscape = "../escape.bundle";

enum class Variant {
    Old,          // what the device has
    New,          // changes, adds and drops files of "BuildInPack" and under "sonvar"
    ConfigsOnly,  // changes only a build that the update does not download
};

// "BuildInPack" holds a build-in bundle and the unpacked pack "BuildInPack"; "sonvarBanks" keeps its files under
// their plain names, one of which ("banks/music.bank") the new set changes without changing its size; "Configs"
// changes only in the ConfigsOnly variant; "Extras" is dropped by the new set.
inline content::ContentSet Set(std::int64_t timestamp, Variant variant) {
    const bool next = variant == Variant::New;
    content::ContentSet set;
    set.timestamp = timestamp;
    auto& base = set.Build("BuildInPack");
    base.Bundle("ui/main.bundle").assets = {"Assets/UI/Main.prefab"};
    base.Bundle("ui/main.bundle").buildIn = true;
    base.Bundle("core/kept.bundle").assets = {"Assets/Core/Kept.prefab"};
    base.Bundle("core/changed.bundle").assets = {"Assets/Core/Changed.prefab"};
    base.Bundle("core/changed.bundle").revision = next ? 1 : 0;
    const std::string only = next ? "core/new.bundle" : "core/old.bundle";
    base.Bundle(only).assets = {next ? "Assets/Core/New.prefab" : "Assets/Core/Old.prefab"};
    base.Bundle(only).size = next ? 32 * 1024 : 64;
    base.Pack("BuildInPack").packed = false;
    base.Pack("BuildInPack").bundles = {"core/kept.bundle", "core/changed.bundle", only};
    auto& banks = set.Build("sonvarBanks");
    banks.Bundle("banks/kept.bank").assets = {"sonvar/kept.bank"};
    const std::string bank = next ? "banks/new.bank" : "banks/old.bank";
    banks.Bundle(bank).assets = {next ? "sonvar/new.bank" : "sonvar/old.bank"};
    banks.Bundle("banks/music.bank").assets = {"sonvar/music.bank"};
    banks.Bundle("banks/music.bank").revision = next ? 1 : 0;
    auto& configs = set.Build("Configs");
    configs.Bundle("configs.bundle").assets = {"Assets/Configs/Game.json"};
    configs.Bundle("configs.bundle").revision = variant == Variant::ConfigsOnly ? 1 : 0;
    // A build that the new set drops, with a hostile name: its file would lie outside the download folder.
    if (variant != Variant::New) set.Build("Extras").Bundle(kEscape).assets = {"Assets/Extras/Escape.prefab"};
    return set;
}

// The files of a set that live in the download folder: its manifests and every bundle that is not shipped.
inline std::vector<content::FileInfo> LocalFiles(const content::Published& set) {
    std::vector<content::FileInfo> files = set.manifests;
    for (const auto& [name, info] : set.bundles)
        if (name != "ui/main.bundle" && name != kEscape) files.push_back(info);
    return files;
}

struct Report {
    AppUpdateState state;
    float progress;
    std::uint64_t downloaded, total;
    float startTime;
    long frame;
};

class UpdateFixture : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        host = support::ScriptedHost::Install(tazu::MobileAPI::androidClassPath);
        InstallResources();
        packed = Set(kPacked, Variant::Old).WritePacked(dir / "packed");
        old = Set(kOld, Variant::Old).WriteServer(Download(""));
        fs::remove(Download(old.Bundle("ui/main.bundle").name));  // shipped, so never downloaded
        if (serveFromSetUp) Serve();
        MakeScene();
    }
    void TearDown() override {
        stashel::Downloader::CancelAll();
        server.reset();
        PlayerTest::TearDown();
    }

    // The content server, on the site folder; each one listens on a port of its own.
    void Serve() { server = std::make_unique<support::ContentServer>(dir / "site"); }

    void InstallResources() {
        fs::path shipped = fs::path(__FILE__).parent_path().parent_path().parent_path() / "Assets" / "Resources";
        fs::path resources = dir / "packed" / "Resources";
        fs::create_directories(resources);
        for (const char* name : {"MessageBox.json", "ExitMessageBox.json"})
            fs::copy_file(shipped / name, resources / name, fs::copy_options::overwrite_existing);
    }

    void MakeScene() {
        constexpr const char* kScene = R"({"roots": [
          {"name": "Camera", "children": [{"name": "Canvas"}]},
          {"name": "Stashel", "components": [{"type": "Scheduler"}, {"type": "Downloader"},
            {"type": "UpdateVersions", "fields": {"tempMessageBox": {"template": "MessageBox"},
              "exitMessageBox": {"template": "ExitMessageBox"}, "baseUpdateURL": "http://127.0.0.1:9"}}]}
        ]})";
        ASSERT_TRUE(engine::SceneFile::Build("Boot", kScene));
        update = engine::GameObject::Find("Stashel")->GetComponent<tazu::UpdateVersions>();
        ASSERT_NE(update, nullptr);
        ASSERT_TRUE(update->tempMessageBox && update->exitMessageBox);
        // As the boot driver wires them.
        update->tempMessageBox->onExitGame = [this] {
            Note("exit");
            tazu::MobileAPI::Instance()->SendMessage("killApp", "");
        };
        update->onUpdateChanged = [this](AppUpdateState state, float progress, std::uint64_t downloaded,
                                         std::uint64_t total, float startTime) {
            reports.push_back({state, progress, downloaded, total, startTime, engine::Time::frameCount()});
            Note(Token(reports.back()));
            if (onReport) onReport(reports.back());
        };
        player().Step();
    }

    // The journal's name of a report: the state and whether it is a start (0), an end (1) or a step (p). Fetching
    // the version set has no start report: its steps begin at 0.
    static std::string Token(const Report& r) {
        static const char* names[] = {"GetVersion", "DownloadingResource", "CleanData", "Complete"};
        std::string name = names[static_cast<int>(r.state)];
        if (r.total != 0) return name + " p";  // a download report, with its bytes
        if (r.progress == 0 && r.state != AppUpdateState::GetVersion) return name + " 0";
        if (r.progress == 1) return name + " 1";
        return name + " p";
    }
    void Note(const std::string& entry) {
        if (journal.empty() || journal.back() != entry) journal.push_back(entry);
    }

    fs::path Download(const std::string& name) { return dir / "data" / "Bundles" / name; }
    fs::path Site() { return dir / "site" / "cdn"; }
    content::Published Publish(std::int64_t timestamp, Variant variant) {
        return published = Set(timestamp, variant).WriteServer(Site());
    }
    // The hot-update information that names the published version file.
    tazu::ABUpdateInfo Info() const {
        tazu::ABUpdateInfo info;
        info.downloadURL = server->url("cdn");
        info.file = published.versions.name;
        info.hash = published.versions.hash;
        info.size = published.versions.size;
        info.hotUpdateVersion = "1.0.2";
        return info;
    }
    std::string Served(const std::string& bundle) const { return "cdn/" + published.Bundle(bundle).name; }

    // The boot driver's order: settings, initialisation, information, start.
    void Initialize() {
        update->InitUpdateSetting();
        auto init = stashel::Assets::InitializeAsync();
        ASSERT_TRUE(player().RunUntil([&] { return init->isDone(); }));
        ASSERT_EQ(init->result, stashel::Request::Result::Success) << init->error.value_or("");
    }
    void Start(const std::optional<tazu::ABUpdateInfo>& info) {
        update->SetInfo(info);
        update->OnStart();
    }

    // The dialog that is up, if any.
    tazu::MessageBox* ShownDialog() {
        engine::GameObject* canvas = engine::GameObject::Find("Camera/Canvas");
        for (int i = 0; i < canvas->childCount(); ++i)
            if (auto* box = canvas->GetChild(i)->GetComponent<tazu::MessageBox>(); box && box->shown()) return box;
        return nullptr;
    }
    bool Completed() const { return !reports.empty() && reports.back().state == AppUpdateState::Complete; }

    // Steps until the update completes or the player stops. Each dialog is noted and handed to `answer`, which
    // presses one of its buttons.
    void RunUpdate(const std::function<void(tazu::MessageBox&)>& answer = nullptr) {
        player().RunUntil(
            [&] {
                if (tazu::MessageBox* dialog = ShownDialog()) {
                    Note(dialog->gameObject()->name + ": " + dialog->Txt_Title->text);
                    if (answer) answer(*dialog);
                }
                return Completed();
            });
    }

    // The MD5 of a file in the download folder; empty when it is missing.
    std::string LocalHash(const std::string& name) {
        return fs::exists(Download(name)) ? stashel::Utility::ComputeHash(Download(name).string()) : "";
    }
    // Every file of the set in the download folder is there and is the listed one.
    void ExpectFiles(const content::Published& set) {
        for (const auto& file : LocalFiles(set)) EXPECT_EQ(LocalHash(file.name), file.hash) << file.name;
    }
    // The old set, current, keeps its files, but for one that the published set changed under the same plain name:
    // a download may have replaced that one, and then it counts as not downloaded, never as the old set's.
    void ExpectOldFilesKept() {
        std::set<std::string> changedUnderTheirNames;
        for (const auto& next : LocalFiles(published))
            for (const auto& file : LocalFiles(old))
                if (file.name == next.name && file.hash != next.hash) changedUnderTheirNames.insert(file.name);
        for (const auto& file : LocalFiles(old)) {
            if (changedUnderTheirNames.contains(file.name)) continue;
            EXPECT_EQ(LocalHash(file.name), file.hash) << file.name;
        }
        ExpectDownloadedMeansVerified();
    }
    // A bundle of the current set counts as downloaded exactly when its file is the listed one.
    void ExpectDownloadedMeansVerified() {
        for (const auto& entry : stashel::Assets::Versions.data)
            for (const auto& bundle : entry->manifest->bundles) {
                if (stashel::Assets::IsPlayerAsset(bundle.nameWithAppendHash)) continue;
                const std::string name(bundle.nameWithAppendHash);
                bool verified = stashel::Assets::GetDownloadDataPath(name) && LocalHash(name) == bundle.hash;
                EXPECT_EQ(stashel::Assets::IsDownloaded(bundle), verified) << name;
            }
    }
    // Of the old set's files only those that the published set shares are left.
    void ExpectOldOwnFilesGone() {
        std::set<std::string> shared;
        for (const auto& file : LocalFiles(published)) shared.insert(file.name);
        for (const auto& file : LocalFiles(old)) {
            if (!shared.contains(file.name)) {
                EXPECT_FALSE(fs::exists(Download(file.name))) << file.name;
            }
        }
    }
    std::int64_t SavedTimestamp() {
        return stashel::Utility::LoadFromFile<stashel::Versions>(Download("versions.json").string()).timestamp;
    }
    std::vector<std::string> HostCalls() const {
        std::vector<std::string> calls;
        for (const auto& call : host->calls) calls.push_back(call.method);
        return calls;
    }

    tazu::UpdateVersions* update = nullptr;
    std::shared_ptr<support::ScriptedHost> host;
    std::unique_ptr<support::ContentServer> server;
    bool serveFromSetUp = true;
    content::Published packed, old, published;
    std::vector<Report> reports;
    std::vector<std::string> journal;
    std::function<void(const Report&)> onReport;
};

}  // namespace updatetest
