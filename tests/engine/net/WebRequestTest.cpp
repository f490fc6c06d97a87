/*
 * Runs web requests against a local content server, local files and package archives, and checks
 * what the caller sees: result, error text, status, headers and the receiver's data. A test puts
 * files in the site folder, may script how the server misbehaves, sends its requests and then
 * steps the player, or blocks, until they are done. The network settings are shared static state,
 * so a test sets them before it makes the receiver or sends the request they should affect. The
 * HTTPS tests run servers of their own, with certificates from a trusted and an unknown authority.
 */
#include "engine/net/WebRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/scene/Component.h"
#include "engine/io/Files.h"
#include "engine/scene/GameObject.h"
#include "engine/net/NetworkSettings.h"
#include "engine/image/Texture2D.h"
#include "support/Archives.h"
#include "support/ContentServer.h"
#include "support/PlayerTest.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#pragma GCC diagnostic pop

using namespace engine;
namespace fs = std::filesystem;
using support::Script;

namespace {


// Content that shows where it came from: with the default seed it runs from 'a' to 'w' and starts
// again every 23 bytes. Byte 1000 is 'l' (1000 % 23 = 11), so a transfer resumed at the wrong
// offset gives different text, which a body of one repeated letter would hide.
std::string Bytes(size_t n, char seed = 'a') {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 23);
    return s;
}

// A valid PNG of one uniform colour, four bytes a pixel, encoded in memory.
std::string Png(int w, int h) {
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4, 200);
    std::string out;
    // The writer takes a plain function pointer, so the lambda can capture nothing and receives
    // the output string through the context argument. It appends because the data may come in more
    // than one call. The last argument is the length of a row in bytes.
    stbi_write_png_to_func([](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<char*>(data), static_cast<size_t>(size));
    }, &out, w, h, 4, pixels.data(), w * 4);
    return out;
}

// A component whose routine waits for a request. The request has to be set before the routine
// starts, since the routine dereferences it at once, and it stays owned here while the routine is
// suspended on it.
class Waiter : public Component {
public:
    std::unique_ptr<WebRequest> request;
    bool resumed = false;
    Routine Fetch() {
        co_await *request;
        resumed = true;
    }
};

// Gives each test a server over its own site folder. Tests that need a shorter stall time set it
// themselves after this set-up.
class WebRequestTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        NetworkSettings::stallTimeoutSeconds = 10;  // a loaded machine may pause a server for seconds
        fs::create_directories(dir / "site");
        server = std::make_unique<support::ContentServer>(dir / "site");
    }
    void TearDown() override {
        server.reset();
        PlayerTest::TearDown();
    }
    void Serve(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(WriteFileAtomically(dir / "site" / name, bytes));
    }
    // Sends a request and steps the player until it is done. A wait that fails ends this helper
    // and marks the test as failed, but the caller's next lines still run.
    void Run(WebRequest& request) {
        request.SendWebRequest();
        ASSERT_TRUE(player().RunUntil([&] { return request.isDone(); }));
    }
    std::unique_ptr<support::ContentServer> server;
};

TEST_F(WebRequestTest, GetKeepsTheBodyAndTheResponseHead) {
    Serve("a.txt", "hello world");
    auto request = WebRequest::Get(server->url("a.txt"));
    EXPECT_TRUE(request->SetRequestHeader("X-Test", "1"));
    Run(*request);
    EXPECT_EQ(request->result(), WebRequestResult::Success);
    EXPECT_EQ(request->error(), "");
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(request->downloadHandler()->text(), "hello world");
    // Header names are matched without regard to case: this test asks in lower case and the next
    // one in capitals.
    EXPECT_EQ(request->GetResponseHeader("content-length"), "11");
    EXPECT_EQ(request->downloadedBytes(), 11u);
    EXPECT_FLOAT_EQ(request->downloadProgress(), 1.0f);
}

