/*
 * Checks the bridge between the game and the Android host, with a ScriptedHost playing the host's
 * side. Outgoing calls go through SendMessage to the host object, which is looked up on first use
 * and then kept; replies come back as JSON text posted to the object named MobileAPI and are read
 * in a later frame. The integer isSuccess picks the success or the failure table, and funcName the
 * callback in it. Failing lookups, failing calls and unreadable replies are expected to end as log
 * lines.
 */
#include "Assets/Scripts/AppLanuch/MobileAPI.h"

#include <gtest/gtest.h>

#include "engine/scene/GameObject.h"
#include "engine/Time.h"
#include "support/PlayerTest.h"
#include "support/ScriptedHost.h"

using namespace tazu;
using engine::LogType;
using support::ScriptedHost;

namespace {

class MobileAPITest : public support::PlayerTest {
protected:
    void SetUp() override {
        support::PlayerTest::SetUp();
        host = ScriptedHost::Install(MobileAPI::androidClassPath);
    }
    // Registers a callback that notes its name and data.
    void Note(bool success, const std::string& key) {
        // Copies success and key, since the callback runs after Note has returned. A success for
        // getDevice with data d is noted as ok:getDevice:d.
        auto callback = [this, success, key](const std::string& data) {
            ran.push_back((success ? "ok:" : "fail:") + key + ":" + data);
        };
        if (success)
            MobileAPI::Instance()->AddClientRespose(key, callback);
        else
            MobileAPI::Instance()->AddClientFail(key, callback);
    }
    void Deliver(const std::string& text) {
        // The message is addressed by object and method name and handled during the Step that
        // follows, so the bridge object has to exist by then; an earlier call to Instance() makes
        // it.
        player().PostMessage("MobileAPI", "ReceiveMessageFromClient", text);
        player().Step();
    }
    std::shared_ptr<ScriptedHost> host;
    std::vector<std::string> ran;
};

struct DispatchCase {
    std::string name;
    std::string reply;
    std::vector<std::string> ran;
    bool exception = false;
};
void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }


class DispatchTest : public MobileAPITest, public testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTest, RepliesReachTheCallbackOfTheirTableAndName) {
    // getDevice is in both tables, so the ok or fail mark shows which one was used; onlySuccess
    // has no failure entry, and the empty key would catch a reply without a name.
    Note(true, "getDevice");
    Note(false, "getDevice");
    Note(true, "onlySuccess");
    Note(true, "");
    Deliver(GetParam().reply);
    EXPECT_EQ(ran, GetParam().ran);
    // The raw text is the first line logged, even for a reply that then fails to parse.
    EXPECT_EQ(log->messages(LogType::Log).front(), "ReceiveMessageFromClient msg = " + GetParam().reply);
    EXPECT_EQ(log->messages(LogType::Exception).size(), GetParam().exception ? 1u : 0u);
}

