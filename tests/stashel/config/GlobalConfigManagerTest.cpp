#include "stashel/config/GlobalConfigManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/GameObject.h"
#include "stashel/config/ConfigService.h"
#include "support/PlayerTest.h"
#include "support/ServicePair.h"

using stashel::ChannelId;
using stashel::GlobalConfigManager;
using stashel::HeaderMap;

namespace {

constexpr const char* kPath = "/configuration/appConfig";

support::Script Answer(std::string body) {
    support::Script script;
    script.body = std::move(body);
    return script;
}

support::Script Status(int status) {
    support::Script script;
    script.getStatus = status;
    return script;
}

class GlobalConfigManagerTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        service = std::make_unique<support::ServicePair>(dir / "service");
        stashel::ConfigService::ProductionEndpoint() = service->productionEndpoint();
        stashel::ConfigService::TestEndpoint() = service->testEndpoint();
        Serve(Answer(R"({"result": 0, "data": {"isShowDemo": 0, "showChannel": []}})"));
        manager = GlobalConfigManager::Instance();
        manager->Complete = [this](bool ok) { completes.push_back(ok); };
    }
    void TearDown() override {
        service.reset();
        PlayerTest::TearDown();
    }

    void Serve(const support::Script& script) { service->Serve(kPath, script); }
    size_t Requests() const { return service->Count("GET", kPath); }
    // Steps frames until Complete has been raised `count` times in all.
    void WaitForCompletes(size_t count) {
        ASSERT_TRUE(player().RunUntil([&] { return completes.size() >= count; })) << Dump();
    }
    // What the player logged and each server was asked, for a wait that ran out.
    std::string Dump() const {
        std::string text = "log:\n";
        for (const auto& line : log->lines()) text += "  " + std::to_string(static_cast<int>(line.type)) + " " + line.message + "\n";
        text += "production: " + std::to_string(service->production->Count("GET", kPath)) +
                " GETs; test: " + std::to_string(service->test->Count("GET", kPath)) + " GETs\n";
        return text;
    }
    // Steps frames until the answer's body has been handled (its log line is written first).
    void WaitForAnswer() {
        ASSERT_TRUE(player().RunUntil([&] { return log->Contains("获取配置信息 "); }));
        player().StepFrames(3);
    }
    size_t Lines(const std::string& fragment) const {
        size_t n = 0;
        for (const auto& line : log->lines()) n += line.message.find(fragment) != std::string::npos;
        return n;
    }

    std::unique_ptr<support::ServicePair> service;
    GlobalConfigManager* manager = nullptr;
    std::vector<bool> completes;
};

TEST_F(GlobalConfigManagerTest, TheEnvironmentHeaderChoosesTheEndpoint) {
    struct Case {
        std::optional<std::string> environment;  // none: the headers name no environment
        bool production;
    };
    const std::vector<Case> cases = {{"prod", true}, {"Prod", false}, {"test", false}, {"", false}, {std::nullopt, true}};
    for (const auto& c : cases) {
        auto headers = std::make_shared<HeaderMap>(HeaderMap{{"uuid", "u-1"}});
        if (c.environment) headers->emplace_back("environment", *c.environment);
        manager->reqeustHeader = headers;
        service->ClearLogs();
        EXPECT_EQ(manager->isProdEnvironment(), c.production) << c.environment.value_or("(none)");
        const size_t expected = completes.size() + 1;
        manager->Refresh();
        WaitForCompletes(expected);
        EXPECT_EQ(service->production->Count("GET", kPath), c.production ? 1u : 0u) << c.environment.value_or("(none)");
        EXPECT_EQ(service->test->Count("GET", kPath), c.production ? 0u : 1u) << c.environment.value_or("(none)");
    }
}

