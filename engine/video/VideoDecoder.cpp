#include "engine/video/VideoDecoder.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <new>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace engine {
namespace {

constexpr size_t kFramesAhead = 3;
// Sources are read through these protocols only: a file, or the web. Others (concatenations, playlists that name
// further files, devices) could reach what the address alone does not show.
constexpr const char* kProtocols = "file,http,https,tcp,tls";

constexpr int64_t kMaxPicturePixels =
    static_cast<int64_t>(VideoDecoder::kMaxPictureSide) * VideoDecoder::kMaxPictureSide;

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct FormatDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

bool PictureTooLarge(int width, int height) {
    return width > VideoDecoder::kMaxPictureSide || height > VideoDecoder::kMaxPictureSide;
}

std::string PictureTooLargeText(int width, int height) {
    return "the picture of " + std::to_string(width) + "x" + std::to_string(height) + " exceeds " +
           std::to_string(VideoDecoder::kMaxPictureSide) + " pixels per side";
}

std::unique_ptr<AVCodecContext, CodecDeleter> OpenDecoder(const AVStream* stream, std::string* error) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        if (error) *error = std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id);
        return nullptr;
    }
    std::unique_ptr<AVCodecContext, CodecDeleter> context(avcodec_alloc_context3(codec));
    if (!context) {
        if (error) *error = "out of memory";
        return nullptr;
    }
    int result = avcodec_parameters_to_context(context.get(), stream->codecpar);
    // The decoder itself refuses a picture of more pixels than the largest texture holds, whatever the header said.
    context->max_pixels = kMaxPicturePixels;
    if (result >= 0) result = avcodec_open2(context.get(), codec, nullptr);
    if (result < 0) {
        if (error) *error = "cannot open the decoder: " + AvError(result);
        return nullptr;
    }
    return context;
}

// Reads the stream facts, the decoders it opens for that bound to the largest texture's pixels.
int FindStreamInfo(AVFormatContext* format) {
    std::vector<AVDictionary*> options(format->nb_streams, nullptr);
    for (auto& dictionary : options) av_dict_set_int(&dictionary, "max_pixels", kMaxPicturePixels, 0);
    const int result = avformat_find_stream_info(format, options.data());
    for (auto& dictionary : options) av_dict_free(&dictionary);
    return result;
}

}  // namespace

struct VideoDecoder::Av {
    std::unique_ptr<AVFormatContext, FormatDeleter> format;
    int videoStream = -1;
    std::unique_ptr<AVCodecContext, CodecDeleter> video;
    std::vector<std::pair<int, std::unique_ptr<AVCodecContext, CodecDeleter>>> audio;  // stream index, decoder
    std::unique_ptr<AVPacket, PacketDeleter> packet{av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameDeleter> frame{av_frame_alloc()};
    std::unique_ptr<AVFrame, FrameDeleter> pending{av_frame_alloc()};  // found by a seek, returned next
    std::unique_ptr<AVFrame, FrameDeleter> audioFrame{av_frame_alloc()};
    std::unique_ptr<SwsContext, ScaleDeleter> scale;
    bool hasPending = false;
    bool draining = false;  // the input has ended; the decoder gives what it still holds
    int64_t startTime = 0;  // of the video stream, in its time base
    AVRational timeBase{1, 1};
    AVRational frameRate{0, 1};
    int width = 0, height = 0;
};

VideoDecoder::VideoDecoder(std::string url, bool looping, int outputWidth, int outputHeight)
    : url_(std::move(url)), looping_(looping), output_{outputWidth, outputHeight}, worker_([this] { Run(); }) {
    // Failures come back as this decoder's error; FFmpeg's own console lines would only repeat them.
    av_log_set_level(AV_LOG_QUIET);
}

VideoDecoder::~VideoDecoder() {
    {
        std::lock_guard lock(mutex_);
        cancel_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

VideoDecoder::State VideoDecoder::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

VideoDecoder::State VideoDecoder::WaitUntilPrepared(double seconds) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return state_ != State::Preparing; });
    return state_;
}

VideoDecoder::Info VideoDecoder::info() const {
    std::lock_guard lock(mutex_);
    return info_;
}

uint64_t VideoDecoder::frameCount() const {
    std::lock_guard lock(mutex_);
    return info_.frameCount;
}