TEST_F(WebRequestTest, HeadHasTheLengthButNoBody) {
    Serve("a.bin", Bytes(5000));
    auto request = WebRequest::Head(server->url("a.bin"));
    Run(*request);
    EXPECT_EQ(request->result(), WebRequestResult::Success);
    EXPECT_EQ(request->GetResponseHeader("Content-Length"), "5000");
    // The announced 5000 bytes are not counted as downloaded, because the answer to a HEAD has no
    // body.
    EXPECT_EQ(request->downloadedBytes(), 0u);
    EXPECT_EQ(server->Count("HEAD", "a.bin"), 1u);
}

TEST_F(WebRequestTest, AnEmptyHeaderValueIsSentAsAnEmptyHeader) {
    Serve("a.txt", "x");
    auto request = WebRequest::Get(server->url("a.txt"));
    EXPECT_TRUE(request->SetRequestHeader("device", ""));
    EXPECT_TRUE(request->SetRequestHeader("platform", "TAZU"));
    Run(*request);
    // A copy that has to stay alive to the end of the test: the lookup below returns pointers into
    // its headers.
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    auto& headers = requests[0].headers;
    // Returns a pointer so that a header that was not sent (null) can be told from one sent with
    // an empty value, which is the difference this test is about.
    auto find = [&](const std::string& name) -> const std::string* {
        for (auto& [n, v] : headers)
            if (n == name) return &v;
        return nullptr;
    };
    ASSERT_TRUE(find("device"));
    EXPECT_EQ(*find("device"), "");
    ASSERT_TRUE(find("platform"));
    EXPECT_EQ(*find("platform"), "TAZU");
}

// The network thread sets up the handles of ended requests again for later ones: nothing of an earlier request
// (its method, its headers, its range) ever reaches a later one.
TEST_F(WebRequestTest, ALaterRequestTakesNothingFromAnEarlierOne) {
    Serve("a.txt", "0123456789");
    // Leaves behind one of each kind of state: a method without a body, a range and a custom
    // header.
    auto head = WebRequest::Head(server->url("a.txt"));
    head->SetRequestHeader("Range", "bytes=4-");
    head->SetRequestHeader("X-Earlier", "1");
    Run(*head);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto get = WebRequest::Get(server->url("a.txt"));
        Run(*get);
        EXPECT_EQ(get->result(), WebRequestResult::Success) << get->error();
        // A range left over from the first request would give 206 and "456789" instead.
        EXPECT_EQ(get->responseCode(), 200);
        EXPECT_EQ(get->downloadHandler()->text(), "0123456789");
    }
    const auto requests = server->requests();
    // One HEAD and three GETs. The HEAD is at index 0, so the loop below begins at 1.
    ASSERT_EQ(requests.size(), 4u);
    for (size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].method, "GET");
        EXPECT_EQ(requests[i].range, "");
        for (auto& [name, value] : requests[i].headers) EXPECT_NE(name, "X-Earlier");
    }
}

// Connections outlive the requests that made them: a second wave as wide as the first opens none of its own,
// even though every request of the first had ended (a new connection is a new handshake on a real network).
TEST_F(WebRequestTest, ConnectionsAreKeptForTheNextRequests) {
    constexpr int kWide = 10;
    // Gives "f0" to "f9". One digit is added to the letter, so the scheme holds for at most ten
    // files.
    auto name = [](int i) { return std::string(1, 'f') + static_cast<char>('0' + i); };
    for (int i = 0; i < kWide; ++i) Serve(name(i), Bytes(20000 + i));
    for (int wave = 0; wave < 3; ++wave) {
        SCOPED_TRACE(wave);
        std::vector<std::unique_ptr<WebRequest>> requests;
        for (int i = 0; i < kWide; ++i) {
            // The middle wave is made of HEAD requests, so connections must also survive answers
            // that announce a length and bring no body.
            requests.push_back(wave == 1 ? WebRequest::Head(server->url(name(i))) : WebRequest::Get(server->url(name(i))));
            requests.back()->SendWebRequest();
        }
        // The next wave starts after the whole of this one has ended, so what it reuses are
        // connections no running request holds.
        ASSERT_TRUE(player().RunUntil([&] {
            return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->isDone(); });
        }));
        for (auto& r : requests) EXPECT_EQ(r->result(), WebRequestResult::Success) << r->error();
    }
    // Thirty requests over at most ten connections. It is an upper limit because an early answer
    // can free its connection for another request of the same wave.
    EXPECT_LE(server->connections(), static_cast<size_t>(kWide));
}

