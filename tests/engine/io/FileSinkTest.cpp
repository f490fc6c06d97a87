#include "engine/io/FileSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/io/Files.h"
#include "support/Archives.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

// The writer is another thread: wait for it, with a bound that only stops a hung test.
bool WaitFinished(const FileSink& sink) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!sink.finished() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return sink.finished();
}

std::string Md5Of(const std::string& text) {
    auto writers = std::make_shared<FileWriters>();
    support::TempDir dir;
    FileSink sink(writers, dir / "m", std::nullopt, true);
    sink.Write(text.data(), text.size());
    sink.Finish();
    EXPECT_TRUE(WaitFinished(sink));
    return sink.md5().value_or("");
}

TEST(FileSinkTest, WritesInOrderOffTheCallingThreadWithItsMd5) {
    support::TempDir dir;
    auto writers = std::make_shared<FileWriters>();
    FileSink sink(writers, dir / "a" / "f.bin", std::nullopt, true);
    std::string all;
    for (int i = 0; i < 200; ++i) {
        std::string chunk(1000 + i, static_cast<char>('a' + i % 26));
        sink.Write(chunk.data(), chunk.size());
        all += chunk;
    }
    sink.Finish();
    ASSERT_TRUE(WaitFinished(sink));
    EXPECT_EQ(sink.error(), "");
    EXPECT_EQ(ReadFile(dir / "a" / "f.bin"), all);
    EXPECT_EQ(sink.md5(), Md5Of(all));
    EXPECT_EQ(sink.queuedBytes(), 0u);

    FileSink empty(writers, dir / "empty.bin", std::nullopt, true);
    empty.Finish();
    ASSERT_TRUE(WaitFinished(empty));
    EXPECT_EQ(empty.md5(), "d41d8cd98f00b204e9800998ecf8427e");  // the MD5 of nothing
}

// The sink tells whoever waits for it that it has finished, once, and before finished() can read true (the network
// thread then sees its request done at once instead of at its next look).
TEST(FileSinkTest, TellsOnceThatItHasFinished) {
    support::TempDir dir;
    auto writers = std::make_shared<FileWriters>();
    std::atomic<int> told{0};
    FileSink sink(writers, dir / "f.bin", std::nullopt, false, [&] { ++told; });
    const std::string bytes(600 * 1024, 'q');  // more than one block of the queue
    sink.Write(bytes.data(), bytes.size());
    sink.Finish();
    ASSERT_TRUE(WaitFinished(sink));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(ReadFile(dir / "f.bin"), bytes);
}

// A continued file keeps exactly its first bytes, drops anything after them, and its MD5 covers the whole file.
TEST(FileSinkTest, KeepsAPrefixAndHashesTheWholeFile) {
    support::TempDir dir;
    auto writers = std::make_shared<FileWriters>();
    ASSERT_TRUE(WriteFileAtomically(dir / "f.bin", "head-STALE"));
    FileSink sink(writers, dir / "f.bin", uint64_t{5}, true);
    sink.Write("tail", 4);
    sink.Finish();
    ASSERT_TRUE(WaitFinished(sink));
    EXPECT_EQ(sink.error(), "");
    EXPECT_EQ(ReadFile(dir / "f.bin"), "head-tail");
    EXPECT_EQ(sink.md5(), Md5Of("head-tail"));

    // A file shorter than what it should keep cannot be continued.
    ASSERT_TRUE(WriteFileAtomically(dir / "short.bin", "ab"));
    FileSink shorter(writers, dir / "short.bin", uint64_t{5}, false);
    shorter.Write("x", 1);
    shorter.Finish();
    ASSERT_TRUE(WaitFinished(shorter));
    EXPECT_NE(shorter.error(), "");
}

// A sink dropped before it is finished (a transfer cut off or cancelled) still writes everything it was given,
// without the dropping thread waiting for the disk.
TEST(FileSinkTest, ADroppedSinkStillWritesWhatItReceived) {
    support::TempDir dir;
    std::string big(1 << 20, 'x');
    {
        auto writers = std::make_shared<FileWriters>();
        {
            FileSink sink(writers, dir / "g.bin", std::nullopt, false);
            for (int i = 0; i < 16; ++i) sink.Write(big.data(), big.size());
            EXPECT_LE(sink.queuedBytes(), 16 * big.size());
        }
        // The same path written again after the drop comes after it, in order.
        FileSink again(writers, dir / "g.bin", uint64_t{16 * big.size()}, false);
        again.Write("end", 3);
        again.Finish();
        ASSERT_TRUE(WaitFinished(again));
        EXPECT_EQ(again.error(), "");
        EXPECT_EQ(again.queuedBytes(), 0u);
    }
    EXPECT_EQ(FileLength(dir / "g.bin"), 16 * big.size() + 3);
}

TEST(FileSinkTest, ReportsAFileItCannotOpen) {
    support::TempDir dir;
    auto writers = std::make_shared<FileWriters>();
    ASSERT_TRUE(WriteFileAtomically(dir / "plain", "x"));
    FileSink sink(writers, dir / "plain" / "f.bin", std::nullopt, false);  // a file where a folder should be
    sink.Write("abc", 3);
    sink.Finish();
    ASSERT_TRUE(WaitFinished(sink));
    EXPECT_NE(sink.error().find("Cannot open"), std::string::npos);
}

// A device with no room left reads as the out-of-storage text that the update shows its notice for.
TEST(FileSinkTest, AFullDeviceReadsAsOutOfStorage) {
    support::TempDir dir;
    auto writers = std::make_shared<FileWriters>();
    FileSink sink(writers, dir / "full.bin", std::nullopt, false);
    std::string chunk(64 * 1024, 'z');
    {
        support::FileSizeLimit full(4096);
        sink.Write(chunk.data(), chunk.size());
        sink.Finish();
        ASSERT_TRUE(WaitFinished(sink));
    }
    EXPECT_EQ(sink.error().rfind(kOutOfStorage, 0), 0u) << sink.error();
    EXPECT_TRUE(IsOutOfStorage(ENOSPC));
    EXPECT_FALSE(IsOutOfStorage(EACCES));
}

}  // namespace
