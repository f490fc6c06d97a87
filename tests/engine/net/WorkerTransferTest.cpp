/*
 * Runs a blocking network transfer against local HTTP and FTP servers that share one folder
 * holding a 100000-byte file. The transfer is opened with a URL and an optional start offset, then
 * read until it returns zero or a negative number, and its status code and error text are checked
 * afterwards. The first tests do this on the test's own thread. The later ones run it on the
 * transfer's worker thread and end it from outside, by a cancel or by destruction. The stall limit
 * is a static setting shared by the whole program, so it has to be set before each transfer.
 */
#include "engine/net/WorkerTransfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>

#include "engine/io/Files.h"
#include "engine/net/NetworkSettings.h"
#include "support/ContentServer.h"
#include "support/FtpServer.h"
#include "support/TempDir.h"

using namespace engine;
namespace fs = std::filesystem;
using support::Script;
using Clock = std::chrono::steady_clock;

namespace {

// The pattern repeats every 29 bytes, which divides neither the offsets nor the buffer size used
// here, so misplaced data shows up in a comparison. Byte 60000, for example, is 'A' + 28, while
// byte 0 is 'A'.
std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + i % 29);
    return s;
}

// Reads the whole body on the calling thread; nothing on a failure.
std::optional<std::string> ReadAll(WorkerTransfer& transfer, const TransferOptions& options) {
    if (!transfer.Open(options)) return std::nullopt;
    std::string body;
    char buffer[10240];
    for (;;) {
        // A read may return fewer bytes than the buffer holds, so only the n bytes reported are
        // appended.
        long long n = transfer.Read(buffer, sizeof buffer);
        if (n < 0) return std::nullopt;
        if (n == 0) return body;
        body.append(buffer, static_cast<size_t>(n));
    }
}

class WorkerTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set again for every test, because the stall test lowers this static value to 0.2.
        NetworkSettings::stallTimeoutSeconds = 5;
        fs::create_directories(dir / "site");
        ASSERT_TRUE(WriteFileAtomically(dir / "site" / "f.bin", file));
    }
    support::TempDir dir;
    const std::string file = Bytes(100000);
};

TEST_F(WorkerTransferTest, HttpWholeFileAndContinuation) {
    support::ContentServer server(dir / "site");
    WorkerTransfer transfer;
    EXPECT_EQ(ReadAll(transfer, {server.url("f.bin")}), file);
    EXPECT_EQ(transfer.responseCode, 200);

    // The same transfer object is opened again, and the body holds only the 40000 bytes from the
    // offset on.
    EXPECT_EQ(ReadAll(transfer, {server.url("f.bin"), 60000}), file.substr(60000));
    EXPECT_EQ(transfer.responseCode, 206);
    EXPECT_EQ(ContentRangeStart(transfer.responseHeaders["Content-Range"]), 60000u);
    EXPECT_EQ(server.requests().back().range, "bytes=60000-");

    // The script makes the server answer with the whole file despite the offset. A caller that
    // appended this body at 60000 would spoil its file, so it has to look at the code first.
    server.SetScript("f.bin", Script{.ranges = Script::Ranges::Ignore});
    EXPECT_EQ(ReadAll(transfer, {server.url("f.bin"), 60000}), file);  // the caller sees the 200 and decides
    EXPECT_EQ(transfer.responseCode, 200);
}

TEST_F(WorkerTransferTest, HttpErrorStatusFailsOpenWithoutABody) {
    support::ContentServer server(dir / "site");
    WorkerTransfer transfer;
    EXPECT_FALSE(transfer.Open({server.url("missing.bin")}));
    EXPECT_EQ(transfer.responseCode, 404);
    EXPECT_EQ(transfer.error, "The remote server returned an error: HTTP/1.1 404 Not Found");
    // Offset 10 lies well inside the file; the 416 comes from the script alone.
    server.SetScript("f.bin", Script{.ranges = Script::Ranges::Refuse});
    EXPECT_FALSE(transfer.Open({server.url("f.bin"), 10}));
    EXPECT_EQ(transfer.responseCode, 416);
}

