#pragma once
// An animation player: plays one of its states by name; a state plays for its length of game time. The states come
// from the template file ("states": [{"name": "intro", "length": 2.0}, ...]). Headless: which state plays and how
// far it is are data that tests read and the terminal front-end draws. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/FieldTable.h"

namespace engine {

struct AnimationState {
    std::string name;
    float length = 0;  // seconds
};

class Animation : public Component {
    ENGINE_COMPONENT(Animation)
public:
    std::vector<AnimationState> states;

    const AnimationState* GetState(std::string_view name) const;
    // Starts the state from its beginning; false, with an error log, when there is no state of that name (whatever
    // played goes on then).
    bool Play(std::string_view name);
    void Stop();

    // Whether a state plays: it was started and its length has not passed.
    bool isPlaying() const;
    bool IsPlaying(std::string_view name) const { return isPlaying() && playing_ == name; }
    // The state started last (empty before any, and after Stop).
    const std::string& playingState() const { return playing_; }
    // Seconds of game time since that state started.
    float time() const;

    const FieldTable* Fields() const override;

private:
    std::string playing_;
    double startTime_ = 0;
    float length_ = 0;
};

// A list of states, read from [{"name": text, "length": seconds}, ...].
template <>
struct FieldKind<std::vector<AnimationState>> : PlainFieldKind<std::vector<AnimationState>> {
    static bool Read(const Json& value, std::vector<AnimationState>& out, const ReferenceResolver&,
                     std::string& error);
};

}  // namespace engine