// 4294967297 is 2^32 + 1 and -4294967295 is -2^32 + 1; cut to 32 bits both would become 1 and
// count as success. A missing flag is a failure, and missing data arrives as empty text. A flag of
// the wrong type is treated by its kind: true and 1.9 are plain failures, while the string "yes"
// is an exception and reaches no callback.
INSTANTIATE_TEST_SUITE_P(
    Replies, DispatchTest,
    testing::Values(DispatchCase{"Success", R"({"isSuccess":1,"data":"d","funcName":"getDevice"})", {"ok:getDevice:d"}},
                    DispatchCase{"FailureZero", R"({"isSuccess":0,"data":"d","funcName":"getDevice"})", {"fail:getDevice:d"}},
                    DispatchCase{"FailureTwo", R"({"isSuccess":2,"data":"d","funcName":"getDevice"})", {"fail:getDevice:d"}},
                    DispatchCase{"FailureMinusOne", R"({"isSuccess":-1,"funcName":"getDevice"})", {"fail:getDevice:"}},
                    // Only the integer 1 is success: nothing that a loose reading would turn into 1.
                    DispatchCase{"TrueIsNotOne", R"({"isSuccess":true,"data":"d","funcName":"getDevice"})", {"fail:getDevice:d"}},
                    DispatchCase{"FractionIsNotOne", R"({"isSuccess":1.9,"data":"d","funcName":"getDevice"})", {"fail:getDevice:d"}},
                    DispatchCase{"BeyondThirtyTwoBits", R"({"isSuccess":4294967297,"data":"d","funcName":"getDevice"})", {"fail:getDevice:d"}},
                    DispatchCase{"BelowThirtyTwoBits", R"({"isSuccess":-4294967295,"data":"d","funcName":"getDevice"})", {"fail:getDevice:d"}},
                    DispatchCase{"FailureWithOnlySuccessRegistered", R"({"isSuccess":0,"data":"d","funcName":"onlySuccess"})", {}},
                    DispatchCase{"UnknownName", R"({"isSuccess":1,"data":"d","funcName":"unknown"})", {}},
                    DispatchCase{"NameIsCaseSensitive", R"({"isSuccess":1,"data":"d","funcName":"GETDEVICE"})", {}},
                    // No name is not the empty name.
                    DispatchCase{"NoName", R"({"isSuccess":1,"data":"d"})", {}},
                    DispatchCase{"NoSuccessFlag", R"({"data":"d","funcName":"getDevice"})", {"fail:getDevice:d"}},
                    DispatchCase{"EmptyName", R"({"isSuccess":1,"data":"d","funcName":""})", {"ok::d"}},
                    DispatchCase{"Malformed", R"({"isSuccess":1,"data":"d","funcName":"getDevice")", {}, true},
                    DispatchCase{"WrongType", R"({"isSuccess":"yes","funcName":"getDevice"})", {}, true},
                    DispatchCase{"NotAnObject", R"(["getDevice"])", {}, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(MobileAPITest, ASecondCallbackReplacesTheFirstAndStaysRegistered) {
    MobileAPI::Instance()->AddClientRespose("k", [this](const std::string&) { ran.push_back("first"); });
    MobileAPI::Instance()->AddClientRespose("k", [this](const std::string&) { ran.push_back("second"); });
    for (int i = 0; i < 2; ++i) Deliver(R"({"isSuccess":1,"funcName":"k"})");
    EXPECT_EQ(ran, (std::vector<std::string>{"second", "second"}));
}

TEST_F(MobileAPITest, RemovingTouchesOnlyTheSuccessTable) {
    Note(false, "k");
    MobileAPI::Instance()->DelClientResponse("k");
    MobileAPI::Instance()->DelClientResponse("never registered");
    Deliver(R"({"isSuccess":0,"data":"x","funcName":"k"})");
    EXPECT_EQ(ran, (std::vector<std::string>{"fail:k:x"}));
}

TEST_F(MobileAPITest, ACallbackMayRemoveItselfAndOthersWhileItRuns) {
    auto* api = MobileAPI::Instance();
    // The callback removes its own table entry while it runs. Were the stored function called in
    // place, that removal would destroy the captured api and this, which the lines after it still
    // use.
    api->AddClientRespose("self", [this, api](const std::string& data) {
        api->DelClientResponse("self");
        api->DelClientResponse("other");
        api->AddClientRespose("added", [this](const std::string&) { ran.push_back("added"); });
        ran.push_back("self:" + data);  // its own captures are still alive here
    });
    api->AddClientRespose("other", [this](const std::string&) { ran.push_back("other"); });
    Deliver(R"({"isSuccess":1,"data":"once","funcName":"self"})");
    // self removed itself in the first delivery, so this one finds no callback, and neither does
    // other after it.
    Deliver(R"({"isSuccess":1,"data":"twice","funcName":"self"})");
    Deliver(R"({"isSuccess":1,"funcName":"other"})");
    Deliver(R"({"isSuccess":1,"funcName":"added"})");
    EXPECT_EQ(ran, (std::vector<std::string>{"self:once", "added"}));
}

TEST_F(MobileAPITest, AfterItsObjectIsDestroyedANewBridgeStartsEmpty) {
    auto* first = MobileAPI::Instance();
    EXPECT_EQ(first->gameObject()->name, "MobileAPI");
    EXPECT_EQ(MobileAPI::Instance(), first);
    Note(true, "k");
    engine::Object::Destroy(first->gameObject());
    // The frame lets the destruction take effect, so Instance() below makes a new bridge instead
    // of returning the old one.
    player().Step();
    auto* second = MobileAPI::Instance();
    EXPECT_TRUE(second->onClientRespose.empty());
    Deliver(R"({"isSuccess":1,"funcName":"k"})");
    EXPECT_TRUE(ran.empty());
}

TEST_F(MobileAPITest, RepliesArriveThroughTheFrameLoopAfterTheirDelay) {
    // The last argument is the delay in frames: called in frame n, the reply arrives in n + 3,
    // well within the 5 frames run below.
    host->On("getDevice", ScriptedHost::Reply("getDevice", 1, "{}", 3));
    host->On("openNativeStore", ScriptedHost::NoReply());
    long arrived = 0;
    MobileAPI::Instance()->AddClientRespose("getDevice", [&](const std::string&) { arrived = engine::Time::frameCount(); });
    player().Step();
    long called = engine::Time::frameCount();
    MobileAPI::Instance()->SendMessage("getDevice", "");
    MobileAPI::Instance()->SendMessage("openNativeStore", "");
    player().StepFrames(5);
    EXPECT_EQ(arrived, called + 3);
    ASSERT_EQ(host->calls.size(), 2u);
    EXPECT_EQ(host->calls[0].method, "getDevice");
    EXPECT_EQ(host->calls[0].argument, "");
    EXPECT_EQ(host->getInstanceCalls, 1);  // the host object is kept
    EXPECT_TRUE(log->messages(LogType::Error).empty());
}

TEST_F(MobileAPITest, AFailingHostCallIsOneErrorLineAndAFailedLookupIsTriedAgain) {
    host->failGetInstance = 1;
    host->On("openNativeStore", ScriptedHost::Fails("IllegalStateException: no store"));
    MobileAPI::Instance()->SendMessage("getDevice", "");
    auto errors = log->messages(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Vantor Error = Failed to invoke Interface Android Call err: HostException: "
                              "getInstance failed on purpose",
                              0),
              0u)
        << errors[0];
    EXPECT_TRUE(host->calls.empty());

    MobileAPI::Instance()->SendMessage("openNativeStore", "");
    // The failed lookup was not kept, so the second call looked the host up again; its own error
    // comes from the call. The third call uses the kept object, so the count stays 2.
    EXPECT_EQ(host->getInstanceCalls, 2);
    errors = log->messages(LogType::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], "Vantor Error = Failed to invoke Interface Android Call err: IllegalStateException: no store");
    MobileAPI::Instance()->SendMessage("getDevice", "");
    EXPECT_EQ(host->getInstanceCalls, 2);
    EXPECT_EQ(log->messages(LogType::Error).size(), 2u);
}

TEST_F(MobileAPITest, AHostWithoutAnObjectOrClassIsReportedAndTriedAgain) {
    host->returnNothing = true;
    // The lookup works but yields no object, which is reported as a NullReferenceException and not
    // kept. The second call asks again, gets the host and reaches it: two lookups, one call.
    MobileAPI::AndroidInterfaceCall("getDevice", "");
    host->returnNothing = false;
    MobileAPI::AndroidInterfaceCall("getDevice", "");
    EXPECT_EQ(host->getInstanceCalls, 2);
    EXPECT_EQ(host->calls.size(), 1u);
    // Unregistering reads the current path, so it comes before the path is changed. With both done
    // a new lookup could not succeed, which proves that GetObject() answers from the kept object.
    engine::HostActivity::UnregisterClass(MobileAPI::androidClassPath);
    MobileAPI::androidClassPath = "com.example.Missing";
    EXPECT_EQ(MobileAPI::GetObject(), host);  // once obtained, kept for the process
    auto errors = log->messages(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("NullReferenceException"), std::string::npos);
}

TEST_F(MobileAPITest, AnUnknownHostClassIsAFailure) {
    // Changed before the first call, while no host object is kept yet, so the lookup has to use
    // the wrong path.
    MobileAPI::androidClassPath = "com.example.Missing";
    MobileAPI::Instance()->SendMessage("getDevice", "");
    EXPECT_EQ(log->messages(LogType::Error),
              (std::vector<std::string>{
                  "Vantor Error = Failed to invoke Interface Android Call err: ClassNotFoundException: com.example.Missing"}));
}

TEST_F(MobileAPITest, MalformedAndMissingRepliesRunNothing) {
    host->On("getDevice", ScriptedHost::Raw("{not json", 1));
    host->On("killApp", ScriptedHost::NoReply());
    Note(true, "getDevice");
    MobileAPI::Instance()->SendMessage("getDevice", "");
    MobileAPI::Instance()->SendMessage("killApp", "");
    player().StepFrames(3);
    EXPECT_TRUE(ran.empty());
    // The one exception comes from the unreadable reply; killApp gets no reply, and that leaves no
    // exception.
    EXPECT_EQ(log->messages(LogType::Exception).size(), 1u);
    EXPECT_FALSE(player().stopped());
}

}  // namespace
