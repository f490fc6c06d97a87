#pragma once
// Decodes one video file or address with FFmpeg on a worker thread of its own. The worker opens the source, reads its
// facts (picture size, frame rate, frame count, audio tracks), decodes the first frame and then keeps a few frames
// decoded ahead as RGBA8 pixels (rows from the top), converted and scaled to the output size in one pass, so that a
// frame is ready to show as it stands. Audio packets are decoded and dropped. A seek restarts decoding at a frame; a
// looping decoder starts over at the end of the stream and counts a new lap.
// A source whose picture is wider or taller than the largest texture (Texture2D::kMaxImageSide) is refused before
// any picture is decoded, and the worker never lets an allocation failure out: it ends the decoder as Failed.
// Thread use: the public methods are for the one thread that owns the decoder (the main thread); the worker shares
// what it makes through the state guarded by `mutex_`. Destruction cancels the worker, also inside a blocking read
// (FFmpeg's interrupt callback asks the cancel flag), and joins it, which takes at most the frame being decoded.
#include <atomic>
#include <compare>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/image/Texture2D.h"

namespace engine {

class VideoDecoder {
public:
    struct Info {
        int width = 0;
        int height = 0;
        double frameRate = 0;     // frames per second
        uint64_t frameCount = 0;  // frames in the stream
        uint16_t audioTrackCount = 0;
    };
    // Where a frame lies: the lap (restarts of a looping stream since the last seek) and its index in the stream.
    struct Position {
        uint64_t lap = 0;
        uint64_t index = 0;
        auto operator<=>(const Position&) const = default;
    };
    struct Frame {
        Position position;
        int width = 0;  // the output size when it was decoded
        int height = 0;
        std::vector<uint8_t> pixels;  // width * height * 4
    };
    // Failed: the source could not be prepared, or the worker ended on a failure after it was ready.
    enum class State { Preparing, Ready, Failed };

    // The largest picture side a source may have: that of the largest texture.
    static constexpr int kMaxPictureSide = Texture2D::kMaxImageSide;

    // Starts the worker on `url` (a file path, a file:// address or a web address), its frames made at
    // `outputWidth` x `outputHeight` (0 x 0: the source's own size).
    VideoDecoder(std::string url, bool looping, int outputWidth = 0, int outputHeight = 0);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    State state() const;
    // Waits up to `seconds` for the preparation to end; returns the state then.
    State WaitUntilPrepared(double seconds);
    // The source's facts; complete once the state is Ready.
    Info info() const;
    // The frames in the stream: the container's count until the stream ends short of it, then the frames it held (a
    // container may state more frames than it has).
    uint64_t frameCount() const;
    // Why the preparation failed.
    std::string error() const;

    void SetLooping(bool looping);
    // Frames decoded from now on are made at this size (0 x 0: the source's own); frames decoded before keep theirs.
    void SetOutputSize(int width, int height);
    // Drops the frames decoded so far and restarts decoding at frame `index` (lap 0).
    void Seek(uint64_t index);

    // The latest decoded frame at or before `wanted`, taking it and every frame before it out of the decoder; none when
    // no such frame was decoded since the last call. With `waitSeconds` > 0 it first waits up to that long for the
    // frame `wanted` (or a later one, or the end of the stream). Frames before `wanted` still to come are decoded
    // without conversion.
    std::optional<Frame> Take(Position wanted, double waitSeconds);
    // Gives a frame's pixel buffer back for reuse by later frames.
    void Recycle(std::vector<uint8_t> pixels);

private:
    struct Av;  // FFmpeg's objects, used by the worker only
    struct Size {
        int width = 0;
        int height = 0;
    };
    void Run();
    void Decode();
    bool Open(std::string* error);
    bool CountFrames();
    void LearnEnd(uint64_t index, uint64_t generation);
    Size OutputSize() const;  // with `mutex_` held
    bool DecodeNext(const Size* convertTo, std::vector<uint8_t>& pixels, bool& endOfStream);
    bool SeekTo(uint64_t index);
    void Fail(std::string error);
    bool FrameReady(Position wanted) const;  // with `mutex_` held
    static int Interrupt(void* decoder);

    const std::string url_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> looping_;
    std::unique_ptr<Av> av_;  // the worker's

    mutable std::mutex mutex_;
    std::condition_variable changed_;  // any of the guarded state below changed
    State state_ = State::Preparing;                 // guarded by mutex_
    Info info_;                                      // guarded by mutex_
    std::string error_;                              // guarded by mutex_
    std::deque<Frame> frames_;                       // guarded by mutex_; in decoding order
    std::vector<std::vector<uint8_t>> spare_;        // guarded by mutex_; pixel buffers for reuse
    bool ended_ = false;                             // guarded by mutex_; no frame follows the last in frames_
    std::optional<uint64_t> seekTo_;                 // guarded by mutex_; a seek the worker has yet to make
    uint64_t generation_ = 0;                        // guarded by mutex_; counts seeks: older frames are dropped
    Position skipBelow_;                             // guarded by mutex_; frames before this need no conversion
    Size output_;                                    // guarded by mutex_; 0 x 0: the source's size

    std::thread worker_;  // last: it starts once everything above exists
};

}  // namespace engine
