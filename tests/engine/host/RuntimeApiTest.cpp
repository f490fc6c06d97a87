/*
 * Checks how metadata images are admitted: MakeMetadataImage builds well-formed bytes,
 * LoadMetadataForAOTAssembly answers with a code, and accepted images are listed by name in
 * RegisteredMetadata. That list is static state, which a new player must start without.
 */
#include "engine/host/RuntimeApi.h"

#include <gtest/gtest.h>

#include <string>

#include "support/PlayerTest.h"

using engine::HomologousImageMode;
using engine::LoadImageErrorCode;
using engine::RuntimeApi;

namespace {

class RuntimeApiTest : public support::PlayerTest {};

TEST_F(RuntimeApiTest, EachImageIsCheckedAndOnlyGoodOnesAreRecorded) {
    const std::string good = RuntimeApi::MakeMetadataImage("mscorlib");
    std::string longer = good;
    longer.push_back('x');
    std::string otherMagic = good;
    otherMagic[0] = 'X';
    // Most bad rows spoil a single property of a good image: one byte less than a header, a
    // changed first byte, version 2, or a length off by one either way. The last row keeps the
    // good bytes and spoils only the mode.
    const struct {
        std::string bytes;
        HomologousImageMode mode;
        const char* name;
    } cases[] = {
        {good, HomologousImageMode::SuperSet, "OK"},
        {RuntimeApi::MakeMetadataImage(""), HomologousImageMode::Consistent, "OK"},
        {"", HomologousImageMode::SuperSet, "BAD_IMAGE_FORMAT"},
        {good.substr(0, RuntimeApi::HeaderSize - 1), HomologousImageMode::SuperSet, "BAD_IMAGE_FORMAT"},
        {otherMagic, HomologousImageMode::SuperSet, "BAD_IMAGE_FORMAT"},
        {RuntimeApi::MakeMetadataImage("x", 2), HomologousImageMode::SuperSet, "UNSUPPORTED_FORMAT_VERSION"},
        {longer, HomologousImageMode::SuperSet, "IMAGE_LENGTH_MISMATCH"},
        {good.substr(0, good.size() - 1), HomologousImageMode::SuperSet, "IMAGE_LENGTH_MISMATCH"},
        {good, static_cast<HomologousImageMode>(7), "UNKNOWN_IMAGE_MODE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::LoadImageErrorCodeName(RuntimeApi::LoadMetadataForAOTAssembly(c.bytes, c.mode)), c.name)
            << c.bytes.size();
    // Two of the nine rows answer OK, so two names are listed, in load order; the good image with
    // the bad mode adds nothing.
    ASSERT_EQ(RuntimeApi::RegisteredMetadata().size(), 2u);
    EXPECT_EQ(RuntimeApi::RegisteredMetadata()[0], "mscorlib");
}

TEST_F(RuntimeApiTest, ANewPlayerStartsWithNoRegistrations) {
    ASSERT_EQ(RuntimeApi::LoadMetadataForAOTAssembly(RuntimeApi::MakeMetadataImage("a"), HomologousImageMode::SuperSet),
              LoadImageErrorCode::OK);
    RestartPlayer();
    EXPECT_TRUE(RuntimeApi::RegisteredMetadata().empty());
}

}  // namespace
