// Avatar-part atlases: cells by size, quality and count with each cell's colour, an atlas smaller than a cell,
// downloaded, cached and corrupt cached atlases, zip archives of parts scaled to the small size, live loads of one
// address, refused addresses and the image cap for user content.
#include "stashel/remote/UGCPartRemoteRequest.h"

#include <cstdint>
#include <vector>

#include "RemoteFixture.h"
#include "stashel/remote/Asset.h"
#include "support/Archives.h"

using namespace remotetest;
using stashel::Assets;
using stashel::UGCPartRemoteRequest;
using Result = stashel::Request::Result;

namespace {

struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
void PrintTo(const Rgb& c, std::ostream* os) { *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")"; }

// The colour of the cell at (column, row), rows counted from the bottom; white beyond whole cells.
Rgb CellColour(int column, int row) {
    return {static_cast<std::uint8_t>(20 + 40 * column), static_cast<std::uint8_t>(20 + 40 * row), 200};
}
constexpr Rgb kStrip{255, 255, 255};

// A PNG atlas of `width` x `height` with cells of `cell` pixels, each of its own colour.
std::string Atlas(int width, int height, int cell) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<size_t>(width) * height * 4);
    for (int top = 0; top < height; ++top) {
        const int y = height - 1 - top;  // PNG rows run from the top
        for (int x = 0; x < width; ++x) {
            const bool inCell = x < width / cell * cell && y < height / cell * cell;
            const Rgb c = inCell ? CellColour(x / cell, y / cell) : kStrip;
            rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
        }
    }
    return support::EncodePng(width, height, rgba);
}

Rgb At(const engine::Texture2D& texture, int x, int y) {
    const engine::Color c = texture.GetPixel(x, y);
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
    return {byte(c.r), byte(c.g), byte(c.b)};
}

class UGCPartRemoteRequestTest : public RemoteFixture {
protected:
    std::shared_ptr<UGCPartRemoteRequest> LoadToEnd(int count, const std::string& address) {
        auto request = stashel::Asset::LoadUGCPartRemoteImageAsync(count, address, "origin");
        EXPECT_TRUE(request);
        if (request) {
            EXPECT_TRUE(Run(*request));
        }
        return request;
    }
    // Every cell is uniform in the colour of its place in the atlas.
    void ExpectCells(const UGCPartRemoteRequest& request, int side,
                     const std::vector<std::pair<std::string, Rgb>>& expected) {
        ASSERT_EQ(request.assets.size(), expected.size());
        for (const auto& [name, colour] : expected) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(request.assets.contains(name));
            const engine::Texture2D& cell = *request.assets.at(name);
            EXPECT_EQ(cell.name, name);
            ASSERT_EQ(cell.width, side);
            ASSERT_EQ(cell.height, side);
            for (auto [x, y] : {std::pair{0, 0}, {side - 1, 0}, {0, side - 1}, {side - 1, side - 1}})
                EXPECT_EQ(At(cell, x, y), colour) << x << "," << y;
        }
    }
};

struct CutCase {
    std::string name;
    int width, height;
    std::string quality;
    int count;
    std::vector<std::pair<std::string, Rgb>> cells;
};

TEST_F(UGCPartRemoteRequestTest, AtlasesAreCutFromTheBottomLeftByQualityAndCount) {
    const std::vector<CutCase> cases{
        {"512 High 4", 512, 512, "High", 4,
         {{"1", CellColour(0, 0)}, {"1_alpha", CellColour(1, 0)}, {"2", CellColour(0, 1)},
          {"2_alpha", CellColour(1, 1)}}},
        {"512 Low 3", 512, 512, "Low", 3, {{"1", CellColour(0, 0)}, {"1_alpha", CellColour(1, 0)}, {"2", CellColour(2, 0)}}},
        {"512 Low 6 goes on in the next row", 512, 512, "Low", 6,
         {{"1", CellColour(0, 0)}, {"1_alpha", CellColour(1, 0)}, {"2", CellColour(2, 0)}, {"2_alpha", CellColour(3, 0)},
          {"3", CellColour(0, 1)}, {"3_alpha", CellColour(1, 1)}}},
        // One whole cell: the strips above and to the right are ignored, and the cell is the bottom one.
        {"300 High 4", 300, 300, "High", 4, {{"1", CellColour(0, 0)}}},
        {"count 0 cuts one", 512, 256, "High", 0, {{"1", CellColour(0, 0)}}},
        {"more than it holds", 256, 512, "High", 9, {{"1", CellColour(0, 0)}, {"1_alpha", CellColour(0, 1)}}},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Assets::Quality = c.quality;
        const int side = c.quality == "High" ? 256 : 128;
        const std::string path = Local(c.name + ".png", Atlas(c.width, c.height, side));
        auto request = LoadToEnd(c.count, path);
        ASSERT_EQ(request->result, Result::Success) << request->error.value_or("");
        EXPECT_FALSE(request->asset);  // the atlas is cut up
        ExpectCells(*request, side, c.cells);
    }
}