TEST_F(WebRequestTest, HeaderValuesWithLineBreaksAreRefused) {
    auto request = WebRequest::Get(server->url("a.txt"));
    // Sent as it stands, this value would end its own line and add a Range header of the caller's
    // making. A lone line feed, a space in the name and an empty name are refused as well.
    EXPECT_FALSE(request->SetRequestHeader("X-Evil", "1\r\nRange: bytes=0-"));
    EXPECT_FALSE(request->SetRequestHeader("X-Evil", "1\nx"));
    EXPECT_FALSE(request->SetRequestHeader("Bad Name", "1"));
    EXPECT_FALSE(request->SetRequestHeader("", "1"));
    // A refused header leaves nothing stored under its name.
    EXPECT_FALSE(request->GetRequestHeader("X-Evil"));
    EXPECT_TRUE(request->SetRequestHeader("Range", "bytes=1-"));
    EXPECT_TRUE(request->SetRequestHeader("range", "bytes=2-"));  // the same header, replaced
    Serve("a.txt", "0123456789");
    Run(*request);
    EXPECT_EQ(request->responseCode(), 206);
    // From offset 2 of ten digits, eight are left. The first value, "bytes=1-", would have given
    // nine.
    EXPECT_EQ(request->downloadHandler()->text(), "23456789");
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(server->requests()[0].range, "bytes=2-");
}

TEST_F(WebRequestTest, ErrorStatusIsAProtocolErrorAndNeverReachesAFile) {
    fs::path target = dir / "out" / "kept.bin";
    // The file exists beforehand, so the test can see that an error page neither replaces it nor
    // is added to it.
    ASSERT_TRUE(WriteFileAtomically(target, "partial"));
    for (int status : {404, 500}) {
        Serve("e.bin", "x");
        server->SetScript("e.bin", Script{.getStatus = status});
        auto request = WebRequest::Get(server->url("e.bin"));
        // The second argument is the offset from which the receiver is to continue the file.
        request->SetDownloadHandler(std::make_unique<DownloadHandlerFile>(target, uint64_t{1000}));
        Run(*request);
        EXPECT_EQ(request->result(), WebRequestResult::ProtocolError);
        EXPECT_EQ(request->responseCode(), status);
        // A search from the end limited to position 0 is a test for the beginning: the error
        // starts with the status line.
        EXPECT_EQ(request->error().rfind("HTTP/1.1 " + std::to_string(status), 0), 0u) << request->error();
        EXPECT_EQ(ReadFile(target), "partial");
    }
    // A buffer keeps the error page: callers report it.
    auto page = WebRequest::Get(server->url("missing.bin"));
    Run(*page);
    EXPECT_EQ(page->result(), WebRequestResult::ProtocolError);
    EXPECT_NE(page->downloadHandler()->text().find("not found"), std::string::npos);
}

TEST_F(WebRequestTest, FileReceiverContinuesOnlyAMatchingRange) {
    const std::string file = Bytes(3000);
    Serve("f.bin", file);
    fs::path target = dir / "out" / "f.bin";
    struct Case {
        const char* name;
        Script::Ranges ranges;
        WebRequestResult result;
        std::string expected;
    };
    // With 1000 of 3000 bytes on disk, a 206 brings the other 2000 to append. A 200 brings the
    // whole file and must replace what is there, as appending would make 4000 bytes. A 416 brings
    // nothing usable, so the first 1000 bytes stay for a later attempt.
    std::vector<Case> cases = {
        {"206 appended", Script::Ranges::Honour, WebRequestResult::Success, file},
        {"200 replaces", Script::Ranges::Ignore, WebRequestResult::Success, file},
        {"416 leaves the file", Script::Ranges::Refuse, WebRequestResult::ProtocolError, file.substr(0, 1000)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, because the case before may have completed the file.
        ASSERT_TRUE(WriteFileAtomically(target, file.substr(0, 1000)));
        server->SetScript("f.bin", Script{.ranges = c.ranges});
        auto request = WebRequest::Get(server->url("f.bin"));
        request->SetRequestHeader("Range", "bytes=1000-");
        request->SetDownloadHandler(std::make_unique<DownloadHandlerFile>(target, uint64_t{1000}));
        Run(*request);
        EXPECT_EQ(request->result(), c.result) << request->error();
        EXPECT_EQ(ReadFile(target), c.expected);
    }
    // A partial answer that does not start where the file ends is refused.
    ASSERT_TRUE(WriteFileAtomically(target, file.substr(0, 999)));
    server->ClearScripts();
    auto request = WebRequest::Get(server->url("f.bin"));
    request->SetRequestHeader("Range", "bytes=1000-");
    request->SetDownloadHandler(std::make_unique<DownloadHandlerFile>(target, uint64_t{1000}));
    Run(*request);
    EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError);
    EXPECT_EQ(ReadFile(target), file.substr(0, 999));
}