TEST_F(GlobalConfigManagerTest, WithoutDeviceHeadersOnlyTheFixedOnesGoToProduction) {
    manager->Init(nullptr);
    manager->Init(std::make_shared<HeaderMap>());
    manager->Refresh();
    WaitForCompletes(1);
    auto requests = service->production->requests();
    ASSERT_EQ(requests.size(), 1u);
    std::vector<std::string> names;
    for (const auto& [name, value] : requests[0].headers)
        if (name == "device" || name == "platform" || name == "quality" || name == "contentType" ||
            name == "mobile" || name == "uuid" || name == "environment" || name == "version")
            names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"device", "platform", "quality", "contentType", "mobile"}));
}

TEST_F(GlobalConfigManagerTest, DeviceHeadersGoFirstInOrderAndTheFixedOnesReplacePlatformAndMobile) {
    auto headers = std::make_shared<HeaderMap>(HeaderMap{{"version", "1.4.0"},
                                                         {"uuid", "dev-42"},
                                                         {"platform", "Android"},
                                                         {"mobile", "Pixel 7"},
                                                         {"environment", "prod"}});
    manager->Init(headers);
    EXPECT_EQ(manager->reqeustHeader, headers);  // the map itself, not a copy
    manager->Init(std::make_shared<HeaderMap>());
    EXPECT_EQ(manager->reqeustHeader, headers);
    manager->Refresh();
    WaitForCompletes(1);

    auto requests = service->production->requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"version", "1.4.0"}, {"uuid", "dev-42"},  {"platform", "TAZU"},
        {"mobile", "android"}, {"environment", "prod"}, {"device", ""},
        {"quality", "0"},     {"contentType", "application/json"}};
    std::vector<std::pair<std::string, std::string>> sent;
    for (const auto& header : requests[0].headers)
        for (const auto& [name, value] : expected)
            if (header.first == name) sent.push_back(header);
    EXPECT_EQ(sent, expected);
}

TEST_F(GlobalConfigManagerTest, AnAcceptedAnswerSetsTheFlags) {
    EXPECT_FALSE(manager->IsGetConfigData());
    EXPECT_FALSE(manager->IsShowAppleAudit());
    EXPECT_FALSE(manager->IsHuaweiAudit());
    EXPECT_FALSE(manager->IsChannelAudit(ChannelId::Douyin));

    Serve(Answer(R"({"result": 0, "data": {"isShowDemo": 1, "showChannel": [6, 11]}, "extra": "ignored"})"));
    manager->Refresh();
    WaitForCompletes(1);
    EXPECT_EQ(completes, std::vector<bool>{true});
    EXPECT_TRUE(manager->IsGetConfigData());
    EXPECT_TRUE(manager->IsShowAppleAudit());
    EXPECT_TRUE(manager->IsHuaweiAudit());
    EXPECT_TRUE(manager->IsChannelAudit(ChannelId::Douyin));
    EXPECT_FALSE(manager->IsChannelAudit(ChannelId::Vivo));
    EXPECT_EQ(manager->FailCount, 0);
    EXPECT_TRUE(log->Contains("获取配置信息 {\"result\": 0"));
}

TEST_F(GlobalConfigManagerTest, ResultZeroWithoutDataCompletesButHoldsNoConfiguration) {
    Serve(Answer(R"({"result": 0, "data": {"isShowDemo": 1}})"));
    manager->Refresh();
    WaitForCompletes(1);
    ASSERT_TRUE(manager->IsGetConfigData());

    Serve(Answer(R"({"result": 0})"));
    manager->Refresh();
    WaitForCompletes(2);
    EXPECT_EQ(completes, (std::vector<bool>{true, true}));
    EXPECT_FALSE(manager->IsGetConfigData());
    EXPECT_FALSE(manager->IsShowAppleAudit());
    EXPECT_FALSE(manager->IsHuaweiAudit());
}