TEST_F(UGCPartRemoteRequestTest, AnAtlasSmallerThanOneCellFails) {
    Assets::Quality = "High";
    const std::string path = Local("small.png", Atlas(300, 200, 256));
    auto request = LoadToEnd(2, path);
    EXPECT_EQ(request->result, Result::Failed);
    EXPECT_EQ(request->error, "SplitTextures Error");
    EXPECT_TRUE(request->assets.empty());
    EXPECT_TRUE(log->Contains("图片分割失败:" + path));
}

TEST_F(UGCPartRemoteRequestTest, DownloadedCachedAndCorruptCachedAtlasesGiveTheSameCells) {
    Assets::Quality = "Low";
    Serve("part.png", Atlas(256, 128, 128));
    Serve("Part.bin", Atlas(256, 128, 128));  // decoded here, not by the transfer
    const std::vector<std::pair<std::string, Rgb>> cells{{"1", CellColour(0, 0)}, {"1_alpha", CellColour(1, 0)}};
    struct Case {
        std::string name, served;
        bool corruptCopy;
        size_t gets;  // in all, for the address
    };
    for (const Case& c : {Case{"downloaded", "part.png", false, 1}, Case{"cached", "part.png", false, 1},
                          Case{"corrupt copy", "part.png", true, 2}, Case{"decoded here", "Part.bin", false, 1}}) {
        SCOPED_TRACE(c.name);
        const std::string address = https->url(c.served);
        if (c.corruptCopy) PutCached(address, "garbage");
        auto request = LoadToEnd(2, address);
        ASSERT_EQ(request->result, Result::Success) << request->error.value_or("");
        ExpectCells(*request, 128, cells);
        request->Release();
        Settle();
        EXPECT_EQ(https->Count("GET", c.served), c.gets);
        EXPECT_EQ(Cached(address), Atlas(256, 128, 128));
    }
}

TEST_F(UGCPartRemoteRequestTest, ZipPartsAreScaledToTheSmallSize) {
    Assets::Quality = "High";
    const std::string zip = support::MakeZip({{"hat.png", support::SolidPng(512, 512, 10, 200, 30)},
                                              {"hat_alpha.png", support::SolidPng(256, 256, 90, 90, 90)},
                                              {"notes/", ""}});
    Serve("parts.zip", zip);
    auto request = LoadToEnd(4, https->url("parts.zip"));
    ASSERT_EQ(request->result, Result::Success) << request->error.value_or("");
    ASSERT_EQ(request->assets.size(), 3u);
    const auto& hat = *request->assets.at("hat.png");
    EXPECT_EQ(hat.width, 256);
    EXPECT_EQ(hat.name, "hat.png");
    EXPECT_EQ(At(hat, 255, 255), (Rgb{10, 200, 30}));
    EXPECT_EQ(request->assets.at("hat_alpha.png")->width, 256);
    EXPECT_EQ(request->assets.at("notes/")->width, 256);  // a folder entry: a blank texture, scaled

    // A repeated name fails the load; the cached copy stays.
    const std::string twice =
        Renamed(support::MakeZip({{"a.png", support::SolidPng(4, 4, 1, 2, 3)}, {"b.png", ""}}), "b.png", "a.png");
    Serve("twice.zip", twice);
    auto failed = LoadToEnd(4, https->url("twice.zip"));
    EXPECT_EQ(failed->result, Result::Failed);
    EXPECT_NE(failed->error.value_or("").find("a.png"), std::string::npos);
    Settle();
    EXPECT_EQ(Cached(https->url("twice.zip")), twice);
}

TEST_F(UGCPartRemoteRequestTest, ASecondLoadWhileTheFirstIsLiveGetsTheFirst) {
    Assets::Quality = "Low";
    const std::string path = Local("a.png", Atlas(256, 256, 128));
    auto first = UGCPartRemoteRequest::Load(2, path, "first");
    auto second = UGCPartRemoteRequest::Load(4, path, "second");
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->refCount(), 2);
    EXPECT_EQ(first->textureCount, 2);
    EXPECT_EQ(first->originPath, "first");
    // Avatar parts keep their own table: an image load of the address is another request.
    EXPECT_EQ(stashel::RemoteImageRequest::Loaded.count(path), 0u);
    ASSERT_TRUE(Run(*first));
    EXPECT_EQ(first->assets.size(), 2u);
}