// A file receiver is bounded by the size it was given, or else by the setting: a server that sends more is stopped.
TEST_F(WebRequestTest, FileReceiverNeverWritesPastItsLimit) {
    Serve("long.bin", Bytes(5000));
    const uint64_t setting = NetworkSettings::maxFileBodyBytes;
    struct Case {
        const char* name;
        std::optional<uint64_t> maxLength;
        std::string error;
    };
    // The limit is 4096 in both cases and the file has 5000 bytes; the error text shows which of
    // the two rules stopped the transfer.
    std::vector<Case> cases = {
        {"a listed size", 4096, "Received more than the expected 4096 bytes"},
        {"the setting", std::nullopt, "Received more than 4096 bytes, the most a file may take"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lowered only for the case without a listed size. With one, the setting keeps its usual
        // value, so the listed size has to be what stops the server.
        NetworkSettings::maxFileBodyBytes = c.maxLength ? setting : 4096;
        auto handler = std::make_unique<DownloadHandlerFile>(dir / "out" / "long.bin");
        NetworkSettings::maxFileBodyBytes = setting;  // the receiver keeps the value it was made with
        handler->maxLength = c.maxLength;
        auto request = WebRequest::Get(server->url("long.bin"));
        request->SetDownloadHandler(std::move(handler));
        Run(*request);
        EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError);
        EXPECT_EQ(request->error(), c.error);
        // The receiver may have stopped before making the file, which counts as empty here.
        EXPECT_LE(ReadFile(dir / "out" / "long.bin").value_or("").size(), 4096u);  // what was written by the error
    }
}

TEST_F(WebRequestTest, TextureReceiverDecodesImages) {
    Serve("i.png", Png(3, 2));
    Serve("bad.png", "not an image");
    // One pixel more than the largest side allowed.
    Serve("wide.png", Png(Texture2D::kMaxImageSide + 1, 1));
    auto image = WebRequest::Get(server->url("i.png"));
    image->SetDownloadHandler(std::make_unique<DownloadHandlerTexture>());
    auto bad = WebRequest::Get(server->url("bad.png"));
    bad->SetDownloadHandler(std::make_unique<DownloadHandlerTexture>());
    auto wide = WebRequest::Get(server->url("wide.png"));
    wide->SetDownloadHandler(std::make_unique<DownloadHandlerTexture>());
    // These two run alongside the good image, so a failed image must not disturb one that is
    // decoded in the same period.
    bad->SendWebRequest();
    wide->SendWebRequest();
    Run(*image);
    ASSERT_TRUE(player().RunUntil([&] { return bad->isDone() && wide->isDone(); }));
    EXPECT_EQ(wide->result(), WebRequestResult::DataProcessingError);  // refused before decoding
    // The cast holds because this request was given a texture receiver above. The receiver keeps
    // ownership of the texture, so the pointer is good for as long as the request lives.
    auto* texture = static_cast<DownloadHandlerTexture*>(image->downloadHandler())->texture.get();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 3);
    EXPECT_EQ(texture->height, 2);
    // Three by two pixels at four bytes each.
    EXPECT_EQ(texture->pixels.size(), 24u);
    EXPECT_EQ(bad->result(), WebRequestResult::DataProcessingError);
    EXPECT_NE(bad->error().find("image header"), std::string::npos) << bad->error();
}