TEST_F(GlobalConfigManagerTest, TheChannelFlags) {
    Serve(Answer(R"({"result": 0, "data": {"isShowDemo": 2, "showChannel": [2, 6, 11, 15]}})"));
    manager->Refresh();
    WaitForCompletes(1);
    const std::vector<std::pair<ChannelId, bool>> table = {
        {ChannelId::Official, true},   {ChannelId::Vivo, false},       {ChannelId::Oppo, false},
        {ChannelId::Honor, false},     {ChannelId::Huawei, true},      {ChannelId::Tencent, false},
        {ChannelId::BiliBili, false},  {ChannelId::GameCenter, false}, {ChannelId::Xiaomi, false},
        {ChannelId::Douyin, true},     {ChannelId::KuaiShou, false},   {ChannelId::ChongChong, false},
        {ChannelId::TapTap, false},    {ChannelId::HaoyouKuaiBao, true}, {ChannelId::Unknown, false}};
    for (const auto& [channel, audit] : table)
        EXPECT_EQ(manager->IsChannelAudit(channel), audit) << static_cast<int>(channel);
    EXPECT_TRUE(manager->IsHuaweiAudit());
    EXPECT_FALSE(manager->IsShowAppleAudit());  // only 1 means on
}

TEST_F(GlobalConfigManagerTest, ADeadServiceIsTriedThreeTimesThenCompletesWithFalse) {
    Serve(Status(503));
    manager->Refresh();
    WaitForCompletes(1);
    EXPECT_EQ(completes, std::vector<bool>{false});
    EXPECT_EQ(Requests(), 3u);
    EXPECT_EQ(manager->FailCount, 3);
    EXPECT_EQ(Lines("获取热更信息错误ProtocolError-----"), 3u);
    auto errors = log->messages(engine::LogType::Error);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "达到三次重试上限，拉去配置失败。");

    // The attempts are used up: Refresh makes exactly one more, ReRequst three.
    manager->Refresh();
    WaitForCompletes(2);
    EXPECT_EQ(Requests(), 4u);
    manager->ReRequst();
    WaitForCompletes(3);
    EXPECT_EQ(Requests(), 7u);
    EXPECT_EQ(completes, (std::vector<bool>{false, false, false}));
}

TEST_F(GlobalConfigManagerTest, ARefusedAnswerRaisesNothingAndLetsAFurtherRequestTry) {
    struct Case {
        bool reRequest;
        size_t attempts;
    };
    for (const auto& c : {Case{true, 3}, Case{false, 1}}) {
        service->production->ClearLog();
        log->Clear();
        completes.clear();
        manager->FailCount = 0;
        Serve(Answer(R"({"result": 5, "data": {"isShowDemo": 1}})"));
        manager->Refresh();
        WaitForAnswer();
        EXPECT_TRUE(completes.empty());
        EXPECT_FALSE(manager->IsGetConfigData());
        EXPECT_EQ(manager->FailCount, 3);
        EXPECT_EQ(Lines("获取热更信息错误"), 0u);  // no further attempt
        EXPECT_EQ(Requests(), 1u);

        Serve(Status(500));
        if (c.reRequest)
            manager->ReRequst();
        else
            manager->Refresh();
        WaitForCompletes(1);
        EXPECT_EQ(completes, std::vector<bool>{false});
        EXPECT_EQ(Requests(), 1 + c.attempts) << (c.reRequest ? "ReRequst" : "Refresh");
    }
}

TEST_F(GlobalConfigManagerTest, ReRequstBeforeTheAttemptsAreUsedUpDoesNothing) {
    manager->FailCount = 2;
    manager->ReRequst();
    player().StepFrames(5);
    EXPECT_EQ(manager->FailCount, 2);
    EXPECT_EQ(Requests(), 0u);
}

TEST_F(GlobalConfigManagerTest, AnEmptyOrMalformedAnswerStoresNothingAndEndsTheRequest) {
    struct Case {
        std::string body;
        bool exception;
    };
    for (const auto& c : {Case{"", false}, Case{"null", false}, Case{"not json", true}, Case{"[1, 2]", true},
                          Case{R"({"result": "zero"})", true}}) {
        log->Clear();
        service->production->ClearLog();
        Serve(Answer(c.body));
        manager->Refresh();
        WaitForAnswer();
        EXPECT_TRUE(completes.empty()) << c.body;
        EXPECT_FALSE(manager->IsGetConfigData()) << c.body;
        EXPECT_EQ(manager->FailCount, 0) << c.body;
        EXPECT_EQ(Lines("获取热更信息错误"), 0u) << c.body;
        EXPECT_EQ(Requests(), 1u) << c.body;
        EXPECT_EQ(log->messages(engine::LogType::Exception).size(), c.exception ? 1u : 0u) << c.body;
    }
}