// The stream ended before frame `index` of a lap, decoded since the seek `generation`: a container that states more
// frames than that holds fewer, and the player would otherwise wait for ever for frames that never come.
void VideoDecoder::LearnEnd(uint64_t index, uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (index > 0 && index < info_.frameCount && generation == generation_ && !seekTo_) info_.frameCount = index;
}

std::string VideoDecoder::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void VideoDecoder::SetLooping(bool looping) { looping_ = looping; }

void VideoDecoder::SetOutputSize(int width, int height) {
    std::lock_guard lock(mutex_);
    output_ = Size{width, height};
}

VideoDecoder::Size VideoDecoder::OutputSize() const {
    return output_.width > 0 && output_.height > 0 ? output_ : Size{info_.width, info_.height};
}

void VideoDecoder::Seek(uint64_t index) {
    {
        std::lock_guard lock(mutex_);
        for (auto& frame : frames_) spare_.push_back(std::move(frame.pixels));
        frames_.clear();
        seekTo_ = index;
        ++generation_;
        ended_ = false;
        skipBelow_ = Position{0, index};
    }
    changed_.notify_all();
}

bool VideoDecoder::FrameReady(Position wanted) const {
    return (!frames_.empty() && frames_.back().position >= wanted) || ended_ || state_ == State::Failed;
}

std::optional<VideoDecoder::Frame> VideoDecoder::Take(Position wanted, double waitSeconds) {
    std::optional<Frame> best;
    std::unique_lock lock(mutex_);
    skipBelow_ = std::max(skipBelow_, wanted);
    auto takeDue = [&] {
        while (!frames_.empty() && frames_.front().position <= wanted) {
            if (best) spare_.push_back(std::move(best->pixels));
            best = std::move(frames_.front());
            frames_.pop_front();
        }
    };
    takeDue();
    changed_.notify_all();  // room for the worker
    if (waitSeconds > 0 && !(best && best->position == wanted)) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(waitSeconds));
        while (!FrameReady(wanted)) {
            if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) break;
            takeDue();
            changed_.notify_all();
            if (best && best->position == wanted) break;
        }
        takeDue();
    }
    return best;
}

void VideoDecoder::Recycle(std::vector<uint8_t> pixels) {
    std::lock_guard lock(mutex_);
    if (spare_.size() < kFramesAhead + 2) spare_.push_back(std::move(pixels));
}

int VideoDecoder::Interrupt(void* decoder) { return static_cast<VideoDecoder*>(decoder)->cancel_ ? 1 : 0; }

void VideoDecoder::Fail(std::string error) {
    {
        std::lock_guard lock(mutex_);
        state_ = State::Failed;
        error_ = std::move(error);
        ended_ = true;
    }
    changed_.notify_all();
}

// The worker's whole life: nothing it throws (an allocation that fails, above all) may end the process.
void VideoDecoder::Run() {
    try {
        Decode();
    } catch (const std::bad_alloc&) {
        Fail("out of memory");
    } catch (const std::exception& e) {
        Fail(e.what());
    }
}

// 1. open the source and read its facts; 2. decode the first frame and report the decoder ready; 3. keep up to
// kFramesAhead frames decoded, making seeks as they are asked for and starting over at the end of a looping stream,
// until cancelled.
void VideoDecoder::Decode() {
    av_ = std::make_unique<Av>();
    std::string error;
    if (!Open(&error)) return Fail(error);

    std::vector<uint8_t> pixels;
    bool endOfStream = false;
    Size size;
    {
        std::lock_guard lock(mutex_);
        size = OutputSize();
    }
    if (!DecodeNext(&size, pixels, endOfStream) || endOfStream)
        return Fail(cancel_ ? "cancelled" : "the video holds no picture that decodes");
    {
        std::lock_guard lock(mutex_);
        frames_.push_back({Position{0, 0}, size.width, size.height, std::move(pixels)});
        state_ = State::Ready;
    }
    changed_.notify_all();

    Position next{0, 1};
    uint64_t generation = 0;
    bool lapHadFrames = true;
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return cancel_ || seekTo_ || (!ended_ && frames_.size() < kFramesAhead); });
        if (cancel_) return;
        if (seekTo_) {
            const uint64_t target = *seekTo_;
            seekTo_.reset();
            generation = generation_;
            lock.unlock();
            const bool sought = SeekTo(target);
            lock.lock();
            if (!sought && generation == generation_ && !seekTo_) ended_ = true;
            next = Position{0, target};
            lapHadFrames = true;
            lock.unlock();
            changed_.notify_all();
            continue;
        }
        const bool convert = next >= skipBelow_;
        size = OutputSize();
        pixels.clear();
        if (convert && !spare_.empty()) {
            pixels = std::move(spare_.back());
            spare_.pop_back();
        }
        lock.unlock();

        endOfStream = false;
        const bool decoded = DecodeNext(convert ? &size : nullptr, pixels, endOfStream);
        if (cancel_) return;
        if (decoded && endOfStream) LearnEnd(next.index, generation);
        if (decoded && endOfStream && looping_ && lapHadFrames && SeekTo(0)) {
            next = Position{next.lap + 1, 0};
            lapHadFrames = false;
            continue;
        }
        lock.lock();
        if (generation == generation_ && !seekTo_) {
            if (!decoded || endOfStream) {
                ended_ = true;
            } else {
                if (convert) frames_.push_back({next, size.width, size.height, std::move(pixels)});
                ++next.index;
                lapHadFrames = true;
            }
        }
        lock.unlock();
        changed_.notify_all();
    }
}

