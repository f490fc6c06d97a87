/*
 * Drives the static calls of PellionAPI against a recording SDK and compares two records: the
 * operations that SDK received and the messages the player logged. The two plain tests cover the
 * way out, meaning the order of the calls and their arguments. The parameterised test covers the
 * way back, where a scripted answer arrives while the player steps and the bridge logs it and may
 * ask for a flush. Credentials in the test data contain the word SECRET, so one search of the log
 * shows whether any got through.
 */
#include "Assets/Scripts/AppLanuch/PellionAPI.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/analytics/RecordingSdk.h"
#include "support/PlayerTest.h"

using engine::analytics::Map;
using engine::analytics::RecordingSdk;
using tazu::PellionAPI;

namespace {

// The bridge against the desktop player's recording SDK.
class PellionAPITest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        sdk = std::make_shared<RecordingSdk>();
        // Has to come before any bridge call. Each test gets a new recorder, and the fixture keeps
        // its own pointer to read it afterwards.
        engine::analytics::Sdk::Install(sdk);
    }

    // Reduces the recorded calls to their names in call order, so one comparison covers which
    // calls were made, how often and in what order.
    std::vector<std::string> Operations() const {
        std::vector<std::string> names;
        for (const auto& call : sdk->calls()) names.push_back(call.operation);
        return names;
    }
    // Checks the level of each line while collecting, so a warning or an error fails the test even
    // if its text matches. EXPECT is needed here because ASSERT does not compile in a function
    // that returns a value.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const auto& line : log->lines()) {
            EXPECT_EQ(line.type, engine::LogType::Log) << line.message;
            lines.push_back(line.message);
        }
        return lines;
    }

    std::shared_ptr<RecordingSdk> sdk;
};

TEST_F(PellionAPITest, StartEngineStartsTracksAndInitialisesInThatOrderWithoutLoggingTheToken) {
    PellionAPI::StartEngine("tok-SECRET", "client-7");
    // ASSERT ends the test on a mismatch, because the indexing below needs three recorded calls.
    ASSERT_EQ(Operations(), (std::vector<std::string>{"Start", "EnableAutoTrack", "Initialize"}));
    EXPECT_EQ(sdk->calls()[0].arguments,
              (Map{{"accessToken", "tok-SECRET"}, {"clientId", "client-7"}, {"mode", 0}, {"channel", "base_channel"}}));
    EXPECT_EQ(sdk->calls()[1].arguments,
              (Map{{"eventMask", 227}, {"properties", Map{{"auto_track_key", "auto_track_value"}}}}));
    EXPECT_EQ(sdk->calls()[2].arguments, (Map{{"clientId", "client-7"},
                                              {"nickname", "quav"},
                                              {"version", 1},
                                              {"openId", ""},
                                              {"syncAttribution", true}}));
    // The whole log is compared, so this also shows that the token is not logged: there is one
    // line, with nothing after its trailing space.
    EXPECT_EQ(Lines(), std::vector<std::string>{"pellion initialize "});
}

TEST_F(PellionAPITest, TheOtherCallsReachTheSdkWithTheirArguments) {
    PellionAPI::Initialize("client-8");
    PellionAPI::ResetClientID("client-9");
    const Map params{{"b", 2}, {"a", "x"}};
    PellionAPI::DryRunEventWithCallback("trace-1", params);
    ASSERT_EQ(Operations(), (std::vector<std::string>{"Initialize", "ResetClientId", "QueryDryRun"}));
    EXPECT_EQ(sdk->calls()[0].arguments["clientId"], "client-8");
    EXPECT_EQ(sdk->calls()[1].arguments, (Map{{"newClientId", "client-9"}}));
    EXPECT_EQ(sdk->calls()[2].arguments, (Map{{"traceId", "trace-1"}, {"params", params}}));
    // Only Initialize logs at the call itself; the reset and the query add no line of their own.
    EXPECT_EQ(Lines(), std::vector<std::string>{"pellion initialize "});
}

// Each answer of the SDK to the calls the bridge makes: the lines it logs (after the call's own) and whether the
// queued events are flushed.
struct AnswerCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    void (*call)();
    void (*script)(RecordingSdk&);
    // Compared as a whole and in order; an empty list means that the answer must log nothing.
    std::vector<std::string> lines;
    bool flushes;
};
// Found by GoogleTest through the argument's type; without it a failure would print the raw bytes
// of the struct.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

