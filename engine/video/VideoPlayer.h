#pragma once
// The player's video player: plays a video file or address (FFmpeg, see VideoDecoder) into its target texture as RGBA
// frames, following the game time. Prepare opens the source and decodes the first frame on a worker thread; the
// prepared, loop-point and error events are delivered on the main thread, at the start of a later frame (from a
// frame hook of the player), never from the worker. Audio tracks are decoded and dropped: their direct-audio mute and
// volume are kept as state only.
// Playback: the frame shown is the one at the playback time, which runs with the game time while playing and starts
// on the frame after Play or a seek (so that frame shows the first frame or the one sought). With waitForFirstFrame
// the time starts only once the player is prepared; without it, it runs from Play and frames are skipped to catch up.
// At the end a looping video starts over and raises the loop-point event; a video that does not loop raises it,
// stops playing and keeps its last frame.
// On the manual clock a frame waits for the worker (the preparation, the frame to show), so that every run shows the
// same frames; on the real clock a frame never waits and shows the latest frame decoded in time.
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/image/RenderTexture.h"

namespace engine {

class VideoDecoder;

enum class VideoSource { VideoClip = 0, Url = 1 };
enum class VideoAudioOutputMode { None = 0, AudioSource = 1, Direct = 2, APIOnly = 3 };

class VideoPlayer : public Component {
    ENGINE_COMPONENT(VideoPlayer)
public:
    // Listeners of a player event run in the order they were added; a listener added or removed while the event runs
    // counts from its next raise. A listener may destroy the player, even at once (DestroyImmediate): the listeners
    // after it are not called then.
    template <class... Args>
    class Event {
    public:
        using Listener = std::function<void(VideoPlayer* source, Args...)>;
        void AddListener(Listener listener) { listeners_.push_back(std::move(listener)); }
        void RemoveAllListeners() { listeners_.clear(); }
        int listenerCount() const { return static_cast<int>(listeners_.size()); }
        // False when a listener destroyed the source: the caller must touch neither the source nor this event (a
        // part of it) after that. Runs over a copy of the list, which the destroyed source no longer holds.
        [[nodiscard]] bool Invoke(VideoPlayer* source, Args... args) {
            const auto listeners = listeners_;
            const int sourceId = source->GetInstanceID();
            for (const auto& listener : listeners) {
                listener(source, args...);
                if (!Object::IsAlive(sourceId)) return false;
            }
            return true;
        }

    private:
        std::vector<Listener> listeners_;
    };

    VideoPlayer();
    ~VideoPlayer() override;

    // Settings (template fields). Only a URL source plays: this player has no imported clips.
    VideoSource source = VideoSource::Url;
    std::string url;
    bool isLooping = false;
    bool waitForFirstFrame = true;
    VideoAudioOutputMode audioOutputMode = VideoAudioOutputMode::Direct;
    // Where the frames go, scaled to its size (the decoder makes them at that size); none: frames are decoded and not
    // shown. It may be replaced or resized at any time: frames decoded before are scaled on the way in.
    std::shared_ptr<RenderTexture> targetTexture;

    Event<> prepareCompleted;
    Event<> loopPointReached;
    Event<const std::string&> errorReceived;

    // Opens `url` on the worker; prepareCompleted follows on a later frame (also when the player is prepared already).
    // A call while preparing changes nothing.
    void Prepare();
    // Plays from the current frame, preparing first when needed; at the end of a video that does not loop, from the
    // start.
    void Play();
    // Stops the playback time at the current frame (preparing first when needed).
    void Pause();
    // Ends playback and closes the source: no longer prepared, the time back at 0.
    void Stop();

    bool isPrepared() const { return prepared_; }
    bool isPlaying() const { return playing_; }
    bool isPaused() const { return decoder_ != nullptr && !playing_; }
    // The index of the frame shown (or sought); -1 before the first.
    int64_t frame() const { return frame_; }
    // Seeks to a frame (clamped to the video); ignored while not prepared.
    void SetFrame(int64_t index);
    // Facts of the prepared video; 0 before.
    uint64_t frameCount() const;
    double frameRate() const;
    int width() const;
    int height() const;
    uint16_t audioTrackCount() const;
    // The playback time in seconds from the start of the video.
    double time() const;

    // Per-track audio state, kept for tracks whatever their number.
    void SetDirectAudioMute(uint16_t track, bool mute) { mute_[track] = mute; }
    bool GetDirectAudioMute(uint16_t track) const;
    void SetDirectAudioVolume(uint16_t track, float volume);
    float GetDirectAudioVolume(uint16_t track) const;

    const FieldTable* Fields() const override;

protected:
    void OnDestroy() override;

private:
    struct Facts;
    void OnFrame();
    bool FinishPreparing();
    void Advance();
    // Shows a decoded frame of `width` x `height` pixels and gives its buffer back to the decoder.
    void Show(int64_t index, int width, int height, std::vector<uint8_t>& pixels);
    void ReportFailure();
    void Close();

    std::unique_ptr<VideoDecoder> decoder_;
    std::unique_ptr<Facts> facts_;  // of the prepared video
    int hookId_ = 0;
    bool preparing_ = false;
    bool prepared_ = false;
    bool preparedEventDue_ = false;  // Prepare on a prepared player
    bool playing_ = false;
    bool clockRunning_ = false;  // the playback time advances from this frame on
    bool ended_ = false;         // a video that does not loop reached its end
    uint64_t seekBase_ = 0;      // the frame sought last; the playback time counts from it
    double clock_ = 0;           // seconds since then
    uint64_t lap_ = 0;           // loops since then
    int64_t frame_ = -1;
    std::map<uint16_t, bool> mute_;
    std::map<uint16_t, float> volume_;
};

}  // namespace engine
