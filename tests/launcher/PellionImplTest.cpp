/*
 * Creates the callback objects directly, calls their answer methods as the SDK would, and compares
 * the lines they log. The masking is reached by two routes: a map given to the initialisation's
 * success and a text given to the query's failure. In both, the value of a credential must turn
 * into *** while the text around it stays as it was. The last test installs a recording SDK only
 * to show that nothing reaches it.
 */
#include "Assets/Scripts/AppLanuch/PellionImpl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/analytics/RecordingSdk.h"
#include "support/PlayerTest.h"

using engine::analytics::Map;

namespace {

// The callbacks that the game code hands to the SDK itself; the bridge's own ones are tested through its calls.
class PellionImplTest : public support::PlayerTest {
protected:
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const auto& line : log->lines()) {
            EXPECT_EQ(line.type, engine::LogType::Log) << line.message;
            lines.push_back(line.message);
        }
        return lines;
    }
};

TEST_F(PellionImplTest, TheOpenIdAnswerLogsOneLinePerEntryInOrderWithTokensMasked) {
    struct Case {
        const char* name;
        // A null pointer stands for an answer without a map, which is a different input from an
        // empty map although both log only the success line.
        std::unique_ptr<Map> answer;
        std::vector<std::string> lines;
    };
    // Filled with push_back because the unique_ptr makes Case move-only, and an initializer list
    // would have to copy its elements.
    std::vector<Case> cases;
    cases.push_back({"no map", nullptr, {"pellion getOpenId success"}});
    cases.push_back({"empty map", std::make_unique<Map>(Map::object()), {"pellion getOpenId success"}});
    // Covers the text form of each kind of value: a string appears without quotes, null as nothing
    // after the colon, a number as digits and a nested map as JSON. With "z" before "a", sorted
    // output would fail.
    cases.push_back({"entries",
                     std::make_unique<Map>(Map{{"z", "open-1"}, {"a", nullptr}, {"n", 12}, {"nested", Map{{"k", true}}},
                                               {"AccessToken", "SECRET"}}),
                     {"pellion getOpenId success", "pellion key z : open-1", "pellion key a : ", "pellion key n : 12",
                      R"(pellion key nested : {"k":true})", "pellion key AccessToken : ***"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the lines of the earlier cases would still be in the log and the
        // comparison would fail from the second case on.
        log->Clear();
        tazu::GetOpenIdCallbackImpl().onSuccess(c.answer.get());
        EXPECT_EQ(Lines(), c.lines);
    }
    // The log is cleared before each case, so this search sees only the lines of the last one,
    // which is the case that holds the marker.
    EXPECT_FALSE(log->Contains("SECRET"));
}

TEST_F(PellionImplTest, CredentialsInAnswersAndFailureTextsAreMaskedAndNothingElse) {
    // Each case uses one route: an empty failure sends the answer through the success callback,
    // any other text goes through the failure callback and the answer is ignored.
    struct Case {
        const char* name;
        Map answer;           // logged by the initialisation's success, unless null
        std::string failure;  // logged by the dry-run query's failure, unless empty
        std::string logged;   // what follows the line's fixed text
    };
    // The cases fix where masking starts and ends. A key such as "api_key" is masked but "monkey"
    // is not, and a masked key loses its whole value, so the object under "secretKey" becomes one
    // ***. JSON inside a text is masked and escaped again at each level, while "[1, 2]" keeps its
    // space. In a failure, a bearer token ends at the blank before "at /init" and a query value
    // ends at "&", so "x=1" stays.
    const std::vector<Case> cases{
        {"keys that name a credential",
         Map{{"authorization", "Bearer S1"}, {"accessKey", "S2"}, {"api_key", "S3"}, {"X-Api-Key", "S4"},
             {"client_secret", "S5"}, {"Password", "S6"}, {"sessionId", "S7"}, {"refresh-token", "S8"},
             {"secretKey", Map{{"k", "S9"}}}},
         "",
         R"({"authorization":"***","accessKey":"***","api_key":"***","X-Api-Key":"***","client_secret":"***",)"
         R"("Password":"***","sessionId":"***","refresh-token":"***","secretKey":"***"})"},
        {"keys that only hold \"key\" keep their values",
         Map{{"auto_track_key", "auto_track_value"}, {"keyboard", "k"}, {"monkey", 1}, {"openId", "o-1"}}, "",
         R"({"auto_track_key":"auto_track_value","keyboard":"k","monkey":1,"openId":"o-1"})"},
        {"JSON held in a text, at two levels",
         Map{{"data", R"({"token":"S1","inner":"{\"password\":\"S2\",\"n\":1}","ok":true})"}, {"list", "[1, 2]"}},
         "", R"({"data":"{\"token\":\"***\",\"inner\":\"{\\\"password\\\":\\\"***\\\",\\\"n\\\":1}\",\"ok\":true}",)"
             R"("list":"[1, 2]"})"},
        {"a bearer token in a text value", Map{{"note", "sent Authorization: bearer S1.x-y"}}, "",
         R"({"note":"sent Authorization: bearer ***"})"},
        {"a bearer token in a failure", nullptr, "401 for Authorization: Bearer S1/a+b= at /init",
         "401 for Authorization: Bearer *** at /init"},
        {"a query credential in a failure", nullptr, "cannot reach https://h/i?access_token=S1&x=1; key=2",
         "cannot reach https://h/i?access_token=***&x=1; key=2"},
        {"a quoted credential in a failure", nullptr, R"(bad answer {"session" : "S1", "code": 3)",
         R"(bad answer {"session" : "***", "code": 3)"},
        {"a failure that is JSON", nullptr, R"({"error":"expired","apiKey":"S1"})",
         R"({"error":"expired","apiKey":"***"})"},
        {"a quoted credential holding an object or a list, in a failure that is no whole JSON", nullptr,
         R"(oops {"token": ["S1", "S2"], "secret": {"k": "S3"}, "code": 3)", R"(oops {"token": ***, "secret": ***, "code": 3)"},
        {"a header's credential after its scheme", nullptr, "401 with Authorization: Basic dXNlcjpTMQ== at /init",
         "401 with Authorization: Basic *** at /init"},
        {"a failure with nothing to mask", nullptr, "no network (token expired)", "no network (token expired)"},
        {"a scheme's name in plain words", nullptr, "basic setup failed: session: none", "basic setup failed: session: none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->Clear();
        if (c.failure.empty()) {
            // Called directly, so the lines are in the log as soon as it returns and no frame has
            // to be stepped.
            tazu::InitializeCallbackImpl().onSuccess(&c.answer);
            EXPECT_EQ(Lines(), (std::vector<std::string>{"pellion initialize success",
                                                         "pellion initalize response :" + c.logged}));
        } else {
            tazu::QueryDryRunCallbackImpl().onFailed(c.failure);
            EXPECT_EQ(Lines(), std::vector<std::string>{"pellion query failed  with message " + c.logged});
        }
        // Looks for the first marker only; the others, S2 to S9, are covered by the exact
        // comparison above.
        EXPECT_FALSE(log->Contains("S1"));
    }
}

TEST_F(PellionImplTest, FailuresAndTheLogOutAreLoggedAtInformationLevelAndFlushNothing) {
    // Installed before the callbacks run, so that a flush made by either of them would be
    // recorded.
    auto sdk = std::make_shared<engine::analytics::RecordingSdk>();
    engine::analytics::Sdk::Install(sdk);
    tazu::GetOpenIdCallbackImpl().onFailed("gone");
    tazu::LogoutCallbackImpl().onCompleted();
    // The level named in the test's title is checked inside Lines().
    EXPECT_EQ(Lines(), (std::vector<std::string>{"pellion getOpenId failed  with message gone", "pellion logout callback"}));
    EXPECT_TRUE(sdk->calls().empty());
}

}  // namespace
