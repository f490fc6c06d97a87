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
        std::unique_ptr<Map> answer;
        std::vector<std::string> lines;
    };
    std::vector<Case> cases;
    cases.push_back({"no map", nullptr, {"pellion getOpenId success"}});
    cases.push_back({"empty map", std::make_unique<Map>(Map::object()), {"pellion getOpenId success"}});
    cases.push_back({"entries",
                     std::make_unique<Map>(Map{{"z", "open-1"}, {"a", nullptr}, {"n", 12}, {"nested", Map{{"k", true}}},
                                               {"AccessToken", "SECRET"}}),
                     {"pellion getOpenId success", "pellion key z : open-1", "pellion key a : ", "pellion key n : 12",
                      R"(pellion key nested : {"k":true})", "pellion key AccessToken : ***"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->Clear();
        tazu::GetOpenIdCallbackImpl().onSuccess(c.answer.get());
        EXPECT_EQ(Lines(), c.lines);
    }
    EXPECT_FALSE(log->Contains("SECRET"));
}

TEST_F(PellionImplTest, FailuresAndTheLogOutAreLoggedAtInformationLevelAndFlushNothing) {
    auto sdk = std::make_shared<engine::analytics::RecordingSdk>();
    engine::analytics::Sdk::Install(sdk);
    tazu::GetOpenIdCallbackImpl().onFailed("gone");
    tazu::LogoutCallbackImpl().onCompleted();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"pellion getOpenId failed  with message gone", "pellion logout callback"}));
    EXPECT_TRUE(sdk->calls().empty());
}

}  // namespace
