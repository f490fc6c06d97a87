// The cutting and scaling of avatar parts on their own: the bilinear formula pixel by pixel, a texture of the target
// size returned as it is, and a texture without a whole cell.
#include "stashel/remote/UGCPartRemoteRequestHandler.h"

#include <cmath>

#include "support/PlayerTest.h"

using stashel::UGCPartRemoteRequestHandler;

namespace {

using UGCPartRemoteRequestHandlerTest = support::PlayerTest;

std::array<long, 3> Bytes(const engine::Color& c) {
    return {std::lround(c.r * 255), std::lround(c.g * 255), std::lround(c.b * 255)};
}

TEST_F(UGCPartRemoteRequestHandlerTest, ScalingSamplesTheSourceAtXTimesWidthLessOneOverTheTarget) {
    // Black, red / green, blue, from the bottom left.
    auto source = std::make_shared<engine::Texture2D>(2, 2);
    source->name = "part";
    source->SetPixel(0, 0, {0, 0, 0, 1});
    source->SetPixel(1, 0, {1, 0, 0, 1});
    source->SetPixel(0, 1, {0, 1, 0, 1});
    source->SetPixel(1, 1, {0, 0, 1, 1});
    auto scaled = UGCPartRemoteRequestHandler::ScaleTexture(source, 4, 4);
    ASSERT_EQ(scaled->width, 4);
    ASSERT_EQ(scaled->height, 4);
    EXPECT_EQ(scaled->name, "part");
    // fx = x / 4 and fy = y / 4: the last column and row sample three quarters of the way, never the far pixels.
    struct Pixel {
        int x, y;
        std::array<long, 3> rgb;
    };
    for (const Pixel& p : {Pixel{0, 0, {0, 0, 0}}, Pixel{2, 0, {128, 0, 0}}, Pixel{0, 2, {0, 128, 0}},
                           Pixel{2, 1, {96, 32, 32}}, Pixel{3, 3, {48, 48, 143}}, Pixel{1, 3, {16, 143, 48}}}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(Bytes(scaled->GetPixel(p.x, p.y)), p.rgb);
    }
    // A source of the target's size comes back as it is.
    EXPECT_EQ(UGCPartRemoteRequestHandler::ScaleTexture(scaled, 4, 4), scaled);
}

TEST_F(UGCPartRemoteRequestHandlerTest, ATextureWithoutAWholeCellGivesNoCells) {
    auto texture = std::make_shared<engine::Texture2D>(255, 512);
    EXPECT_FALSE(UGCPartRemoteRequestHandler::SplitTextures(texture, 256, 2));
    EXPECT_TRUE(log->Contains("SplitTextures:"));
    EXPECT_FALSE(UGCPartRemoteRequestHandler::SplitTextures(texture, 0, 2));
}

}  // namespace
