#include "Assets/Scripts/AppLanuch/GameStart.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Assets/Scripts/AppLanuch/AppHotUpdatePanel.h"
#include "Assets/Scripts/AppLanuch/MobileAPI.h"
#include "engine/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/Template.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "launcher/ShippedResources.h"
#include "stashel/config/ConfigService.h"
#include "support/PlayerTest.h"
#include "support/ScriptedHost.h"
#include "support/ServicePair.h"
#include "update/MessageBox.h"
#include "update/UpdateVersions.h"

using tazu::AppDeviceRes;
using tazu::DeviceInfo;
using tazu::GameStart;

namespace {

constexpr const char* kPath = "/configuration/hotUpdate";
constexpr const char* kAccepted =
    R"({"result": 0, "rmsg": "ok", "data": {"downloadURL": "https://127.0.0.1:9/cdn", "file": "versions.json",
        "hash": "0123", "size": 42, "hotUpdateVersion": "1.0.3", "forceUpdate": 0, "panelURL": "", "unknown": 1}})";

AppDeviceRes Device(std::optional<std::string> uuid, std::optional<std::string> environment,
                    std::optional<std::string> version) {
    DeviceInfo device;
    device.uuid = std::move(uuid);
    device.environment = std::move(environment);
    device.version = std::move(version);
    device.platform = "Android";
    device.mobile = "Pixel 7";
    AppDeviceRes record;
    record.deviceInfo = device;
    return record;
}

// ---- The first scene's record ----

class GameStartSceneTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        launchertest::InstallShippedResources(dir / "packed");
    }
};

TEST_F(GameStartSceneTest, TheShippedFirstSceneResolvesEveryReferenceOfTheBootDriver) {
    ASSERT_TRUE(engine::SceneFile::Load("Launch"));
    player().Step();
    // The start-up ran: its time line is the only error line.
    const auto errors = log->messages(engine::LogType::Error);
    ASSERT_EQ(errors.size(), 1u) << errors.back();
    EXPECT_EQ(errors[0].rfind("##GameStar 初始化时间：", 0), 0u) << errors[0];
    log->Clear();

    engine::GameObject* object = engine::GameObject::Find("GameStart");
    ASSERT_NE(object, nullptr);
    auto* boot = object->GetComponent<GameStart>();
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(boot->CacheVersion, "1.0.2");
    EXPECT_FALSE(boot->MediumFont.empty());

    ASSERT_TRUE(boot->ApplanchResouce);
    auto* launch = boot->ApplanchResouce->GetComponent<tazu::AppLanuchPanel>();
    ASSERT_NE(launch, nullptr);
    ASSERT_TRUE(launch->anim && launch->audioSource);
    EXPECT_NE(launch->anim->GetState(tazu::AppLanuchPanel::AnimationState), nullptr);

    ASSERT_TRUE(boot->ForceUpdatePanelResource);
    engine::GameObject* confirm = boot->ForceUpdatePanelResource->FindChild("Panel/Bottom/Confirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_NE(confirm->GetComponent<engine::Button>(), nullptr);

    ASSERT_TRUE(boot->tempMessageBox);
    EXPECT_TRUE(boot->tempMessageBox->RetryBtn && boot->tempMessageBox->QuitBtn && boot->tempMessageBox->Txt_Title);

    // The update panel's template has every child that the panel binds.
    ASSERT_TRUE(boot->LoadingResouce);
    engine::GameObject* canvas = boot->FindUICanvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetPath(), "Camera/Canvas");
    auto* panel = engine::Instantiate(boot->LoadingResouce.get(), canvas)->AddComponent<tazu::AppHotUpdatePanel>();
    panel->Init();
    EXPECT_TRUE(log->messages(engine::LogType::Error).empty());

    auto* update = boot->FindUpdateVersions();
    ASSERT_NE(update, nullptr);
    EXPECT_TRUE(update->tempMessageBox && update->exitMessageBox);
    EXPECT_NE(engine::GameObject::Find("UIRoot/Canvas"), nullptr);
}