TEST_F(WebRequestTest, TransportFailuresAreConnectionErrors) {
    Serve("drop.bin", Bytes(4000));
    Serve("stall.bin", Bytes(4000));
    // The connection closes after 100 bytes of a body of 4000, so the transfer ends short of its
    // announced length.
    server->SetScript("drop.bin", Script{.closeAfter = 100});
    server->SetScript("stall.bin", Script{.stall = true});
    // Set before any of the three is sent, and short, because the stalled request ends only when
    // this time has passed.
    NetworkSettings::stallTimeoutSeconds = 0.2;
    auto dropped = WebRequest::Get(server->url("drop.bin"));
    auto stalled = WebRequest::Get(server->url("stall.bin"));
    // Nothing is expected to listen on this port, so the connection itself is refused and no HTTP
    // answer exists.
    auto refused = WebRequest::Get("http://127.0.0.1:1/none");
    stalled->SendWebRequest();
    refused->SendWebRequest();
    Run(*dropped);
    ASSERT_TRUE(player().RunUntil([&] { return stalled->isDone() && refused->isDone(); }));
    EXPECT_EQ(dropped->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(refused->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(stalled->result(), WebRequestResult::ConnectionError);
    EXPECT_TRUE(stalled->error().ends_with(" bytes received in 0.2 seconds")) << stalled->error();  // the head only
}

// A byte now and then is a stall too: a server trickling its body would otherwise hold the request for ever. A slow
// body that brings enough in each stall time goes on to its end.
TEST_F(WebRequestTest, ATrickleIsAStallButASlowBodyIsNot) {
    NetworkSettings::stallTimeoutSeconds = 0.3;
    Serve("trickle.bin", Bytes(5000));
    // One byte every 20 ms is about 15 bytes in a stall time of 0.3 seconds: the connection is
    // never silent for that long, yet it brings too little.
    server->SetScript("trickle.bin", Script{.chunkDelay = std::chrono::milliseconds(20), .chunkSize = 1});
    Serve("slow.bin", Bytes(6000));
    // Three chunks of 2000 bytes, 100 ms apart. The whole body takes about as long as one stall
    // time, but each such period brings thousands of bytes.
    server->SetScript("slow.bin", Script{.chunkDelay = std::chrono::milliseconds(100), .chunkSize = 2000});
    auto trickle = WebRequest::Get(server->url("trickle.bin"));
    auto slow = WebRequest::Get(server->url("slow.bin"));
    slow->SendWebRequest();
    Run(*trickle);
    EXPECT_EQ(trickle->result(), WebRequestResult::ConnectionError);
    // The text between "Only " and the ending is the number of bytes that arrived, which depends
    // on timing and is therefore left out of the check.
    EXPECT_TRUE(trickle->error().starts_with("Only ")) << trickle->error();
    EXPECT_TRUE(trickle->error().ends_with(" bytes received in 0.3 seconds")) << trickle->error();
    ASSERT_TRUE(player().RunUntil([&] { return slow->isDone(); }));
    EXPECT_EQ(slow->result(), WebRequestResult::Success) << slow->error();
    EXPECT_EQ(slow->downloadHandler()->text(), Bytes(6000));
}

TEST_F(WebRequestTest, TimeoutEndsASlowRequest) {
    Serve("slow.bin", Bytes(100));
    // Ten chunks 300 ms apart need about three seconds, well past the timeout of one. The stall
    // time is still 10 seconds from the set-up, so the timeout of the request is what ends it.
    server->SetScript("slow.bin", Script{.chunkDelay = std::chrono::milliseconds(300), .chunkSize = 10});
    auto request = WebRequest::Get(server->url("slow.bin"));
    request->timeout = 1;
    Run(*request);
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->error(), "Request timeout");
}

TEST_F(WebRequestTest, AbortAndDestroyStopARunningRequest) {
    Serve("slow.bin", Bytes(2000));
    // Twenty chunks 5 ms apart, about a tenth of a second in all: long enough to step in while the
    // body is still arriving.
    server->SetScript("slow.bin", Script{.chunkDelay = std::chrono::milliseconds(5), .chunkSize = 100});
    auto request = WebRequest::Get(server->url("slow.bin"));
    request->SendWebRequest();
    // Waits for the first bytes, so that the abort meets a transfer under way and not one that has
    // yet to start.
    ASSERT_TRUE(player().RunUntil([&] { return request->downloadedBytes() > 0; }));
    request->Abort();
    // Done as soon as Abort returns; no frame has to run first.
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->error(), "Request aborted");
    auto dropped = WebRequest::Get(server->url("slow.bin"));
    dropped->SendWebRequest();
    // A few frames let the request get going before it is destroyed, and a few more afterwards
    // give anything still under way for it the chance to arrive with the request gone.
    player().StepFrames(3);
    dropped.reset();  // destroying a running request is safe
    player().StepFrames(3);
}

