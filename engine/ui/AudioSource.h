#pragma once
// A sound source: plays its clip (known by name) when asked, and by itself whenever it becomes active and enabled
// while playOnAwake is set; it stops when it is deactivated. Headless: whether it plays and how often playback was
// started are data that tests read and the terminal front-end shows. Main thread only.
#include <string>

#include "engine/scene/Component.h"

namespace engine {

class AudioSource : public Component {
    ENGINE_COMPONENT(AudioSource)
public:
    std::string clip;
    bool playOnAwake = true;
    bool loop = false;

    // Starts the clip from its beginning (again, when it plays already).
    void Play();
    void Stop();
    bool isPlaying() const { return playing_; }
    // How often playback was started.
    int playCount() const { return playCount_; }

    const FieldTable* Fields() const override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    bool playing_ = false;
    int playCount_ = 0;
};

}  // namespace engine