TEST_F(GameStartSceneTest, AMissingSceneInputIsAnErrorLine) {
    struct Case {
        const char* roots;
        bool canvas, update;
        const char* line;
    };
    const std::vector<Case> cases = {
        {R"({"name": "Stashel", "components": [{"type": "UpdateVersions"}]})", false, true,
         "GameStart: the scene has no active object \"Camera\""},
        {R"({"name": "Camera"}, {"name": "Stashel", "components": [{"type": "UpdateVersions"}]})", false, true,
         "GameStart: the object \"Camera\" has no child \"Canvas\""},
        {R"({"name": "Camera", "children": [{"name": "Canvas"}]})", true, false,
         "GameStart: the scene has no active object \"Stashel\""},
        {R"({"name": "Camera", "children": [{"name": "Canvas"}]}, {"name": "Stashel"})", true, false,
         "GameStart: the object \"Stashel\" carries no UpdateVersions"},
    };
    for (const auto& c : cases) {
        RestartPlayer();
        log->Clear();
        ASSERT_TRUE(engine::SceneFile::Build(
            "Broken", std::string(R"({"roots": [)") + c.roots + R"(, {"name": "Boot", "components": [{"type": "GameStart"}]}]})"));
        auto* boot = engine::GameObject::Find("Boot")->GetComponent<GameStart>();
        EXPECT_EQ(boot->FindUICanvas() != nullptr, c.canvas) << c.roots;
        EXPECT_EQ(boot->FindUpdateVersions() != nullptr, c.update) << c.roots;
        const auto errors = log->messages(engine::LogType::Error);
        ASSERT_EQ(errors.size(), 1u) << c.roots;
        EXPECT_EQ(errors[0], c.line);
    }
}

// ---- The hot-update information request ----

support::Script Answer(std::string body, int status = 0) {
    support::Script script;
    script.body = std::move(body);
    script.getStatus = status;
    return script;
}

class GameStartRequestTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        launchertest::InstallShippedResources(dir / "packed");
        service = std::make_unique<support::ServicePair>(dir / "service");
        stashel::ConfigService::ProductionEndpoint() = service->productionEndpoint();
        stashel::ConfigService::TestEndpoint() = service->testEndpoint();
        host = support::ScriptedHost::Install(tazu::MobileAPI::androidClassPath);
        ASSERT_TRUE(engine::SceneFile::Build("Boot", R"({"roots": [
          {"name": "Stashel", "components": [{"type": "Scheduler"}]},
          {"name": "Canvas"},
          {"name": "Boot", "components": [{"type": "GameStart", "fields": {"tempMessageBox": {"template": "MessageBox"}}}]}
        ]})"));
        boot = engine::GameObject::Find("Boot")->GetComponent<GameStart>();
        // As the boot driver wires the dialog.
        boot->tempMessageBox->onExitGame = [boot = engine::Ref<GameStart>(boot)] {
            if (boot) boot->ExitApp();
        };
        Serve(Answer(kAccepted));
        player().Step();
        log->Clear();  // the start-up, which stops at once in this scene without "Camera"
    }
    void TearDown() override {
        service.reset();
        PlayerTest::TearDown();
    }

    void Serve(const support::Script& script) { service->Serve(kPath, script); }
    size_t Requests() const { return service->Count("GET", kPath); }
    void Start(const AppDeviceRes& record) { chain = boot->StartCoroutine(boot->GetResourcesInfoRequest(record)); }
    tazu::MessageBox* ShownDialog() const {
        engine::GameObject* canvas = engine::GameObject::Find("Canvas");
        for (int i = 0; i < canvas->childCount(); ++i)
            if (auto* box = canvas->GetChild(i)->GetComponent<tazu::MessageBox>(); box && box->shown()) return box;
        return nullptr;
    }
    // Steps until the chain has ended or asks the player.
    void RunChain() {
        ASSERT_TRUE(player().RunUntil([&] { return chain->finished() || ShownDialog(); }));
    }
    size_t Lines(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& line : log->lines()) n += line.message.rfind(prefix, 0) == 0;
        return n;
    }
    std::vector<std::string> HostCalls() const {
        std::vector<std::string> calls;
        for (const auto& call : host->calls) calls.push_back(call.method);
        return calls;
    }

    std::unique_ptr<support::ServicePair> service;
    std::shared_ptr<support::ScriptedHost> host;
    GameStart* boot = nullptr;
    std::shared_ptr<engine::Coroutine> chain;
};