TEST_F(WebRequestTest, RoutineWaitsForTheRequestAndABlockingWaitPumps) {
    Serve("a.txt", "abc");
    // The game object owns the component, so the pointer is not deleted here.
    auto* waiter = GameObject::Create("w")->AddComponent<Waiter>();
    waiter->request = WebRequest::Get(server->url("a.txt"));
    waiter->request->SendWebRequest();
    waiter->StartCoroutine(waiter->Fetch());
    // Waits on the routine's own flag, not on the request, because the routine resumes in a frame
    // of the player.
    ASSERT_TRUE(player().RunUntil([&] { return waiter->resumed; }));
    EXPECT_EQ(waiter->request->downloadHandler()->text(), "abc");

    auto blocking = WebRequest::Get(server->url("a.txt"));
    blocking->SendWebRequest();
    blocking->WaitForCompletion();  // no frame runs
    EXPECT_EQ(blocking->result(), WebRequestResult::Success);

    // An answer that beats the routine to its wait (as a loopback answer can on a busy machine) still resumes it
    // in the next frame, never inside the call that started it.
    auto* early = GameObject::Create("early")->AddComponent<Waiter>();
    early->request = WebRequest::Get(server->url("a.txt"));
    early->request->SendWebRequest();
    // Ends the request before the routine exists, which makes the early answer certain instead of
    // a matter of timing.
    early->request->WaitForCompletion();
    early->StartCoroutine(early->Fetch());
    // Even with the result at hand, the routine suspends when it starts; a single step is then
    // enough to resume it.
    EXPECT_FALSE(early->resumed);
    player().Step();
    EXPECT_TRUE(early->resumed);
}

TEST_F(WebRequestTest, LocalFilesAreReadByPathAndFileAddress) {
    // Three megabytes and seven bytes: large enough to need more than one read, with an odd
    // remainder so that the end does not fall on a round block size.
    const std::string big = Bytes(3 * 1024 * 1024 + 7);
    ASSERT_TRUE(WriteFileAtomically(dir / "packed" / "my dir" / "big.bin", big));
    auto plain = WebRequest::Get((dir / "packed" / "my dir" / "big.bin").string());
    // The same file as the plain path. In an address the space is written %20 and must be decoded,
    // while the path above is taken literally.
    auto address = WebRequest::Get("file://" + (dir / "packed" / "my%20dir" / "big.bin").string());
    auto copy = WebRequest::Get((dir / "packed" / "my dir" / "big.bin").string());
    // A local file can go to a file receiver too, which copies it without keeping the body in
    // memory for the caller. The folder "data" is not made beforehand by this test.
    copy->SetDownloadHandler(std::make_unique<DownloadHandlerFile>(dir / "data" / "copy.bin"));
    auto missing = WebRequest::Get((dir / "packed" / "none.bin").string());
    for (auto* r : {plain.get(), address.get(), copy.get(), missing.get()}) r->SendWebRequest();
    ASSERT_TRUE(player().RunUntil(
        [&] { return plain->isDone() && address->isDone() && copy->isDone() && missing->isDone(); }));
    EXPECT_EQ(plain->result(), WebRequestResult::Success);
    EXPECT_EQ(plain->downloadHandler()->text(), big);
    EXPECT_EQ(address->downloadHandler()->text(), big);
    EXPECT_EQ(ReadFile(dir / "data" / "copy.bin"), big);
    // An unreadable local file is reported in the same way as a server that cannot be reached,
    // with the file's name in the error.
    EXPECT_EQ(missing->result(), WebRequestResult::ConnectionError);
    EXPECT_NE(missing->error().find("none.bin"), std::string::npos);
}

