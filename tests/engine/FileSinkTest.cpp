#include "engine/FileSink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/Files.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

// The writer is another thread: wait for it, with a bound that only stops a hung test.
bool WaitFinished(const FileSink& sink) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!sink.finished() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return sink.finished();
}

TEST(FileSinkTest, WritesInOrderOffTheCallingThreadWithItsMd5) {
    support::TempDir dir;
    FileSink sink(dir / "a" / "f.bin", false, true);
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
    ASSERT_TRUE(sink.md5());
    EXPECT_EQ(sink.md5()->size(), 32u);
    EXPECT_EQ(sink.queuedBytes(), 0u);

    FileSink empty(dir / "empty.bin", false, true);
    empty.Finish();
    ASSERT_TRUE(WaitFinished(empty));
    EXPECT_EQ(empty.md5(), "d41d8cd98f00b204e9800998ecf8427e");  // the MD5 of nothing
}

TEST(FileSinkTest, AppendsAndAbandonLeavesAPrefix) {
    support::TempDir dir;
    ASSERT_TRUE(WriteFileAtomically(dir / "f.bin", "head-"));
    {
        FileSink sink(dir / "f.bin", true, true);
        sink.Write("tail", 4);
        sink.Finish();
        ASSERT_TRUE(WaitFinished(sink));
        EXPECT_FALSE(sink.md5());  // only a file written from its first byte has one
    }
    EXPECT_EQ(ReadFile(dir / "f.bin"), "head-tail");
    std::string big(1 << 20, 'x');
    FileSink sink(dir / "g.bin", false, false);
    for (int i = 0; i < 16; ++i) sink.Write(big.data(), big.size());
    sink.Abandon();
    EXPECT_TRUE(sink.finished());
    auto kept = ReadFile(dir / "g.bin").value_or("");
    EXPECT_EQ(kept.size() % big.size(), 0u);  // whole chunks, never a torn one
    EXPECT_EQ(kept, std::string(kept.size(), 'x'));
}

TEST(FileSinkTest, ReportsAFileItCannotOpen) {
    support::TempDir dir;
    ASSERT_TRUE(WriteFileAtomically(dir / "plain", "x"));
    FileSink sink(dir / "plain" / "f.bin", false, false);  // a file where a folder should be
    sink.Write("abc", 3);
    sink.Finish();
    ASSERT_TRUE(WaitFinished(sink));
    EXPECT_NE(sink.error().find("Cannot open"), std::string::npos);
}

}  // namespace