TEST_F(GameStartRequestTest, HeadersAndEndpointFollowTheDeviceRecord) {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    const Headers fixedTail = {{"device", ""}, {"platform", "TAZU"}, {"quality", "0"}};
    struct Case {
        std::string name;
        AppDeviceRes record;
        bool production;
        Headers expected;
        bool uuidLine;
    };
    auto headers = [&](std::optional<std::string> uuid, std::string environment, std::string version) {
        Headers h;
        if (uuid) h.emplace_back("uuid", *uuid);
        h.emplace_back("environment", environment);
        h.insert(h.end(), fixedTail.begin(), fixedTail.end());
        h.emplace_back("version", version);
        h.emplace_back("contentType", "application/json");
        h.emplace_back("mobile", "android");
        return h;
    };
    const std::vector<Case> cases = {
        {"prod", Device("u-1", "prod", "2.0.1"), true, headers("u-1", "prod", "2.0.1"), false},
        {"Prod", Device("u-1", "Prod", "2.0.1"), false, headers("u-1", "Prod", "2.0.1"), false},
        {"test", Device("u-1", "test", "2.0.1"), false, headers("u-1", "test", "2.0.1"), false},
        {"empty environment", Device("u-1", "", "2.0.1"), false, headers("u-1", "", "2.0.1"), false},
        {"no environment", Device("u-1", std::nullopt, "2.0.1"), false, headers("u-1", "", "2.0.1"), false},
        {"empty uuid", Device("", "prod", "2.0.1"), true, headers(std::nullopt, "prod", "2.0.1"), true},
        {"no uuid", Device(std::nullopt, "prod", "2.0.1"), true, headers(std::nullopt, "prod", "2.0.1"), true},
        {"no version", Device("u-1", "prod", std::nullopt), true, headers("u-1", "prod", "1.0.0"), false},
        {"empty version", Device("u-1", "prod", ""), true, headers("u-1", "prod", ""), false},
        {"no device record", AppDeviceRes{}, false, headers(std::nullopt, "", "1.0.0"), true},
    };
    for (const auto& c : cases) {
        service->ClearLogs();
        log->Clear();
        boot->info.reset();
        Start(c.record);
        RunChain();
        ASSERT_TRUE(chain->finished()) << c.name;
        EXPECT_TRUE(boot->info) << c.name;
        auto requests = (c.production ? service->production : service->test)->requests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ((c.production ? service->test : service->production)->requests().size(), 0u) << c.name;
        Headers sent;
        for (const auto& header : requests[0].headers)
            for (const char* name : {"uuid", "environment", "device", "platform", "quality", "version", "contentType",
                                     "mobile"})
                if (header.first == name) sent.push_back(header);
        EXPECT_EQ(sent, c.expected) << c.name;
        auto lines = log->lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().message == "GetResourcesInfoRequest UUID Is Null", c.uuidLine) << c.name;
        EXPECT_EQ(Lines("GetResourcesInfoRequest UUID Is Null"), c.uuidLine ? 1u : 0u) << c.name;
    }
}

TEST_F(GameStartRequestTest, AnAcceptedAnswerSetsTheInformation) {
    boot->FailCount = 2;  // failures before it
    Start(Device("u-1", "prod", "1.0.0"));
    RunChain();
    ASSERT_TRUE(chain->finished());
    ASSERT_TRUE(boot->info);
    EXPECT_EQ(boot->info->downloadURL, "https://127.0.0.1:9/cdn");
    EXPECT_EQ(boot->info->file, "versions.json");
    EXPECT_EQ(boot->info->size, 42u);
    EXPECT_EQ(boot->info->hotUpdateVersion, "1.0.3");
    EXPECT_EQ(boot->FailCount, 0);
    EXPECT_EQ(Requests(), 1u);
    EXPECT_TRUE(log->Contains(std::string("获取热更信息") + kAccepted));
    EXPECT_EQ(Lines("获取热更信息错误"), 0u);
}

