/*
 * Checks that running out of memory on the decoder's worker thread ends as a Failed state with an
 * error text.
 */
#include "engine/video/VideoDecoder.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TempDir.h"
#include "support/TestClip.h"

using engine::VideoDecoder;

namespace {

TEST(VideoDecoderTest, AnAllocationThatFailsOnTheWorkerFailsTheDecoderAndLeavesTheProcessRunning) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators end the process on an allocation that cannot succeed";
#endif
    support::TempDir dir;
    const auto clip = dir / "clip.mp4";
    std::string error;
    ASSERT_TRUE(support::TestClip{}.Write(clip, &error)) << error;
    // Frames of a million pixels a side: 4 TB each, which no machine allocates.
    VideoDecoder decoder(clip.string(), false, 1'000'000, 1'000'000);
    // An exception that leaves a thread's function ends the whole process, so the worker has to
    // turn the failed allocation into a state that this thread can read. Getting past this line is
    // part of the test.
    EXPECT_EQ(decoder.WaitUntilPrepared(30), VideoDecoder::State::Failed);
    EXPECT_EQ(decoder.error(), "out of memory");
}

}  // namespace