// Files inside the application's package: an archive read with its entries, or a folder; an entry that would
// leave the package, or is absent, fails as an unreadable file.
TEST_F(WebRequestTest, PackageFilesAreReadFromAnArchiveOrAFolder) {
    const std::string big = Bytes(300 * 1024 + 5);
    ASSERT_TRUE(WriteFileAtomically(dir / "app.apk", support::MakeZip({{"assets/big.bin", big}, {"assets/a.txt", "A"}})));
    // The folder holds different text from the archive's entry of the same name, so an answer
    // shows which package it was read from.
    ASSERT_TRUE(WriteFileAtomically(dir / "app" / "assets" / "a.txt", "folder"));
    // This file really exists next to the package folder, so the request for it below must fail
    // for leaving the package and not for want of a file.
    ASSERT_TRUE(WriteFileAtomically(dir / "secret.txt", "secret"));
    const std::string archive = "jar:file://" + (dir / "app.apk").string() + "!/";
    const std::string folder = "jar:file://" + (dir / "app").string() + "!/";
    auto fromArchive = WebRequest::Get(archive + "assets/big.bin");
    auto copy = WebRequest::Get(archive + "assets/big.bin");
    copy->SetDownloadHandler(std::make_unique<DownloadHandlerFile>(dir / "data" / "copy.bin"));
    // The length comes from the entry itself, one byte for "A", and is given as the header a
    // server would have sent.
    auto length = WebRequest::Head(archive + "assets/a.txt");
    auto fromFolder = WebRequest::Get(folder + "assets/a.txt");
    auto absent = WebRequest::Get(archive + "assets/none.txt");
    auto escape = WebRequest::Get(folder + "../secret.txt");
    // Plain pointers for the loops below; the requests stay owned by the variables above, which
    // live to the end of the test.
    std::vector<WebRequest*> all{fromArchive.get(), copy.get(), length.get(), fromFolder.get(), absent.get(),
                                 escape.get()};
    for (auto* r : all) r->SendWebRequest();
    ASSERT_TRUE(player().RunUntil([&] {
        return std::all_of(all.begin(), all.end(), [](WebRequest* r) { return r->isDone(); });
    }));
    EXPECT_EQ(fromArchive->downloadHandler()->text(), big) << fromArchive->error();
    EXPECT_EQ(ReadFile(dir / "data" / "copy.bin"), big);
    EXPECT_EQ(length->GetResponseHeader("Content-Length"), std::optional<std::string>("1"));
    EXPECT_EQ(fromFolder->downloadHandler()->text(), "folder") << fromFolder->error();
    for (auto* failed : {absent.get(), escape.get()}) {
        EXPECT_EQ(failed->result(), WebRequestResult::ConnectionError);
        EXPECT_NE(failed->error().find("Cannot read file"), std::string::npos) << failed->error();
        // A failed request may have no receiver at all; if it has one, no text may have reached
        // it.
        EXPECT_TRUE(failed->downloadHandler() == nullptr || failed->downloadHandler()->text().empty());
    }
}

// Sets up the two authorities and the served file. It holds no server, because each test needs
// several with different certificates and makes its own.
class HttpsTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        fs::create_directories(dir / "site");
        ASSERT_TRUE(WriteFileAtomically(dir / "site" / "a.txt", "secret"));
        trusted = std::make_unique<certificates::LoopbackAuthority>(dir / "certs", "TrustedCA");
        unknown = std::make_unique<certificates::LoopbackAuthority>(dir / "certs", "UnknownCA");
        // Only this authority is configured, so certificates issued by the other one must fail the
        // check.
        NetworkSettings::caFile = trusted->certificateFile().string();
    }
    void TearDown() override {
        // The setting is static: left in place, it would make later tests check against an
        // authority made for this one.
        NetworkSettings::caFile.clear();
        PlayerTest::TearDown();
    }
    std::unique_ptr<certificates::LoopbackAuthority> trusted, unknown;
};

