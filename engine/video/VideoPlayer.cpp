#include "engine/video/VideoPlayer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/scene/ComponentRegistry.h"
#include "engine/Debug.h"
#include "engine/scene/FieldTable.h"
#include "engine/image/ImageConversion.h"
#include "engine/Player.h"
#include "engine/video/VideoDecoder.h"

namespace engine {
namespace {

const ComponentRegistration<VideoPlayer> registration;

// On the manual clock a frame waits this long at most for the worker: long enough for any source a test plays on a
// busy machine, short of hanging a test for ever on a source that never answers.
constexpr double kManualClockWaitSeconds = 30;

double WorkerWait() { return Player::Current().options().manualClock ? kManualClockWaitSeconds : 0; }

}  // namespace

struct VideoPlayer::Facts : VideoDecoder::Info {
    std::string url;  // what was prepared
    uint64_t shownLap = 0;
    bool shownValid = false;  // false until a frame is shown, and again after a seek
};

VideoPlayer::VideoPlayer() = default;

VideoPlayer::~VideoPlayer() { Close(); }

const FieldTable* VideoPlayer::Fields() const {
    static const FieldTable table{{MakeField("source", &VideoPlayer::source), MakeField("url", &VideoPlayer::url),
                                   MakeField("isLooping", &VideoPlayer::isLooping),
                                   MakeField("waitForFirstFrame", &VideoPlayer::waitForFirstFrame),
                                   MakeField("audioOutputMode", &VideoPlayer::audioOutputMode)}};
    return &table;
}

void VideoPlayer::OnDestroy() { Close(); }

void VideoPlayer::Prepare() {
    if (decoder_ && facts_->url != url) Close();  // a new address: the old source goes
    if (decoder_) {
        if (prepared_) preparedEventDue_ = true;
        return;
    }
    if (source != VideoSource::Url || url.empty()) {
        Debug::LogError("VideoPlayer: nothing to play: the source is not an address, or the address is empty", this);
        return;
    }
    decoder_ = std::make_unique<VideoDecoder>(url, isLooping, targetTexture ? targetTexture->width : 0,
                                              targetTexture ? targetTexture->height : 0);
    facts_ = std::make_unique<Facts>();
    facts_->url = url;
    preparing_ = true;
    prepared_ = preparedEventDue_ = ended_ = clockRunning_ = false;
    seekBase_ = lap_ = 0;
    clock_ = 0;
    frame_ = -1;
    if (!hookId_) hookId_ = Player::Current().AddFrameHook([this] { OnFrame(); });
}

void VideoPlayer::Play() {
    if (!decoder_ || facts_->url != url) Prepare();
    if (!decoder_) return;
    if (ended_) SetFrame(0);
    playing_ = true;
}

void VideoPlayer::Pause() {
    if (!decoder_ || facts_->url != url) Prepare();
    playing_ = false;
}

void VideoPlayer::Stop() {
    Close();
    playing_ = false;
}

void VideoPlayer::Close() {
    decoder_.reset();  // cancels and joins the worker
    facts_.reset();
    preparing_ = prepared_ = preparedEventDue_ = ended_ = clockRunning_ = false;
    seekBase_ = lap_ = 0;
    clock_ = 0;
    frame_ = -1;
    if (hookId_ && Player::Exists()) Player::Current().RemoveFrameHook(hookId_);
    hookId_ = 0;
}

void VideoPlayer::SetFrame(int64_t index) {
    if (!prepared_) return;
    const auto last = static_cast<int64_t>(facts_->frameCount) - 1;
    const auto target = static_cast<uint64_t>(std::clamp<int64_t>(index, 0, last));
    decoder_->Seek(target);
    seekBase_ = target;
    clock_ = 0;
    lap_ = 0;
    clockRunning_ = ended_ = false;
    facts_->shownValid = false;
    frame_ = static_cast<int64_t>(target);
}

uint64_t VideoPlayer::frameCount() const { return prepared_ ? facts_->frameCount : 0; }
double VideoPlayer::frameRate() const { return prepared_ ? facts_->frameRate : 0; }
int VideoPlayer::width() const { return prepared_ ? facts_->width : 0; }
int VideoPlayer::height() const { return prepared_ ? facts_->height : 0; }
uint16_t VideoPlayer::audioTrackCount() const { return prepared_ ? facts_->audioTrackCount : 0; }

double VideoPlayer::time() const {
    if (!prepared_) return 0;
    const double length = static_cast<double>(facts_->frameCount) / facts_->frameRate;
    return std::fmod(static_cast<double>(seekBase_) / facts_->frameRate + clock_, length);
}

bool VideoPlayer::GetDirectAudioMute(uint16_t track) const {
    auto it = mute_.find(track);
    return it != mute_.end() && it->second;
}

void VideoPlayer::SetDirectAudioVolume(uint16_t track, float volume) { volume_[track] = std::clamp(volume, 0.0f, 1.0f); }

float VideoPlayer::GetDirectAudioVolume(uint16_t track) const {
    auto it = volume_.find(track);
    return it == volume_.end() ? 1.0f : it->second;
}

// The frame hook: 1. a preparation that has ended is reported (prepared: first frame shown, prepareCompleted; failed:
// source closed, error logged, errorReceived), as is a decoder that failed later; 2. a repeated Prepare is answered;
// 3. playback advances.
// A player on its way out (destroyed in this frame) does nothing more.
// An event listener may stop, seek or restart the player, or destroy it at once: after each event the player is not
// touched when it is gone, and its state is looked at afresh when it is not.
void VideoPlayer::OnFrame() {
    if (!decoder_ || IsMarkedForDestroy() || gameObject()->IsMarkedForDestroy()) return;
    if (preparing_ && !FinishPreparing()) return;
    if (decoder_->state() == VideoDecoder::State::Failed) return ReportFailure();
    if (preparedEventDue_) {
        preparedEventDue_ = false;
        if (!prepareCompleted.Invoke(this) || !decoder_ || !prepared_) return;
    }
    Advance();
}

void VideoPlayer::ReportFailure() {
    const std::string error = decoder_->error();
    const std::string failedUrl = facts_->url;
    Close();
    playing_ = false;
    Debug::LogError("VideoPlayer: cannot play " + failedUrl + ": " + error, this);
    (void)errorReceived.Invoke(this, error);
}

bool VideoPlayer::FinishPreparing() {
    const auto state = decoder_->WaitUntilPrepared(WorkerWait());
    if (state == VideoDecoder::State::Preparing) {
        // Without waiting for the first frame, the time runs from Play on.
        if (playing_ && !waitForFirstFrame) {
            if (clockRunning_) clock_ += Player::Current().deltaTime();
            clockRunning_ = true;
        }
        return false;
    }
    if (state == VideoDecoder::State::Failed) {
        ReportFailure();
        return false;
    }
    static_cast<VideoDecoder::Info&>(*facts_) = decoder_->info();
    preparing_ = false;
    prepared_ = true;
    if (auto first = decoder_->Take(VideoDecoder::Position{0, 0}, 0))
        Show(0, first->width, first->height, first->pixels);
    facts_->shownValid = true;
    return prepareCompleted.Invoke(this) && decoder_ && prepared_;
}

// Steps: 1. the playback time advances by the frame's time while playing (not in the frame that playing began);
// 2. the wanted frame follows from it, counting laps of a looping video; a video that does not loop stops at its last
// frame; 3. the wanted frame is taken from the decoder and shown; 4. a new lap or the end raises loopPointReached.
void VideoPlayer::Advance() {
    if (playing_) {
        if (clockRunning_) clock_ += Player::Current().deltaTime();
        clockRunning_ = true;
    } else {
        clockRunning_ = false;
    }
    decoder_->SetLooping(isLooping);
    // Frames to come are made at the target's size as it is now (it may have been replaced or resized).
    decoder_->SetOutputSize(targetTexture ? targetTexture->width : 0, targetTexture ? targetTexture->height : 0);
    // The stream may end short of what its container states; from then on its end is where it ended.
    facts_->frameCount = std::min(facts_->frameCount, decoder_->frameCount());
    const uint64_t count = facts_->frameCount;
    uint64_t wanted = seekBase_ + static_cast<uint64_t>(std::floor(clock_ * facts_->frameRate + 1e-6));
    bool loopPoint = false;
    if (!isLooping && wanted >= (lap_ + 1) * count) {
        wanted = (lap_ + 1) * count - 1;
        if (!ended_) {
            ended_ = loopPoint = true;
            playing_ = clockRunning_ = false;
        }
    } else if (wanted / count > lap_) {
        lap_ = wanted / count;
        loopPoint = true;
    }
    const VideoDecoder::Position position{wanted / count, wanted % count};
    const bool shown = facts_->shownValid && facts_->shownLap == position.lap &&
                       frame_ == static_cast<int64_t>(position.index);
    if (!shown) {
        if (auto next = decoder_->Take(position, WorkerWait())) {
            facts_->shownLap = next->position.lap;
            facts_->shownValid = true;
            Show(static_cast<int64_t>(next->position.index), next->width, next->height, next->pixels);
        }
    }
    if (loopPoint) (void)loopPointReached.Invoke(this);
}

// A frame made at the target's size is handed over as it stands, its buffer exchanged with the target's (which goes
// back to the decoder for a later frame): no copy and no allocation on this thread. A frame made before the target
// was replaced or resized is scaled to it here.
void VideoPlayer::Show(int64_t index, int width, int height, std::vector<uint8_t>& pixels) {
    frame_ = index;
    if (RenderTexture* target = targetTexture.get()) {
        if (width == target->width && height == target->height)
            std::swap(target->pixels, pixels);
        else
            ScaleRgba(pixels, width, height, target->pixels, target->width, target->height);
    }
    decoder_->Recycle(std::move(pixels));
}

}  // namespace engine