TEST_F(GameStartRequestTest, TheChecksOfAnAnswer) {
    struct Case {
        std::string body;
        const char* line;  // null: accepted
    };
    const std::vector<Case> cases = {
        {"not json", "获取热更信息成功 但是 resInfo = null"},
        {"", "获取热更信息成功 但是 resInfo = null"},
        {"[1, 2]", "获取热更信息成功 但是 resInfo = null"},
        {R"({"result": 0, "data": {"downloadURL": 7}})", "获取热更信息成功 但是 resInfo = null"},
        {R"({"result": 1, "data": {"downloadURL": "https://127.0.0.1:9/cdn"}})", "获取热更信息成功 但是 resInfo.result != 0"},
        {R"({"result": 0})", "获取热更信息成功 但是 resInfo.data = null"},
        {R"({"result": 0, "data": null})", "获取热更信息成功 但是 resInfo.data = null"},
        {R"({"result": 0, "data": {}})", "获取热更信息成功 但是 downloadURL = null"},
        {R"({"result": 0, "data": {"downloadURL": ""}})", "获取热更信息成功 但是 downloadURL = null"},
        {R"({"data": {"downloadURL": "file:///etc"}})", "获取热更信息成功 但是 downloadURL = null"},
        {R"({"data": {"downloadURL": "/data/local/cdn"}})", "获取热更信息成功 但是 downloadURL = null"},
        {R"({"data": {"downloadURL": "ftp://127.0.0.1/cdn"}})", "获取热更信息成功 但是 downloadURL = null"},
        {R"({"data": {"downloadURL": "https://"}})", "获取热更信息成功 但是 downloadURL = null"},
        {R"({"data": {"downloadURL": "https://127.0.0.1:9/cdn"}})", nullptr},  // no "result": 0
        {R"({"result": 0, "data": {"downloadURL": "HTTP://127.0.0.1:9/cdn"}})", nullptr},
    };
    for (const auto& c : cases) {
        log->Clear();
        boot->info.reset();
        boot->FailCount = 0;
        const GameStart::Next next = boot->GetResourcesInfoSuccess(c.body);
        EXPECT_EQ(log->lines().front().message, "获取热更信息" + c.body) << c.body;
        if (!c.line) {
            EXPECT_EQ(next, GameStart::Next::Done) << c.body;
            EXPECT_TRUE(boot->info) << c.body;
            continue;
        }
        EXPECT_EQ(next, GameStart::Next::Retry) << c.body;
        EXPECT_FALSE(boot->info) << c.body;
        EXPECT_EQ(boot->FailCount, 1) << c.body;
        const auto errors = log->messages(engine::LogType::Error);
        EXPECT_EQ(errors, (std::vector<std::string>{c.line, "获取热更信息错误"})) << c.body;
    }
}

// A reply is logged by its start: a service that answers megabytes, retried again and again, would otherwise fill
// the log and the disk. The reply itself is still read whole.
TEST_F(GameStartRequestTest, ALongAnswerIsLoggedByItsStart) {
    const std::string accepted = R"({"result": 0, "data": {"downloadURL": "https://127.0.0.1:9/cdn"}})";
    const std::string body = accepted + std::string(1 << 20, ' ');
    EXPECT_EQ(boot->GetResourcesInfoSuccess(body), GameStart::Next::Done);
    EXPECT_EQ(log->lines().front().message, "获取热更信息" + engine::LogExcerpt(body));
    log->Clear();
    boot->GetResourcesInfoFail(std::string(1 << 20, 'e'));
    EXPECT_EQ(log->lines().front().message, "获取热更信息错误" + engine::LogExcerpt(std::string(1 << 20, 'e')));
    EXPECT_LT(log->lines().front().message.size(), 5000u);
}

// A null is a missing value (the field's default); a number that its field cannot hold exactly refuses the answer
// as one that yields no record, never cut short to another value.
TEST_F(GameStartRequestTest, NullsAreDefaultsAndNumbersMustFitTheirFields) {
    const std::string url = R"("downloadURL": "https://127.0.0.1:9/cdn")";
    struct Case {
        std::string fields;  // beside the download address in "data", or a whole body when it starts with "{"
        std::optional<tazu::ABUpdateInfo> expected;  // none: refused
    };
    auto info = [](auto&& edit) {
        tazu::ABUpdateInfo expected;
        expected.downloadURL = "https://127.0.0.1:9/cdn";
        edit(expected);
        return std::optional<tazu::ABUpdateInfo>(expected);
    };
    auto same = [](tazu::ABUpdateInfo&) {};
    const std::vector<Case> cases = {
        {R"("panelURL": null)", info(same)},
        {R"("quality": null, "timestamp": null, "hotUpdateVersion": null, "file": null, "hash": null)", info(same)},
        {R"("size": null, "forceUpdate": null)", info(same)},
        {R"({"result": null, "rmsg": null, "data": {"downloadURL": "https://127.0.0.1:9/cdn"}})", info(same)},
        {R"("forceUpdate": 2147483647, "quality": -2147483648)",
         info([](auto& i) { i.forceUpdate = INT32_MAX; i.quality = INT32_MIN; })},
        {R"("size": 18446744073709551615, "timestamp": -9223372036854775808)",
         info([](auto& i) { i.size = UINT64_MAX; i.timestamp = INT64_MIN; })},
        {R"("forceUpdate": 4294967297)", std::nullopt},
        {R"("forceUpdate": 1.9)", std::nullopt},
        {R"("forceUpdate": 1.0)", std::nullopt},
        {R"("forceUpdate": true)", std::nullopt},
        {R"("forceUpdate": 2147483648)", std::nullopt},
        {R"("quality": -2147483649)", std::nullopt},
        {R"("size": -1)", std::nullopt},
        {R"("size": 1e3)", std::nullopt},
        {R"("timestamp": 9223372036854775808)", std::nullopt},
        {R"("hotUpdateVersion": 3)", std::nullopt},
        {R"({"result": 4294967296, "data": {"downloadURL": "https://127.0.0.1:9/cdn"}})", std::nullopt},
        {R"({"result": 0.5, "data": {"downloadURL": "https://127.0.0.1:9/cdn"}})", std::nullopt},
    };
    for (const auto& c : cases) {
        log->Clear();
        boot->info.reset();
        boot->FailCount = 0;
        const std::string body = c.fields.front() == '{' ? c.fields : R"({"result": 0, "data": {)" + url + ", " + c.fields + "}}";
        const GameStart::Next next = boot->GetResourcesInfoSuccess(body);
        if (!c.expected) {
            EXPECT_EQ(next, GameStart::Next::Retry) << body;
            EXPECT_FALSE(boot->info) << body;
            EXPECT_EQ(log->messages(engine::LogType::Error),
                      (std::vector<std::string>{"获取热更信息成功 但是 resInfo = null", "获取热更信息错误"}))
                << body;
            continue;
        }
        ASSERT_EQ(next, GameStart::Next::Done) << body;
        ASSERT_TRUE(boot->info) << body;
        const tazu::ABUpdateInfo& got = *boot->info;
        EXPECT_EQ(got.downloadURL, c.expected->downloadURL) << body;
        EXPECT_EQ(got.quality, c.expected->quality) << body;
        EXPECT_EQ(got.file, c.expected->file) << body;
        EXPECT_EQ(got.hash, c.expected->hash) << body;
        EXPECT_EQ(got.size, c.expected->size) << body;
        EXPECT_EQ(got.timestamp, c.expected->timestamp) << body;
        EXPECT_EQ(got.hotUpdateVersion, c.expected->hotUpdateVersion) << body;
        EXPECT_EQ(got.forceUpdate, c.expected->forceUpdate) << body;
        EXPECT_EQ(got.panelURL, c.expected->panelURL) << body;
        EXPECT_TRUE(log->messages(engine::LogType::Error).empty()) << body;
    }
}

TEST_F(GameStartRequestTest, ThreeFailuresAskThePlayerWhoseQuestionDependsOnTheNetwork) {
    struct Case {
        engine::NetworkReachability reachability;
        const char* question;
    };
    for (const auto& c : {Case{engine::NetworkReachability::ReachableViaLocalAreaNetwork, "获取热更信息失败，是否重试？"},
                          Case{engine::NetworkReachability::ReachableViaCarrierDataNetwork, "获取热更信息失败，是否重试？"},
                          Case{engine::NetworkReachability::NotReachable, "网络不太顺畅，请检查网络设置"}}) {
        service->ClearLogs();
        log->Clear();
        engine::Application::SetInternetReachability(c.reachability);
        Serve(Answer("", 500));  // the server's error page is the body
        Start(Device("u-1", "prod", "1.0.0"));
        RunChain();
        tazu::MessageBox* dialog = ShownDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Txt_Title->text, c.question);
        EXPECT_EQ(Requests(), 3u);
        EXPECT_EQ(boot->FailCount, 0);  // the dialog starts the count again
        const auto errors = log->messages(engine::LogType::Error);
        const std::string failure = "获取热更信息错误<html>error 500</html>";
        EXPECT_EQ(errors, (std::vector<std::string>{failure, failure, failure, "达到三次重试上限，热更失败。",
                                                    "获取热更信息错误 - 弹出重试界面"}));
        // Answered, so that the next case starts without a dialog up.
        Serve(Answer(kAccepted));
        ASSERT_TRUE(engine::EventSystem::Click(dialog->RetryBtn.get()));
        RunChain();
        ASSERT_TRUE(chain->finished());
    }
}

TEST_F(GameStartRequestTest, ConsentGivesThreeMoreAttempts) {
    Serve(Answer("", 503));
    Start(Device("u-1", "prod", "1.0.0"));
    RunChain();
    ASSERT_NE(ShownDialog(), nullptr);
    EXPECT_EQ(Requests(), 3u);
    ASSERT_TRUE(engine::EventSystem::Click(ShownDialog()->RetryBtn.get()));
    RunChain();
    ASSERT_NE(ShownDialog(), nullptr);
    EXPECT_EQ(Requests(), 6u);
    EXPECT_FALSE(chain->finished());

    Serve(Answer(kAccepted));
    ASSERT_TRUE(engine::EventSystem::Click(ShownDialog()->RetryBtn.get()));
    RunChain();
    ASSERT_TRUE(chain->finished());
    EXPECT_EQ(Requests(), 7u);
    EXPECT_TRUE(boot->info);
    EXPECT_EQ(boot->FailCount, 0);
    EXPECT_TRUE(HostCalls().empty());
}

TEST_F(GameStartRequestTest, DeclineAsksTheHostToEndTheApplicationAndLeavesNoInformation) {
    Serve(Answer(R"({"result": 0, "data": {"downloadURL": ""}})"));  // answers, all refused
    Start(Device("u-1", "prod", "1.0.0"));
    RunChain();
    ASSERT_NE(ShownDialog(), nullptr);
    EXPECT_EQ(Lines("获取热更信息成功 但是 downloadURL = null"), 3u);
    ASSERT_TRUE(engine::EventSystem::Click(ShownDialog()->QuitBtn.get()));
    ASSERT_TRUE(player().StepUntil([&] { return chain->finished(); }, 10));
    EXPECT_FALSE(boot->info);
    EXPECT_EQ(HostCalls(), std::vector<std::string>{"killApp"});
    EXPECT_EQ(Requests(), 3u);
}

TEST_F(GameStartRequestTest, ADeadServiceFailsWithTheConnectionsEmptyBody) {
    const std::string address = service->productionEndpoint();
    service.reset();  // nothing listens at the endpoints any more
    stashel::ConfigService::ProductionEndpoint() = address;
    Start(Device("u-1", "prod", "1.0.0"));
    RunChain();
    ASSERT_NE(ShownDialog(), nullptr);
    EXPECT_EQ(Lines("获取热更信息错误"), 4u);  // three failures and the dialog's line
    EXPECT_EQ(log->messages(engine::LogType::Error).front(), "获取热更信息错误");
}

}  // namespace