// These wrappers give three calls with different parameters the one signature that
// AnswerCase::call takes.
void CallInitialize() { PellionAPI::Initialize("c"); }
void CallReset() { PellionAPI::ResetClientID("c"); }
void CallDryRun() { PellionAPI::DryRunEventWithCallback("t", Map::object()); }

// Lives at namespace scope because the scripts pass its address when the answer arrives, after the
// lambda that set the script has returned. The nested token checks masking below the top level.
const Map kResponse{{"openId", "o-1"}, {"access_token", "SECRET-1"}, {"user", Map{{"refreshToken", "SECRET-2"}}}};

class PellionAnswerTest : public PellionAPITest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(PellionAnswerTest, LogsAndFlushesAsTheAnswerSays) {
    const AnswerCase& c = GetParam();
    c.script(*sdk);
    c.call();
    // Drops what the call itself left, such as the "pellion initialize " line and the "Initialize"
    // operation, so that only the effects of the answer are compared.
    log->Clear();
    sdk->ClearCalls();
    EXPECT_TRUE(Lines().empty());
    player().Step();  // the answer arrives on a later frame
    player().Step();
    EXPECT_EQ(Lines(), c.lines);
    // An exact list, so a second flush or any other SDK call made during these frames fails as
    // well.
    EXPECT_EQ(Operations(), c.flushes ? std::vector<std::string>{"Flush"} : std::vector<std::string>{});
    EXPECT_FALSE(log->Contains("SECRET"));
}

// Only a successful initialisation or reset flushes. Failures do not, and neither does any answer
// to the dry-run query.
INSTANTIATE_TEST_SUITE_P(
    Answers, PellionAnswerTest,
    ::testing::Values(
        AnswerCase{"InitializeFailed", CallInitialize,
                   [](RecordingSdk& s) { s.ScriptInitialize([](auto& cb) { cb.onFailed("no network"); }); },
                   {"pellion initialize failed  with message no network"}, false},
        AnswerCase{"InitializeSucceededWithoutAMap", CallInitialize,
                   [](RecordingSdk& s) { s.ScriptInitialize([](auto& cb) { cb.onSuccess(nullptr); }); },
                   {"pellion initialize success"}, true},
        AnswerCase{"InitializeSucceededWithAMap", CallInitialize,
                   [](RecordingSdk& s) { s.ScriptInitialize([](auto& cb) { cb.onSuccess(&kResponse); }); },
                   {"pellion initialize success",
                    R"(pellion initalize response :{"openId":"o-1","access_token":"***","user":{"refreshToken":"***"}})"},
                   true},
        AnswerCase{"ResetFailed", CallReset,
                   [](RecordingSdk& s) { s.ScriptResetClientId([](auto& cb) { cb.onFailed("busy"); }); },
                   {"pellion reset failed  with message busy"}, false},
        AnswerCase{"ResetSucceeded", CallReset,
                   [](RecordingSdk& s) { s.ScriptResetClientId([](auto& cb) { cb.onSuccess(); }); },
                   {"pellion reset success"}, true},
        AnswerCase{"QueryFailed", CallDryRun,
                   [](RecordingSdk& s) { s.ScriptQueryDryRun([](auto& cb) { cb.onFailed("denied"); }); },
                   {"pellion query failed  with message denied"}, false},
        AnswerCase{"QueryEmpty", CallDryRun,
                   [](RecordingSdk& s) { s.ScriptQueryDryRun([](auto& cb) { cb.onEmpty(); }); }, {}, false},
        AnswerCase{"QueryPay", CallDryRun,
                   [](RecordingSdk& s) {
                       s.ScriptQueryDryRun([](auto& cb) { cb.onTrackPay(3, "co", &kResponse); });
                   },
                   {}, false},
        AnswerCase{"QueryKeyActive", CallDryRun,
                   [](RecordingSdk& s) { s.ScriptQueryDryRun([](auto& cb) { cb.onTrackKeyActive("co", nullptr); }); },
                   {}, false}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

}  // namespace
