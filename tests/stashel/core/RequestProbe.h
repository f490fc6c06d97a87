#pragma once
// Test requests that write what happens to them into a shared trace ("name:event@frame"), with hooks a test sets to
// complete or fail them at a chosen point. Main thread only, as the requests are.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Time.h"
#include "stashel/core/Request.h"

namespace probe {

inline std::vector<std::string>& trace() {
    static std::vector<std::string> lines;
    return lines;
}
inline void Note(const std::string& what) { trace().push_back(what + "@" + std::to_string(engine::Time::frameCount())); }

class Probe : public stashel::Request {
    STASHEL_REQUEST(Probe)
public:
    explicit Probe(std::string probeName = "p") : name(std::move(probeName)) {}
    std::string name;
    std::function<void(Probe&)> onStart, onUpdated, onCompleted;
    int updates = 0;

    static std::shared_ptr<Probe> Make(std::string name) { return std::make_shared<Probe>(std::move(name)); }
    // A callback that notes "name:done@frame".
    void NoteWhenDone() {
        AddCompleted([](Request& r) { Note(static_cast<Probe&>(r).name + ":done"); });
    }

protected:
    void OnStart() override {
        Note(name + ":start");
        if (onStart) onStart(*this);
    }
    void OnUpdated() override {
        ++updates;
        if (onUpdated) onUpdated(*this);
    }
    void OnCompleted() override {
        Note(name + ":completed");
        if (onCompleted) onCompleted(*this);
    }
};

// A type of its own: it runs in a queue of its own.
class OtherProbe : public Probe {
    STASHEL_REQUEST(OtherProbe)
public:
    using Probe::Probe;
    static std::shared_ptr<OtherProbe> Make(std::string name) { return std::make_shared<OtherProbe>(std::move(name)); }
};

}  // namespace probe