bool VideoDecoder::Open(std::string* error) {
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        *error = "out of memory";
        return false;
    }
    raw->interrupt_callback.callback = &VideoDecoder::Interrupt;
    raw->interrupt_callback.opaque = this;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kProtocols, 0);
    int result = avformat_open_input(&raw, url_.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) {  // FFmpeg has freed the context
        *error = "cannot open " + url_ + ": " + AvError(result);
        return false;
    }
    av_->format.reset(raw);
    AVFormatContext* format = raw;
    // What the container declares is refused before anything is decoded (reading the stream facts may decode).
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* codec = format->streams[i]->codecpar;
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO && PictureTooLarge(codec->width, codec->height)) {
            *error = url_ + ": " + PictureTooLargeText(codec->width, codec->height);
            return false;
        }
    }
    if ((result = FindStreamInfo(format)) < 0) {
        *error = "cannot read the streams of " + url_ + ": " + AvError(result);
        return false;
    }
    av_->videoStream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (av_->videoStream < 0) {
        *error = url_ + " holds no video stream";
        return false;
    }
    AVStream* stream = format->streams[av_->videoStream];
    av_->video = OpenDecoder(stream, error);
    if (!av_->video) return false;
    av_->width = av_->video->width;
    av_->height = av_->video->height;
    if (av_->width <= 0 || av_->height <= 0) {
        *error = url_ + " has no picture size";
        return false;
    }
    if (PictureTooLarge(av_->width, av_->height)) {
        *error = url_ + ": " + PictureTooLargeText(av_->width, av_->height);
        return false;
    }
    av_->timeBase = stream->time_base;
    av_->startTime = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    av_->frameRate = av_guess_frame_rate(format, stream, nullptr);
    if (av_->frameRate.num <= 0 || av_->frameRate.den <= 0) av_->frameRate = AVRational{30, 1};

    uint16_t audioTracks = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        ++audioTracks;
        // A track without a decoder is still a track; its packets are skipped.
        if (auto decoder = OpenDecoder(format->streams[i], nullptr))
            av_->audio.emplace_back(static_cast<int>(i), std::move(decoder));
    }
    if (!CountFrames()) {
        *error = url_ + " holds no video frame";
        return false;
    }
    std::lock_guard lock(mutex_);
    info_.width = av_->width;
    info_.height = av_->height;
    info_.frameRate = av_q2d(av_->frameRate);
    info_.audioTrackCount = audioTracks;
    return true;
}

// The frame count: the container's, or else the video packets counted through the whole stream, after which the
// stream is back at its start.
bool VideoDecoder::CountFrames() {
    AVStream* stream = av_->format->streams[av_->videoStream];
    uint64_t count = stream->nb_frames > 0 ? static_cast<uint64_t>(stream->nb_frames) : 0;
    if (count == 0) {
        while (!cancel_ && av_read_frame(av_->format.get(), av_->packet.get()) >= 0) {
            if (av_->packet->stream_index == av_->videoStream) ++count;
            av_packet_unref(av_->packet.get());
        }
        if (av_seek_frame(av_->format.get(), av_->videoStream, av_->startTime, AVSEEK_FLAG_BACKWARD) < 0) return false;
    }
    std::lock_guard lock(mutex_);
    info_.frameCount = count;
    return count > 0;
}