// A null is a missing value (the field's default); a number that its field cannot hold exactly refuses the answer
// as a malformed one (the reader's error goes to the log), never cut short to another value.
TEST_F(GlobalConfigManagerTest, NullsAreDefaultsAndNumbersMustFitTheirFields) {
    struct Case {
        std::string body;
        bool accepted;
        std::int32_t isShowDemo = 0;
        std::vector<std::int32_t> showChannel = {};
    };
    const std::vector<Case> cases = {
        {R"({"result": null, "data": {"isShowDemo": null, "showChannel": null}})", true},
        {R"({"result": 0, "data": {"isShowDemo": 2147483647, "showChannel": [-2147483648, 6]}})", true, INT32_MAX,
         {INT32_MIN, 6}},
        {R"({"result": 0, "data": {"isShowDemo": 4294967297}})", false},
        {R"({"result": 0, "data": {"isShowDemo": 1.9}})", false},
        {R"({"result": 0, "data": {"isShowDemo": true}})", false},
        {R"({"result": 0, "data": {"isShowDemo": -2147483649}})", false},
        {R"({"result": 0, "data": {"showChannel": [4294967302]}})", false},
        {R"({"result": 0, "data": {"showChannel": [6.5]}})", false},
        {R"({"result": 0, "data": {"showChannel": [null]}})", false},
        {R"({"result": 0, "data": {"showChannel": 6}})", false},
        {R"({"result": 4294967296, "data": {"isShowDemo": 1}})", false},
        {R"({"result": 0.0, "data": {"isShowDemo": 1}})", false},
    };
    for (const auto& c : cases) {
        log->Clear();
        completes.clear();
        manager->ConfigData.reset();
        manager->FailCount = 0;
        manager->GetConfigSuccess(c.body);
        EXPECT_EQ(log->messages(engine::LogType::Exception).size(), c.accepted ? 0u : 1u) << c.body;
        EXPECT_EQ(completes, c.accepted ? std::vector<bool>{true} : std::vector<bool>{}) << c.body;
        EXPECT_EQ(manager->FailCount, 0) << c.body;
        ASSERT_EQ(manager->IsGetConfigData(), c.accepted) << c.body;
        if (!c.accepted) continue;
        EXPECT_EQ(manager->ConfigData->isShowDemo, c.isShowDemo) << c.body;
        EXPECT_EQ(manager->ConfigData->showChannel, c.showChannel) << c.body;
    }
}

TEST_F(GlobalConfigManagerTest, InstanceFindsOneInTheSceneOrMakesOneThatSurvivesSceneLoads) {
    // SetUp's Instance made one.
    engine::GameObject* made = manager->gameObject();
    EXPECT_EQ(made->name, "GlobalConfigManager");
    EXPECT_TRUE(made->dontDestroyOnLoad);
    EXPECT_EQ(GlobalConfigManager::Instance(), manager);

    engine::Object::Destroy(made);
    player().Step();
    auto* inScene = engine::GameObject::Create("Services")->AddComponent<GlobalConfigManager>();
    EXPECT_EQ(GlobalConfigManager::Instance(), inScene);
    EXPECT_FALSE(inScene->gameObject()->dontDestroyOnLoad);

    engine::Object::Destroy(inScene->gameObject());
    player().Step();
    GlobalConfigManager* fresh = GlobalConfigManager::Instance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->gameObject()->name, "GlobalConfigManager");
    EXPECT_EQ(fresh->FailCount, 0);
}

}  // namespace
