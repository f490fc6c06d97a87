/*
 * Checks how the host's device answer is read from JSON and turned into request headers. Absent
 * and null fields become empty optionals, while an empty string stays a value of its own; the
 * headers leave out both. A value of the wrong kind makes the whole parse fail instead of giving a
 * partly filled record.
 */
#include <gtest/gtest.h>

#include "Assets/Scripts/AppLanuch/AppDeviceRes.h"
#include "Assets/Scripts/AppLanuch/DeviceInfo.h"
#include "engine/io/Json.h"

using namespace tazu;

namespace {

// The name becomes the suffix of the test's name, so it may hold only letters, digits and
// underscores and must be unique.
struct HeaderCase {
    std::string name;
    std::string device;
    HeaderMap headers;
};
// The test framework finds this by argument lookup and prints a failing case by its name instead
// of its raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }


class HeaderInfoTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderInfoTest, HoldsTheNonEmptyFieldsInRecordOrder) {
    auto info = engine::ParseRecord<DeviceInfo>(GetParam().device);
    ASSERT_TRUE(info);
    // The comparison includes the order: version, uuid, platform, mobile, environment, however the
    // JSON orders its keys.
    EXPECT_EQ(info->headerInfo(), GetParam().headers);
}

INSTANTIATE_TEST_SUITE_P(
    Records, HeaderInfoTest,
    testing::Values(
        HeaderCase{"AllAbsent", "{}", {}},
        HeaderCase{"AllEmpty", R"({"version":"","uuid":"","platform":"","mobile":"","environment":""})", {}},
        HeaderCase{"UuidAndEnvironment", R"({"environment":"prod","uuid":"u-1"})", {{"uuid", "u-1"}, {"environment", "prod"}}},
        HeaderCase{"All", R"({"environment":"test","mobile":"Pixel","platform":"android","uuid":"u","version":"1.2.0"})",
                   {{"version", "1.2.0"}, {"uuid", "u"}, {"platform", "android"}, {"mobile", "Pixel"},
                    {"environment", "test"}}},
        HeaderCase{"NullAndUnknownKeys", R"({"version":null,"uuid":"u","extra":5})", {{"uuid", "u"}}}),
    [](const auto& info) { return info.param.name; });

TEST(DeviceRecordsTest, AbsentAndEmptyTextsStayDistinct) {
    auto info = engine::ParseRecord<DeviceInfo>(R"({"uuid":"","environment":"prod"})");
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->version);
    ASSERT_TRUE(info->uuid);
    EXPECT_EQ(*info->uuid, "");
    // Writing the record back drops the absent version but keeps the empty uuid, so the difference
    // survives a round trip.
    EXPECT_EQ(engine::Json(*info).dump(), R"({"environment":"prod","uuid":""})");
    HeaderMap headers = info->headerInfo();
    // The caller changes its own copy. The record still yields one header, the environment, as the
    // empty uuid is left out.
    headers.emplace_back("changed", "by the caller");
    EXPECT_EQ(info->headerInfo().size(), 1u);
}

TEST(DeviceRecordsTest, AnAnswerWithoutADeviceRecordHasNone) {
    auto answer = engine::ParseRecord<AppDeviceRes>(R"({"isShowAppleLogin":true})");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->deviceInfo);
    EXPECT_TRUE(answer->isShowAppleLogin);
    EXPECT_FALSE(answer->isShowChannelLogin);
    // An explicit null counts as an absent record and does not fail the parse.
    EXPECT_FALSE(engine::ParseRecord<AppDeviceRes>(R"({"deviceInfo":null})")->deviceInfo);
    auto full = engine::ParseRecord<AppDeviceRes>(R"({"deviceInfo":{"uuid":"u"},"isShowChannelLogin":true})");
    ASSERT_TRUE(full && full->deviceInfo);
    EXPECT_EQ(full->deviceInfo->uuid, "u");
    EXPECT_TRUE(full->isShowChannelLogin);
    // Writing and reading again must keep the nested record, so the headers of both are compared.
    auto again = engine::ParseRecord<AppDeviceRes>(engine::ToJson(*full));
    ASSERT_TRUE(again && again->deviceInfo);
    EXPECT_EQ(again->deviceInfo->headerInfo(), full->deviceInfo->headerInfo());
}

// The wrong kind is caught at each depth: inside the nested record, in place of it, in a flag, and
// as the whole document. Null is accepted for a field but not for the answer itself.
TEST(DeviceRecordsTest, ValuesOfTheWrongKindGiveNoRecord) {
    for (const char* text : {R"({"deviceInfo":{"uuid":5}})", R"({"deviceInfo":"u"})", R"({"isShowAppleLogin":"yes"})",
                             R"([1])", "null", "{"})
        EXPECT_FALSE(engine::ParseRecord<AppDeviceRes>(text)) << text;
}

}  // namespace