// The next video frame in display order, converted into `pixels` at `*convertTo` when given (RGBA, scaled in the same
// pass); `endOfStream` once none is left. False on a decoding failure, a picture larger than the cap (a stream may
// change its size midway) or a cancel.
bool VideoDecoder::DecodeNext(const Size* convertTo, std::vector<uint8_t>& pixels, bool& endOfStream) {
    AVFrame* frame = av_->frame.get();
    if (av_->hasPending) {
        av_frame_move_ref(frame, av_->pending.get());
        av_->hasPending = false;
    } else {
        for (;;) {
            if (cancel_) return false;
            int result = avcodec_receive_frame(av_->video.get(), frame);
            if (result == 0) break;
            if (result == AVERROR_EOF) {
                endOfStream = true;
                return true;
            }
            if (result != AVERROR(EAGAIN)) return false;
            if (av_->draining) {  // the decoder asked for input after it was told there is none
                endOfStream = true;
                return true;
            }
            AVPacket* packet = av_->packet.get();
            result = av_read_frame(av_->format.get(), packet);
            if (result == AVERROR_EXIT || cancel_) return false;
            if (result < 0) {  // the end of the input, or a read that failed: the decoder gives what it holds
                av_->draining = true;
                avcodec_send_packet(av_->video.get(), nullptr);
                continue;
            }
            if (packet->stream_index == av_->videoStream) {
                avcodec_send_packet(av_->video.get(), packet);
            } else {
                for (auto& [index, decoder] : av_->audio) {
                    if (index != packet->stream_index) continue;
                    // Audio is decoded and dropped: this player has no sound output.
                    if (avcodec_send_packet(decoder.get(), packet) == 0)
                        while (avcodec_receive_frame(decoder.get(), av_->audioFrame.get()) == 0)
                            av_frame_unref(av_->audioFrame.get());
                }
            }
            av_packet_unref(packet);
        }
    }
    bool converted = !PictureTooLarge(frame->width, frame->height);
    if (converted && convertTo) {
        const int width = convertTo->width, height = convertTo->height;
        av_->scale.reset(sws_getCachedContext(av_->scale.release(), frame->width, frame->height,
                                              static_cast<AVPixelFormat>(frame->format), width, height,
                                              AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
        int strides[4] = {width * 4, 0, 0, 0};
        converted = av_->scale &&
                    sws_scale(av_->scale.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) > 0;
    }
    av_frame_unref(frame);
    return converted;
}

// Positions the decoder so that its next frame is frame `index`: 1. seek to the last key frame at or before it;
// 2. reset the decoders; 3. decode and drop the frames before it, keeping the first one at or after it for
// DecodeNext.
bool VideoDecoder::SeekTo(uint64_t index) {
    const AVRational frameDuration = av_inv_q(av_->frameRate);
    const int64_t target = av_->startTime + av_rescale_q(static_cast<int64_t>(index), frameDuration, av_->timeBase);
    if (av_seek_frame(av_->format.get(), av_->videoStream, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(av_->format.get(), av_->videoStream, av_->startTime, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(av_->video.get());
    for (auto& [stream, decoder] : av_->audio) avcodec_flush_buffers(decoder.get());
    av_->draining = false;
    av_->hasPending = false;
    av_frame_unref(av_->pending.get());
    if (index == 0) return true;

    AVFrame* frame = av_->frame.get();
    for (;;) {
        if (cancel_) return false;
        int result = avcodec_receive_frame(av_->video.get(), frame);
        if (result == 0) {
            int64_t pts = frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) pts = frame->pts;
            const double seconds =
                pts == AV_NOPTS_VALUE ? 0 : static_cast<double>(pts - av_->startTime) * av_q2d(av_->timeBase);
            const auto at = std::llround(seconds * av_q2d(av_->frameRate));
            if (at >= static_cast<long long>(index)) {
                av_frame_move_ref(av_->pending.get(), frame);
                av_->hasPending = true;
                return true;
            }
            av_frame_unref(frame);
            continue;
        }
        if (result == AVERROR_EOF || (result == AVERROR(EAGAIN) && av_->draining)) return false;
        if (result != AVERROR(EAGAIN)) return false;
        AVPacket* packet = av_->packet.get();
        result = av_read_frame(av_->format.get(), packet);
        if (result < 0) {
            av_->draining = true;
            avcodec_send_packet(av_->video.get(), nullptr);
            continue;
        }
        if (packet->stream_index == av_->videoStream) avcodec_send_packet(av_->video.get(), packet);
        av_packet_unref(packet);
    }
}

}  // namespace engine
