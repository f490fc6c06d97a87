/*
 * Keeps playback as a flag and a counter. Enabling with playOnAwake set goes through Play like any
 * other start; disabling clears the flag but leaves the count.
 */
#include "engine/ui/AudioSource.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/FieldTable.h"

namespace engine {
namespace {
const ComponentRegistration<AudioSource> registration;
}

const FieldTable* AudioSource::Fields() const {
    static const FieldTable table{{MakeField("clip", &AudioSource::clip),
                                   MakeField("playOnAwake", &AudioSource::playOnAwake),
                                   MakeField("loop", &AudioSource::loop)}};
    return &table;
}

// A restart counts too: two calls without Stop give 2.
void AudioSource::Play() {
    playing_ = true;
    ++playCount_;
}

void AudioSource::Stop() { playing_ = false; }

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace engine