TEST_F(WorkerTransferTest, FtpWholeFileRestartOffsetAndMissingFile) {
    support::FtpServer ftp(dir / "site", dir / "ftp");
    WorkerTransfer transfer;
    EXPECT_EQ(ReadAll(transfer, {ftp.url("f.bin")}), file);
    EXPECT_EQ(ReadAll(transfer, {ftp.url("f.bin"), 99000}), file.substr(99000));
    EXPECT_FALSE(ReadAll(transfer, {ftp.url("none.bin")}));
    EXPECT_FALSE(transfer.error.empty());
    // A connection lost after 5000 bytes must count as a failure, not as a short file.
    ftp.DropAfter("f.bin", 5000);
    EXPECT_FALSE(ReadAll(transfer, {ftp.url("f.bin")}));
}

TEST_F(WorkerTransferTest, StallEndsTheTransfer) {
    support::ContentServer server(dir / "site");
    server.SetScript("f.bin", Script{.stall = true});
    NetworkSettings::stallTimeoutSeconds = 0.2;
    WorkerTransfer transfer;
    EXPECT_FALSE(ReadAll(transfer, {server.url("f.bin")}));
    EXPECT_TRUE(transfer.error.ends_with(" bytes received in 0.2 seconds")) << transfer.error;  // the head only

    ASSERT_TRUE(WriteFileAtomically(dir / "site/t.bin", std::string(5000, 't')));
    // One byte every 20 ms gives about 10 bytes in each 0.2 s and would need some 100 s for the
    // whole file. A limit that started again at every byte would never end this.
    server.SetScript("t.bin", Script{.chunkDelay = std::chrono::milliseconds(20), .chunkSize = 1});
    WorkerTransfer trickled;
    EXPECT_FALSE(ReadAll(trickled, {server.url("t.bin")}));  // a byte now and then is no progress
    EXPECT_TRUE(trickled.error.ends_with(" bytes received in 0.2 seconds")) << trickled.error;
}

// Cancel from another thread ends a blocking read at once, for both protocols; the thread is joined.
TEST_F(WorkerTransferTest, CancelEndsABlockingReadPromptly) {
    support::ContentServer server(dir / "site");
    server.SetScript("f.bin", Script{.stall = true});
    support::FtpServer ftp(dir / "site", dir / "ftp");
    ftp.Stall("f.bin");
    const std::string http = server.url("f.bin");
    for (const std::string& url : {http, ftp.url("f.bin")}) {
        SCOPED_TRACE(url);
        // Tells whether the server has the request in hand, so that the cancel hits a transfer
        // under way and not one still to be opened.
        auto blocked = [&] { return url == http ? server.Count("GET", "f.bin") > 0 : ftp.Stalling("f.bin"); };
        WorkerTransfer transfer;
        // Both flags are atomic because the worker sets them while the test thread polls them. The
        // plain body is looked at only after Join.
        std::atomic<bool> reading{false}, ended{false};
        std::optional<std::string> body;
        transfer.Start([&] {
            reading = true;
            body = ReadAll(transfer, {url});
            ended = true;
        });
        while (!ended && (!reading || !blocked())) std::this_thread::yield();  // the worker waits inside the transfer
        ASSERT_FALSE(ended) << transfer.error;
        auto begin = Clock::now();
        transfer.Cancel();
        transfer.Join();
        // Ended by the cancel, not by the stall time-out (5 s) that would end it otherwise.
        EXPECT_LT(Clock::now() - begin, std::chrono::seconds(4));
        EXPECT_TRUE(ended);
        EXPECT_FALSE(body);
        EXPECT_EQ(transfer.error, "Transfer cancelled");
    }
}

// The flag lives outside the inner block so that the worker can still set it while the destructor
// waits. Finding it set right after the block shows that the thread had finished by then.
TEST_F(WorkerTransferTest, DestroyingARunningTransferCancelsAndJoins) {
    support::ContentServer server(dir / "site");
    server.SetScript("f.bin", Script{.stall = true});
    std::atomic<bool> ended{false};
    {
        WorkerTransfer transfer;
        transfer.Start([&] {
            ReadAll(transfer, {server.url("f.bin")});
            ended = true;
        });
    }
    EXPECT_TRUE(ended);
}

TEST_F(WorkerTransferTest, SleepEndsOnCancel) {
    WorkerTransfer transfer;
    auto begin = Clock::now();
    transfer.Start([&] { transfer.Sleep(30); });
    // Nothing waits for the worker to reach Sleep, so the cancel may come first; the sleep has to
    // end early in either order.
    transfer.Cancel();
    transfer.Join();
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(10));
}

}  // namespace
