/*
 * Plays states by the clock, with no update per frame. Play notes the state's name, its length and
 * the current game time, and the queries derive everything else from these. When a state runs out
 * nothing is reset: its name stays and time() keeps growing until Stop or the next Play.
 */
#include "engine/ui/Animation.h"

#include "engine/Debug.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/Time.h"

namespace engine {
namespace {
const ComponentRegistration<Animation> registration;
}

const FieldTable* Animation::Fields() const {
    static const FieldTable table{{MakeField("states", &Animation::states)}};
    return &table;
}

// With duplicate names the first one wins. The pointer leads into `states` and is invalid once
// that list is changed.
const AnimationState* Animation::GetState(std::string_view name) const {
    for (const auto& state : states)
        if (state.name == name) return &state;
    return nullptr;
}

bool Animation::Play(std::string_view name) {
    const AnimationState* state = GetState(name);
    if (!state) {
        Debug::LogError("Animation: " + (gameObject() ? gameObject()->GetPath() : std::string()) +
                            " has no state named '" + std::string(name) + "'",
                        this);
        return false;
    }
    // Name and length are copied, so later changes to `states` do not touch what is playing.
    playing_ = state->name;
    length_ = state->length;
    startTime_ = Time::time();
    return true;
}

void Animation::Stop() { playing_.clear(); }

// The end is exclusive: a state of length 2 plays at 1.9 seconds but not at 2.0, and one of length
// 0 is never seen playing.
bool Animation::isPlaying() const { return !playing_.empty() && time() < length_; }

// Subtracts in double and narrows afterwards, which keeps short times exact late in a long run.
float Animation::time() const { return playing_.empty() ? 0 : static_cast<float>(Time::time() - startTime_); }

bool FieldKind<std::vector<AnimationState>>::Read(const Json& value, std::vector<AnimationState>& out,
                                                  const ReferenceResolver&, std::string& error) {
    auto refuse = [&] {
        error = "expected a list of {\"name\": text, \"length\": seconds}, found " + value.dump();
        return false;
    };
    if (!value.is_array()) return refuse();
    // Filled aside, so that a refused list leaves `out` as it was.
    std::vector<AnimationState> states;
    for (const auto& item : value) {
        // Exactly two entries, with both keys present, rules out any other key.
        if (!item.is_object() || item.size() != 2 || !item.contains("name") || !item["name"].is_string() ||
            !item.contains("length") || !item["length"].is_number() || item["length"].get<double>() < 0)
            return refuse();
        states.push_back({item["name"].get<std::string>(), static_cast<float>(item["length"].get<double>())});
    }
    out = std::move(states);
    return true;
}

}  // namespace engine
