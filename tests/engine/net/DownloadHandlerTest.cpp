// Receivers kept in memory: a body is bounded by its listed size or the setting and by what it announces, and is
// refused as it arrives, not once it is whole; an image beyond the largest texture is refused as too large.
#include "engine/net/DownloadHandler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/io/Files.h"
#include "engine/net/NetworkSettings.h"
#include "engine/image/Texture2D.h"
#include "engine/net/WebRequest.h"
#include "support/Archives.h"
#include "support/ContentServer.h"
#include "support/PlayerTest.h"

using namespace engine;
namespace fs = std::filesystem;
using support::Script;

namespace {

// The setting during these tests, 65536 bytes: small enough that a body of sixteen times the bound
// is still quick to serve.
constexpr uint64_t kBound = 64 * 1024;

// Serves files from a folder on a local server under a small body bound. The network settings are
// static and shared by the whole process, so the values found at the start are put back at the
// end.
class DownloadHandlerTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        settingBefore_ = NetworkSettings::maxBodyBytes;
        NetworkSettings::maxBodyBytes = kBound;
        stallBefore_ = NetworkSettings::stallTimeoutSeconds;
        NetworkSettings::stallTimeoutSeconds = 10;
        fs::create_directories(dir / "site");
        server = std::make_unique<support::ContentServer>(dir / "site");
    }
    void TearDown() override {
        server.reset();
        NetworkSettings::maxBodyBytes = settingBefore_;
        NetworkSettings::stallTimeoutSeconds = stallBefore_;
        PlayerTest::TearDown();
    }
    // A failed assertion here ends only this helper; the test that called it goes on and fails on
    // the missing content.
    void Serve(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(WriteFileAtomically(dir / "site" / name, bytes));
    }
    // Runs one request to its end and hands it back, with the receiver still inside it for the
    // checks. The check on the wait is an EXPECT because an ASSERT cannot be used in a function
    // that returns a value.
    std::unique_ptr<WebRequest> Fetch(const std::string& name, std::unique_ptr<DownloadHandler> handler) {
        auto request = WebRequest::Get(server->url(name));
        request->SetDownloadHandler(std::move(handler));
        request->SendWebRequest();
        EXPECT_TRUE(player().RunUntil([&] { return request->isDone(); }));
        return request;
    }

    std::unique_ptr<support::ContentServer> server;

private:
    uint64_t settingBefore_ = 0;
    double stallBefore_ = 0;
};

TEST_F(DownloadHandlerTest, ABodyIsRefusedAsSoonAsItPassesItsBound) {
    const std::string body(16 * kBound, 'x');  // a megabyte
    struct Case {
        std::string name;
        Script script;
        std::optional<uint64_t> listed;  // the caller's maxLength
        bool texture = false;
    };
    // Without a listed size the bound is 65536 bytes. The listed one is 16384, exactly one chunk
    // in the chunked case, so the second chunk is the first to pass it. An announced length can be
    // refused by itself: 10 GiB in one row, and the body's true 1048576 bytes against 16384 in the
    // last.
    for (const Case& c : {
             Case{"no length (chunked)", Script{.chunkSize = 16384, .chunked = true}},
             Case{"no length, into a texture", Script{.chunkSize = 16384, .chunked = true}, {}, true},
             Case{"a length that announces more than the bound", Script{.announce = uint64_t{10} << 30}},
             Case{"a listed size below the setting", Script{.chunkSize = 16384, .chunked = true}, kBound / 4},
             Case{"a listed size below the announced length", Script{}, kBound / 4},
         }) {
        SCOPED_TRACE(c.name);
        Serve("long.bin", body);
        server->SetScript("long.bin", c.script);
        std::unique_ptr<DownloadHandlerBuffer> handler;
        if (c.texture)
            handler = std::make_unique<DownloadHandlerTexture>();
        else
            handler = std::make_unique<DownloadHandlerBuffer>();
        // An empty value leaves the receiver with the bound from the setting.
        handler->maxLength = c.listed;
        auto request = Fetch("long.bin", std::move(handler));
        EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError) << request->error();
        EXPECT_TRUE(request->downloadHandler()->tooLarge) << request->error();
        // Nothing beyond the bound was taken: the transfer stopped there.
        EXPECT_LE(request->downloadHandler()->data().size(), c.listed.value_or(kBound));
        // Counted apart from the kept data, so bytes that were received and then thrown away would
        // show here.
        EXPECT_LE(request->downloadedBytes(), c.listed.value_or(kBound));
    }
}

TEST_F(DownloadHandlerTest, BodiesWithinTheirBoundArriveWhole) {
    // Exactly as long as the bound, which is inclusive: 65536 bytes pass, with or without an
    // announced length.
    const std::string body(kBound, 'y');
    for (const Script& script : {Script{}, Script{.chunkSize = 4096, .chunked = true}}) {
        SCOPED_TRACE(script.chunked ? "chunked" : "with its length");
        Serve("exact.bin", body);
        server->SetScript("exact.bin", script);
        auto request = Fetch("exact.bin", std::make_unique<DownloadHandlerBuffer>());
        EXPECT_EQ(request->result(), WebRequestResult::Success) << request->error();
        EXPECT_EQ(request->downloadHandler()->data(), body);
        EXPECT_FALSE(request->downloadHandler()->tooLarge);
    }
    // The setting in force when a receiver is made is its bound: a later change does not move it.
    auto handler = std::make_unique<DownloadHandlerBuffer>();
    // Halved after the receiver was made but before the request is sent. Were the setting read
    // during the transfer, the bound would be 32768 and this body of 65536 bytes would fail.
    NetworkSettings::maxBodyBytes = kBound / 2;
    Serve("exact.bin", body);
    auto request = Fetch("exact.bin", std::move(handler));
    EXPECT_EQ(request->result(), WebRequestResult::Success) << request->error();
}

TEST_F(DownloadHandlerTest, AnImageBeyondTheLargestTextureIsTooLargeAndACorruptOneIsNot) {
    // One pixel wider than allowed and a single pixel high: the side length is what rules it out,
    // not the amount of data.
    Serve("wide.png", support::SolidPng(Texture2D::kMaxImageSide + 1, 1, 1, 2, 3));
    Serve("bad.png", "not an image");
    auto wide = Fetch("wide.png", std::make_unique<DownloadHandlerTexture>());
    EXPECT_EQ(wide->result(), WebRequestResult::DataProcessingError);
    EXPECT_TRUE(wide->downloadHandler()->tooLarge);
    // The error gives the image's own dimensions, width first.
    EXPECT_NE(wide->error().find(std::to_string(Texture2D::kMaxImageSide + 1) + "x1"), std::string::npos)
        << wide->error();
    auto bad = Fetch("bad.png", std::make_unique<DownloadHandlerTexture>());
    EXPECT_EQ(bad->result(), WebRequestResult::DataProcessingError);
    // Both images end with the same result, so the flag is what tells a caller that one was too
    // large and the other unreadable.
    EXPECT_FALSE(bad->downloadHandler()->tooLarge);
}

}  // namespace