TEST_F(UGCPartRemoteRequestTest, RefusedAddressesAndImagesBeyondTheCapFail) {
    for (const std::string address : {"", "parts/a.png"}) {
        log->Clear();
        EXPECT_FALSE(UGCPartRemoteRequest::Load(2, address, ""));
        auto errors = log->messages(engine::LogType::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("UGCPartRemoteRequest Error Url:" + address + ",", 0), 0u) << errors[0];
    }
    // A part wider than the engine's cap for outside images is never decoded; one line names it and its size.
    const std::string path = Local("wide.png", support::SolidPng(engine::Texture2D::kMaxImageSide + 1, 1, 0, 0, 0));
    log->Clear();
    auto request = LoadToEnd(2, path);
    EXPECT_EQ(request->result, Result::Failed);
    const std::string size = std::to_string(engine::Texture2D::kMaxImageSide + 1) + "x1";
    EXPECT_NE(request->error.value_or("").find(size), std::string::npos) << request->error.value_or("");
    const auto errors = log->messages(engine::LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "UGCPartRemoteRequest refused " + path + ": " + request->error.value_or(""));
}

// Every entry of a zip becomes a texture of the part size, however small its image, or a blank one when it does
// not decode: those textures count against the load's pixels too, so a small zip of many tiny entries cannot make
// hundreds of megabytes of them.
TEST_F(UGCPartRemoteRequestTest, AZipOfManyTinyEntriesIsRefusedForTheTexturesItWouldMake) {
    Assets::Quality = "High";  // parts of 256 x 256: 256 of them fill what one load may hold
    std::vector<support::ZipItem> tiny;
    for (int i = 0; i < 300; ++i) {
        std::string name = std::to_string(i);
        name += i % 2 ? ".png" : ".bin";
        tiny.push_back({name, i % 2 ? support::SolidPng(1, 1, 1, 2, 3) : std::string("no image")});
    }
    Serve("tiny.zip", support::MakeZip(tiny));
    tiny.resize(200);
    Serve("fewer.zip", support::MakeZip(tiny));
    auto refused = LoadToEnd(2, https->url("tiny.zip"));
    EXPECT_EQ(refused->result, Result::Failed);
    EXPECT_NE(refused->error.value_or("").find("16777216 pixels"), std::string::npos) << refused->error.value_or("");
    EXPECT_TRUE(refused->assets.empty());
    auto fits = LoadToEnd(2, https->url("fewer.zip"));
    EXPECT_EQ(fits->result, Result::Success) << fits->error.value_or("");
    EXPECT_EQ(fits->assets.size(), 200u);
    refused->Release();
    fits->Release();
    Settle();
}

// The cap holds for a part the transfer decoded (its own cap is a device's largest texture) and for a zip's
// entries together; the load fails with one line, is not retried and leaves nothing cached.
TEST_F(UGCPartRemoteRequestTest, PartsBeyondTheCapForUserContentAreRefusedWithOneLine) {
    stashel::Downloader::MaxRetryTimes = 2;
    Assets::Quality = "Low";
    const int over = engine::Texture2D::kMaxImageSide + 1;
    Serve("wide.png", support::SolidPng(over, 1, 0, 0, 0));
    Serve("many.zip", support::MakeZip({{"1.png", ForgedPng(3000, 3000)}, {"2.png", ForgedPng(3000, 3000)}}));
    struct Case {
        std::string name, served, why;
    };
    for (const Case& c : {Case{"decoded by the transfer", "wide.png", "image of " + std::to_string(over) + "x1"},
                          Case{"zip entries together", "many.zip", "2.png: image of 3000x3000 passes"}}) {
        SCOPED_TRACE(c.name);
        https->ClearLog();
        log->Clear();
        const std::string address = https->url(c.served);
        auto request = LoadToEnd(2, address);
        EXPECT_EQ(request->result, Result::Failed);
        const std::string error = request->error.value_or("");
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_EQ(log->messages(engine::LogType::Error),
                  std::vector<std::string>{"UGCPartRemoteRequest refused " + address + ": " + error});
        EXPECT_TRUE(request->assets.empty());
        EXPECT_EQ(https->Count("GET", c.served), 1u);
        request->Release();
        Settle();
        EXPECT_FALSE(Cached(address).has_value());
    }
}

}  // namespace
