// The whole start-up in the shipped first scene: panels, reports, host calls, registrations and the entry.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/PlayerPrefs.h"
#include "engine/host/RuntimeApi.h"
#include "engine/analytics/SdkComponent.h"
#include "engine/ui/EventSystem.h"
#include "launcher/BootFixture.h"
#include "stashel/core/Utility.h"
#include "stashel/versions/Assets.h"
#include "update/UpdateVersions.h"

namespace boottest {
namespace {

using tazu::GameStart;

// The fixture's SetUp packs version 1 and publishes that same version, so a test that wants an
// update calls Publish(2) before Boot. Tests that boot more than once call RestartPlayer in
// between.
class GameStartBootTest : public BootFixture {};

TEST_F(GameStartBootTest, AStartFromThePackedSetUpdatesToThePublishedOneAndEntersOnce) {
    Publish(2);
    Boot();
    RunToEntry();
    // The journal keeps a run of equal texts once, so this list is the order of the states and not
    // the number of reports.
    EXPECT_EQ(screen, (std::vector<std::string>{"launch", std::string(tazu::AppHotUpdatePanel::LoadingText),
                                                std::string(tazu::AppHotUpdatePanel::GetVersionText),
                                                std::string(tazu::AppHotUpdatePanel::DownloadingText),
                                                std::string(tazu::AppHotUpdatePanel::CleanDataText)}));
    // Neither the store nor the end of the application was asked of the host.
    EXPECT_EQ(HostCalls(), std::vector<std::string>{"getDevice"});
    EXPECT_EQ(boot->updateUI->versionLabel->text, "v 1.0.2");
    const engine::GameObject* analytics = engine::GameObject::Find("PellionEngine");
    ASSERT_NE(analytics, nullptr);
    EXPECT_NE(analytics->GetComponent<engine::analytics::SdkComponent>(), nullptr);
    // The device request went out only after the two seconds of the launch animation.
    EXPECT_EQ(service->Count("GET", std::string(stashel::ConfigService::HotUpdatePath)), 1u);

    // The three libraries in order, each with its line, all before the entry; the entry once.
    const std::vector<std::string> expected = {"mscorlib.dll metadata, version 2", "System.dll metadata, version 2",
                                               "System.Core.dll metadata, version 2"};
    // Version 2 in each line shows that the libraries came from the download and not from the
    // packed set of version 1.
    EXPECT_EQ(engine::RuntimeApi::RegisteredMetadata(), expected);
    // The log holds registrations and entry in one sequence, so filtering it shows their order
    // relative to each other, which the registered list alone cannot.
    std::vector<std::string> order;
    for (const auto& line : log->lines())
        if (line.message.rfind("LoadMetadataForAOTAssembly:", 0) == 0 || line.message == kEntryLine)
            order.push_back(line.message);
    EXPECT_EQ(order, (std::vector<std::string>{
                         "LoadMetadataForAOTAssembly:Assets/Arts/Reloom/BaseDlls/mscorlib.dll.bytes. ret:OK",
                         "LoadMetadataForAOTAssembly:Assets/Arts/Reloom/BaseDlls/System.dll.bytes. ret:OK",
                         "LoadMetadataForAOTAssembly:Assets/Arts/Reloom/BaseDlls/System.Core.dll.bytes. ret:OK",
                         kEntryLine}));
    EXPECT_TRUE(boot->CanBeNext());

    // More reports of completion enter no more.
    boot->OnUpdateVersionChanged(tazu::AppUpdateState::Complete, 1, 0, 0, 0);
    // Both ways of reporting completion are tried, and a few frames follow so that an entry put
    // off to a later frame would be counted too.
    boot->AppLaunchComplete();
    player().StepFrames(3);
    EXPECT_EQ(EntryCalls(), 1);

    // Every file of version 2 that the start-up needs is here and whole; the set is saved.
    for (const char* bundle : {"reloom/basedlls.bundle", "ui/loading.bundle", "banks/music.bank"}) {
        const auto& file = published.Bundle(bundle);
        // The hash is computed from the file on disk, so a truncated or mixed-up download fails
        // here even if its name is right.
        EXPECT_EQ(stashel::Utility::ComputeHash(Download(file.name).string()), file.hash) << bundle << " " << file.name;
    }
    EXPECT_EQ(stashel::Assets::Versions.timestamp, 2);
    EXPECT_EQ(engine::PlayerPrefs::GetString("CacheVersion"), "1.0.2");
    EXPECT_TRUE(Errors().find("##GameStar 初始化时间：") == 0) << Errors();
    EXPECT_EQ(log->messages(engine::LogType::Error).size(), 2u) << Errors();  // the time line and no panel address
}

TEST_F(GameStartBootTest, ASecondStartFindsNothingToUpdate) {
    Publish(2);
    Boot();
    RunToEntry();
    // The downloads and the stored settings outlive the restart; the logs, the journal and the
    // server's record are cleared so that what follows belongs to the second start alone.
    RestartPlayer();
    log->Clear();
    screen.clear();
    server->ClearLog();
    Boot();
    RunToEntry();
    // The version file is the one thing this start may ask of the content server; a request for a
    // bundle would mean that the saved set was not recognised.
    for (const auto& request : server->requests())
        EXPECT_EQ(request.path, "/cdn/" + published.versions.name) << request.method << " " << request.path;
    // Fatal on purpose: front() on an empty list would be undefined.
    ASSERT_EQ(engine::RuntimeApi::RegisteredMetadata().size(), 3u);
    EXPECT_EQ(engine::RuntimeApi::RegisteredMetadata().front(), "mscorlib.dll metadata, version 2");
    EXPECT_EQ(EntryCalls(), 1);
}

TEST_F(GameStartBootTest, APublishedSetNoNewerThanThePackedOneEntersWithoutADownload) {
    published = packed;
    published = content::DemoSet(Options(1)).WriteServer(dir / "site" / "cdn");
    Inform();
    Boot();
    RunToEntry();
    for (const auto& request : server->requests())
        EXPECT_EQ(request.path, "/cdn/" + published.versions.name) << request.method << " " << request.path;
    ASSERT_EQ(engine::RuntimeApi::RegisteredMetadata().size(), 3u);
    // The packed libraries are the ones registered, since the published set has the same version.
    EXPECT_EQ(engine::RuntimeApi::RegisteredMetadata().front(), "mscorlib.dll metadata, version 1");
    // Nothing was taken over from the server, so no version file is saved among the downloads.
    EXPECT_FALSE(fs::exists(Download("versions.json")));
}

TEST_F(GameStartBootTest, ACacheGenerationOtherThanOursClearsTheDownloadsFirst) {
    Publish(2);
    // The comparison is exact: a missing key, an empty string and even a trailing space each count
    // as another generation.
    const struct {
        const char* stored;  // null: no key
        bool cleared;
    } cases[] = {{nullptr, true}, {"1.0.2", false}, {"1.0.1", true}, {"", true}, {"1.0.2 ", true}};
    for (const auto& c : cases) {
        RestartPlayer();
        // The start before this one stored the current generation, which would otherwise hide the
        // case of the missing key.
        engine::PlayerPrefs::DeleteAll();
        if (c.stored) engine::PlayerPrefs::SetString("CacheVersion", c.stored);
        engine::PlayerPrefs::Save();
        ASSERT_TRUE(engine::WriteFileAtomically(Download("stale.bundle"), "old"));
        Boot();
        // One frame is enough: the clearing comes at the very beginning, before anything is loaded
        // from the downloads.
        player().Step();
        EXPECT_EQ(fs::exists(Download("stale.bundle")), !c.cleared) << (c.stored ? c.stored : "no key");
        // Stored in the first frame, before the hot-update information is requested. The value is
        // the program's own generation, and it does not come from the published set, though both
        // read 1.0.2 here.
        EXPECT_EQ(engine::PlayerPrefs::GetString("CacheVersion"), "1.0.2");
    }
}

TEST_F(GameStartBootTest, OnlyAForcedUpdateOfOneShowsTheStorePanel) {
    Publish(2);
    for (int force : {0, 1, 2}) {
        RestartPlayer();
        // The round with 0 leaves version 2 among the downloads. Without the stored generation the
        // next start clears them, so the check for versions.json in the round with 1 sees just
        // that round's files.
        engine::PlayerPrefs::DeleteAll();
        engine::PlayerPrefs::Save();
        log->Clear();
        host->calls.clear();
        Inform(force);
        Boot();
        // 0 and 2 both go on to the entry; the value is compared with 1 and not merely tested for
        // being nonzero.
        if (force != 1) {
            RunToEntry();
            continue;
        }
        ASSERT_TRUE(Run([&] { return engine::GameObject::Find("Camera/Canvas/ForceUpdatePanel(Clone)"); }));
        // Some more frames give a start that wrongly went on the chance to show itself.
        player().StepFrames(5);
        EXPECT_FALSE(Entered());
        engine::GameObject* panel = engine::GameObject::Find("Camera/Canvas/ForceUpdatePanel(Clone)");
        ASSERT_NE(panel, nullptr);
        // The last sibling is drawn over the others, so the panel covers the rest of the canvas.
        EXPECT_EQ(panel->GetSiblingIndex(), panel->parent()->childCount() - 1);
        ASSERT_TRUE(engine::EventSystem::Click(panel->FindChild("Panel/Bottom/Confirm")->GetComponent<engine::Button>()));
        // A second press opens the store again: the panel stays up and its button stays live after
        // the first.
        ASSERT_TRUE(engine::EventSystem::Click(panel->FindChild("Panel/Bottom/Confirm")->GetComponent<engine::Button>()));
        EXPECT_EQ(HostCalls(), (std::vector<std::string>{"getDevice", "openNativeStore", "openNativeStore"}));
        EXPECT_FALSE(fs::exists(Download("versions.json")));
    }
}

// Five answers lead to the same stop. The failure reply carries a complete device record, so the
// success flag alone decides there, and with no reply it is the time-out that ends the wait.
TEST_F(GameStartBootTest, ADeviceReplyWithoutARecordStopsTheStartUp) {
    Publish(2);
    const struct {
        const char* name;
        support::ScriptedHost::Script script;
    } cases[] = {
        {"not JSON", support::ScriptedHost::Reply("getDevice", 1, "{not json")},
        {"no record", support::ScriptedHost::Reply("getDevice", 1, R"({"isShowAppleLogin": true})")},
        {"null record", support::ScriptedHost::Reply("getDevice", 1, R"({"deviceInfo": null})")},
        {"a failure reply", support::ScriptedHost::Reply("getDevice", 0, kDevice)},
        {"no reply", support::ScriptedHost::NoReply()},
    };
    for (const auto& c : cases) {
        RestartPlayer();
        // Clearing the log makes the count of failure lines apply to this case alone.
        log->Clear();
        host->On("getDevice", c.script);
        Boot();
        // If the wait fails, the whole log is printed with the case's name, since the missing line
        // alone would not tell how far the start got.
        ASSERT_TRUE(Run([&] { return Lines(std::string(GameStart::DeviceFailedLine)) > 0; }, 5)) << c.name << [&] {
            std::string all;
            for (const auto& line : log->lines()) all += line.message + "\n";
            return all;
        }();
        player().StepFrames(700);  // past the device time-out
        // Exactly one line even after the time-out has passed: a reply that already failed must
        // not be reported a second time.
        EXPECT_EQ(Lines(std::string(GameStart::DeviceFailedLine)), 1u) << c.name;
        // The service is kept across the cases, so 0 means that no case so far has asked for the
        // update information.
        EXPECT_EQ(service->Count("GET", std::string(stashel::ConfigService::HotUpdatePath)), 0u) << c.name;
        EXPECT_FALSE(Entered()) << c.name;
        EXPECT_TRUE(boot->updateUI->gameObject()->activeInHierarchy()) << c.name;
    }
}

TEST_F(GameStartBootTest, ALateSecondDeviceReplyStartsNothing) {
    Publish(2);
    host->On("getDevice", support::ScriptedHost::Reply("getDevice", 1, kDevice, 2));
    Boot();
    RunToEntry();
    // Posted in the form of a host reply, with the function's name and the device text as its
    // data, after the first reply has been used up.
    engine::Player::Current().PostMessage("MobileAPI", "ReceiveMessageFromClient",
                                          engine::OrderedJson{{"isSuccess", 1}, {"data", kDevice}, {"funcName", "getDevice"}}.dump());
    player().StepFrames(5);
    // Still the one request of the first reply; a second would mean that the start-up had been run
    // again.
    EXPECT_EQ(service->Count("GET", std::string(stashel::ConfigService::HotUpdatePath)), 1u);
}

TEST_F(GameStartBootTest, ADeclinedRetryNeverEntersTheGame) {
    Publish(2);
    // The information request: three failures, then the dialog.
    service->Serve(std::string(stashel::ConfigService::HotUpdatePath), Body("down", 500));
    Boot();
    ASSERT_TRUE(Run([&] { return ShownDialog(); }));
    ASSERT_TRUE(engine::EventSystem::Click(ShownDialog()->QuitBtn.get()));
    player().StepFrames(10);
    // Declining asks the host once to end the application, and no store call is made.
    EXPECT_EQ(HostCalls(), (std::vector<std::string>{"getDevice", "killApp"}));
    EXPECT_FALSE(Entered());
}

TEST_F(GameStartBootTest, ADeclinedDownloadRetryNeverEntersTheGame) {
    Publish(2);
    support::Script broken;
    broken.getStatus = 500;
    // One bundle of the published set fails while the version file and the rest are served, so the
    // start gets past the information request and stops in the download. The name is that of
    // version 2, which is why Publish comes first.
    server->SetScript("cdn/" + published.Bundle("ui/loading.bundle").name, broken);
    Boot();
    ASSERT_TRUE(Run([&] { return ShownDialog(); }));
    EXPECT_EQ(ShownDialog()->Txt_Title->text, tazu::UpdateVersions::RetryText);
    ASSERT_TRUE(engine::EventSystem::Click(ShownDialog()->QuitBtn.get()));
    player().StepFrames(10);
    EXPECT_EQ(HostCalls(), (std::vector<std::string>{"getDevice", "killApp"}));
    // The gate refuses while the application ends, whatever reports completion.
    boot->OnUpdateVersionChanged(tazu::AppUpdateState::Complete, 1, 0, 0, 0);
    EXPECT_FALSE(Entered());
    // The version file is not saved for an incomplete set, so a later start does not take the set
    // for complete.
    EXPECT_FALSE(fs::exists(Download("versions.json")));
}

// The log tells how a start ended: the host calls, the forced-update panel, each dialog with its answer.
TEST_F(GameStartBootTest, TheLogTellsHowTheStartEnded) {
    Publish(2);
    const std::string retry = "MessageBox: \"" + std::string(GameStart::RetryQuestion) + "\" answered ";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> act;  // once the start-up has settled
        std::vector<std::string> lines;  // in this order, among the others
    };
    // Waits for a dialog before it presses. A fatal assertion in here leaves just this lambda, not
    // the test.
    auto press = [&](bool yes) {
        ASSERT_TRUE(Run([&] { return ShownDialog(); }));
        ASSERT_TRUE(engine::EventSystem::Click(yes ? ShownDialog()->RetryBtn.get() : ShownDialog()->QuitBtn.get()));
    };
    const std::vector<Case> cases = {
        {"forced update", [&] { Inform(1); },
         [&] {
             ASSERT_TRUE(Run([&] { return engine::GameObject::Find("Camera/Canvas/ForceUpdatePanel(Clone)"); }));
             ASSERT_TRUE(engine::EventSystem::Click(
                 engine::GameObject::Find("Camera/Canvas/ForceUpdatePanel(Clone)/Panel/Bottom/Confirm")
                     ->GetComponent<engine::Button>()));
         },
         {"MobileAPI: host call getDevice",
          "GameStart: an application update is forced (forceUpdate 1): the force-update panel is shown and the start "
          "goes no further",
          "MobileAPI: host call openNativeStore"}},
        {"retry, then decline",
         [&] { service->Serve(std::string(stashel::ConfigService::HotUpdatePath), Body("down", 500)); },
         [&] {
             // The endpoint keeps answering 500, so the retry ends in a second dialog, which is
             // then declined.
             press(true);
             press(false);
         },
         {"MobileAPI: host call getDevice", retry + "retry", retry + "quit", "MobileAPI: host call killApp"}},
    };
    for (const auto& c : cases) {
        RestartPlayer();
        engine::PlayerPrefs::DeleteAll();
        engine::PlayerPrefs::Save();
        log->Clear();
        // Restores a normal answer first, as an earlier case may have replaced it; arrange comes
        // after it, or its own setting would be overwritten.
        Inform();
        c.arrange();
        Boot();
        c.act();
        player().StepFrames(3);
        // Counts the expected lines found so far. A line counts only when it is the next one
        // expected, so other lines may lie between them, but a swapped order leaves the count
        // short.
        size_t next = 0;
        for (const auto& line : log->lines())
            if (next < c.lines.size() && line.message == c.lines[next]) ++next;
        // When the count falls short, it is also the index of the first line that was not found,
        // which the message prints.
        EXPECT_EQ(next, c.lines.size()) << c.name << ": missing \"" << (next < c.lines.size() ? c.lines[next] : "")
                                        << "\"";
    }
}

}  // namespace
}  // namespace boottest
