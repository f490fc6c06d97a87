#pragma once
// A load type for tests, plugged in as every load type is: keyed by its path, pooled, its tables in the asset
// system's runtime. Loads start and, unless told otherwise, complete in the frame that starts them; every step is
// written into a shared trace ("path:event@frame").
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Time.h"
#include "stashel/core/Runtime.h"
#include "stashel/load/LoadRequest.h"
#include "stashel/load/LoadTable.h"

namespace probe {

inline std::vector<std::string>& loadTrace() {
    static std::vector<std::string> lines;
    return lines;
}
inline void NoteLoad(const std::string& what) {
    loadTrace().push_back(what + "@" + std::to_string(engine::Time::frameCount()));
}

class ProbeLoad;

struct ProbeLoadState : stashel::LoadTable<ProbeLoad> {
    bool completeAtStart = true;  // false: the load runs until a test completes it
};

class ProbeLoad : public stashel::LoadRequest {
    STASHEL_REQUEST(ProbeLoad)
public:
    static inline ProbeLoadState& state = stashel::Runtime::Area<ProbeLoadState>();
    static inline auto& Loaded = state.Loaded;
    static inline auto& Unused = state.Unused;

    // The factory: one counted reference of the live load of `path`, or of a new one.
    static std::shared_ptr<ProbeLoad> Load(const std::string& path) {
        return state.Load(path, [&](ProbeLoad& request) { request.path = path; });
    }
    // A callback that notes "path:done".
    void NoteWhenDone() {
        AddCompleted([](stashel::Request& r) { NoteLoad(static_cast<ProbeLoad&>(r).path + ":done"); });
    }
    void Finish() { SetResult(Result::Success); }

protected:
    void OnStart() override {
        NoteLoad(path + ":start");
        if (state.completeAtStart) Finish();
    }
    void OnWaitForCompletion() override {
        NoteLoad(path + ":wait");
        Finish();
    }
public:
    void RecycleAsync() override {
        NoteLoad(path + ":recycle");
        state.Forget(path, *this);
    }
protected:
    void OnDispose() override {
        NoteLoad(path + ":dispose");
        state.Pool(SelfAs<ProbeLoad>());
    }
};

}  // namespace probe