// A certificate hook that gives a fixed answer and counts how often it is asked. The request takes
// ownership of the hook, so the count lives in the test, and the integer has to outlive the
// requests.
struct RecordingHook : CertificateHandler {
    explicit RecordingHook(bool answer, int* calls) : answer(answer), calls(calls) {}
    bool ValidateCertificate(const std::vector<unsigned char>& der) override {
        // Counted before the answer is formed, so a refusal counts as well. Empty certificate
        // bytes are refused whatever the fixed answer is.
        ++*calls;
        return answer && !der.empty();
    }
    bool answer;
    int* calls;
};

TEST_F(HttpsTest, CertificatesAreCheckedAgainstTheConfiguredAuthority) {
    support::ContentServer good(dir / "site", trusted->Issue("good"));
    support::ContentServer bad(dir / "site", unknown->Issue("bad"));
    int calls = 0;
    auto ok = WebRequest::Get(good.url("a.txt"));
    ok->SetCertificateHandler(std::make_unique<RecordingHook>(true, &calls));
    ok->SendWebRequest();
    ok->WaitForCompletion();
    EXPECT_EQ(ok->result(), WebRequestResult::Success) << ok->error();
    EXPECT_EQ(ok->downloadHandler()->text(), "secret");
    // Sent alone after the first: the connection it left open and its session are there to be taken, and a hook
    // that refuses must still be asked.
    auto hookRefuses = WebRequest::Get(good.url("a.txt"));
    hookRefuses->SetCertificateHandler(std::make_unique<RecordingHook>(false, &calls));
    hookRefuses->SendWebRequest();
    hookRefuses->WaitForCompletion();
    EXPECT_EQ(hookRefuses->result(), WebRequestResult::ConnectionError);
    // One call for each request. A count of 1 would mean that the second request had been carried
    // over the first one's approved connection without asking its own hook.
    EXPECT_EQ(calls, 2);
    auto refused = WebRequest::Get(bad.url("a.txt"));
    refused->SendWebRequest();
    refused->WaitForCompletion();
    EXPECT_EQ(refused->result(), WebRequestResult::ConnectionError);
    EXPECT_NE(refused->error().find("certificate"), std::string::npos) << refused->error();
    // The handshake failed before any HTTP was sent, so the server saw neither the path nor the
    // headers.
    EXPECT_EQ(bad.requests().size(), 0u);
}

// A redirect may move a request between servers, never from an encrypted connection to a plain one.
TEST_F(HttpsTest, RedirectsNeverLeaveHttpsForHttp) {
    // All three servers exist before the first script is set, since the scripts need one another's
    // addresses.
    support::ContentServer secure(dir / "site", trusted->Issue("secure"));
    support::ContentServer other(dir / "site", trusted->Issue("other"));
    support::ContentServer plain(dir / "site");
    // Three directions: from encrypted to plain, between two encrypted servers, and from plain to
    // encrypted. Only the first may fail.
    secure.SetScript("/down", Script{.redirectTo = plain.url("a.txt")});
    secure.SetScript("/across", Script{.redirectTo = other.url("a.txt")});
    plain.SetScript("/up", Script{.redirectTo = secure.url("a.txt")});
    auto down = WebRequest::Get(secure.url("down"));
    auto across = WebRequest::Get(secure.url("across"));
    auto up = WebRequest::Get(plain.url("up"));
    for (auto* r : {down.get(), across.get(), up.get()}) r->SendWebRequest();
    ASSERT_TRUE(player().RunUntil([&] { return down->isDone() && across->isDone() && up->isDone(); }));
    EXPECT_EQ(down->result(), WebRequestResult::ConnectionError);
    // The failed result alone would not show whether the plain server had been contacted. The
    // count proves that the redirected request was not sent to it.
    EXPECT_EQ(plain.Count("GET", "/a.txt"), 0u);
    // Both allowed redirects are followed to the end, so the caller gets the target's content and
    // not the redirect answer.
    EXPECT_EQ(across->downloadHandler()->text(), "secret") << across->error();
    EXPECT_EQ(up->downloadHandler()->text(), "secret") << up->error();
}

}  // namespace
