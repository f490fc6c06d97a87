/*
 * Drives host calls end to end: a class name is registered with a factory, CallGetInstance turns
 * that name into a host object or an error text, and Call on the object hands back text when the
 * call fails. Answers take another way: they reach a component on the GameObject named MobileAPI
 * as JSON, on a later player step. The desktop tests install a DesktopHost under one class name,
 * send getDevice through AskDevice and compare the reply with the player's options or a device
 * file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/host/DesktopHost.h"
#include "engine/scene/GameObject.h"
#include "engine/host/HostActivity.h"
#include "engine/io/Json.h"
#include "support/PlayerTest.h"

using namespace engine;

namespace {

// Stands where the bridge of the system would be: notes every reply it is sent.
class Receiver : public Component {
    ENGINE_COMPONENT(Receiver)
public:
    std::vector<Json> replies;
    void ReceiveMessageFromClient(const std::string& text) { replies.push_back(Json::parse(text)); }
    // The table is built on the first call and then shared by the receivers. A name it does not
    // hold goes on to Component, so the override adds a method without hiding those of the base.
    bool CallMethod(std::string_view method, const std::string& argument) override {
        static const MethodTable<Receiver> table{{"ReceiveMessageFromClient", &Receiver::ReceiveMessageFromClient}};
        return table.Call(*this, method, argument) || Component::CallMethod(method, argument);
    }
};

class Throwing final : public HostObject {
protected:
    std::optional<std::string> Invoke(std::string_view, const std::string&) override {
        throw std::runtime_error("broken");
    }
};

class HostActivityTest : public support::PlayerTest {
protected:
    std::optional<Json> AskDevice() {
        // The reply finds its receiver by this object name, so the object must exist before the
        // step that delivers it.
        auto* receiver = GameObject::Create("MobileAPI")->AddComponent<Receiver>();
        std::string error;
        auto host = HostActivity::CallGetInstance("com.example.Host", error);
        EXPECT_EQ(host->Call("getDevice", ""), std::nullopt);
        EXPECT_TRUE(receiver->replies.empty());  // replies come on a later frame
        player().Step();
        // No reply and a duplicate reply both end as nullopt, so a test that asserts the result
        // also asserts that exactly one came.
        if (receiver->replies.size() != 1) return std::nullopt;
        return receiver->replies[0];
    }
};

TEST_F(HostActivityTest, ClassesAreFoundByNameAndTheirFailuresComeBackAsText) {
    std::string error;
    EXPECT_EQ(HostActivity::CallGetInstance("com.example.None", error), nullptr);
    EXPECT_EQ(error, "ClassNotFoundException: com.example.None");

    HostActivity::RegisterClass("com.example.Fails", []() -> std::shared_ptr<HostObject> {
        throw std::runtime_error("no activity");
    });
    EXPECT_EQ(HostActivity::CallGetInstance("com.example.Fails", error), nullptr);
    EXPECT_EQ(error, "HostException: no activity (in com.example.Fails.getInstance)");

    // A factory that returns null is no failure: the result is null and the error is emptied. The
    // variable still holds the text of the class before, so the check also shows that
    // CallGetInstance clears it.
    HostActivity::RegisterClass("com.example.Empty", [] { return nullptr; });
    EXPECT_EQ(HostActivity::CallGetInstance("com.example.Empty", error), nullptr);
    EXPECT_EQ(error, "");

    auto throwing = std::make_shared<Throwing>();
    HostActivity::RegisterClass("com.example.Throwing", [throwing] { return throwing; });
    auto host = HostActivity::CallGetInstance("com.example.Throwing", error);
    ASSERT_EQ(host, throwing);
    EXPECT_EQ(host->Call("getDevice", ""), "HostException: broken (in getDevice)");
    // The name stops resolving even though the test's own pointers still keep the object alive.
    HostActivity::UnregisterClass("com.example.Throwing");
    EXPECT_EQ(HostActivity::CallGetInstance("com.example.Throwing", error), nullptr);
}

class DesktopHostTest : public HostActivityTest {
protected:
    PlayerOptions Options() override {
        auto options = HostActivityTest::Options();
        options.deviceEnvironment = "test";
        options.deviceUuid = "";
        options.deviceVersion = "1.80.0";
        options.storeAddress = "https://store.example/app";
        // The path enters the options only once a test has named a file, so a test that sets
        // deviceFile has to restart the player before it counts.
        if (!deviceFile.empty()) options.deviceFile = (dir / deviceFile).string();
        return options;
    }
    void SetUp() override {
        HostActivityTest::SetUp();
        desktop = DesktopHost::Install("com.example.Host");
    }
    std::shared_ptr<DesktopHost> desktop;
    std::string deviceFile;
};

TEST_F(DesktopHostTest, AnswersGetDeviceFromThePlayersOptions) {
    auto reply = AskDevice();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["funcName"], "getDevice");
    EXPECT_EQ((*reply)["isSuccess"], 1);
    // The data field is itself JSON text inside the reply, hence a second parse.
    Json answer = Json::parse((*reply)["data"].get<std::string>());
    EXPECT_EQ(answer["deviceInfo"], Json::parse(R"({"environment":"test","uuid":"","version":"1.80.0"})"));
    EXPECT_EQ(answer["isShowAppleLogin"], false);
    EXPECT_EQ(desktop->calls().size(), 1u);
}

TEST_F(DesktopHostTest, AnswersGetDeviceFromADeviceFile) {
    deviceFile = "device.json";
    // The stream is a temporary: it is closed, and its text flushed, at the end of this statement,
    // before the restarted player can need the file.
    std::ofstream(dir / deviceFile) << R"({"uuid":"from-file","environment":"prod","mobile":"desk"})";
    RestartPlayer();
    auto reply = AskDevice();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["isSuccess"], 1);
    // The file's object stands in for the whole deviceInfo: the version from the options is gone,
    // and the extra mobile key is passed on.
    EXPECT_EQ(Json::parse((*reply)["data"].get<std::string>())["deviceInfo"],
              Json::parse(R"({"uuid":"from-file","environment":"prod","mobile":"desk"})"));
}

TEST_F(DesktopHostTest, AnUnusableDeviceFileIsAFailureReply) {
    // An empty file, text that does not parse, and valid JSON that is an array instead of an
    // object. Each must still produce a reply, with isSuccess 0, so the caller is not left
    // waiting.
    for (const char* content : {"", "{not json", "[1, 2]"}) {
        deviceFile = "device.json";
        std::ofstream(dir / deviceFile) << content;
        RestartPlayer();
        auto reply = AskDevice();
        ASSERT_TRUE(reply) << content;
        EXPECT_EQ((*reply)["isSuccess"], 0) << content;
        EXPECT_EQ((*reply)["funcName"], "getDevice");
    }
    deviceFile = "missing.json";
    RestartPlayer();
    auto reply = AskDevice();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["isSuccess"], 0);
}

TEST_F(DesktopHostTest, OpensTheStoreAndEndsThePlayerOnKillApp) {
    std::string error;
    auto host = HostActivity::CallGetInstance("com.example.Host", error);
    // The capture spans only the store call, since the comparison is with the exact output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(host->Call("openNativeStore", ""), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "openNativeStore: https://store.example/app\n");
    EXPECT_EQ(desktop->storeOpenings(), 1);
    // A call to an unknown method is recorded like the others: it is calls()[1] below, between
    // openNativeStore and killApp, which makes three.
    EXPECT_EQ(host->Call("vibrate", "100"), "NoSuchMethodError: the host has no method vibrate(String)");
    player().Step();
    EXPECT_EQ(host->Call("killApp", ""), std::nullopt);
    // killApp only asks for the end. The current frame goes on, and the player counts as stopped
    // after the next step.
    EXPECT_FALSE(player().stopped());
    player().Step();
    EXPECT_TRUE(player().stopped());
    ASSERT_EQ(desktop->calls().size(), 3u);
    EXPECT_EQ(desktop->calls()[1].argument, "100");
}

}  // namespace
