#pragma once
// The debug benchmark page: an immediate-mode page (engine/gui) that lists the assets of the current version set's
// manifests (those not marked `auto`), filters them by a search text, loads them on request, one per frame and each
// completed at once, and shows how long each last load took in milliseconds and over how many frames. `Record`
// holds one asset's timing. Nothing in the system makes the page: it lives on a debug scene object, and that scene
// calls `Initialized` (also by name) once the asset system has initialised. Main thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/gui/Gui.h"

namespace stashel {

class LoadRequest;

// One listed asset and the timing of its last load.
class Record {
public:
    std::string name;     // the asset's path, as the manifest gives it
    float elapsed = 0;    // milliseconds of the last timed load
    int32_t frames = 0;   // frames the last timed load spanned, both ends counted
    // Kept for the game code's own pages; the benchmark does not use them.
    uint64_t size = 0;
    std::string loadScene;
    std::string unloadScene;
    int32_t loads = 0;
    int32_t unloads = 0;
    int32_t refCount = 0;
    std::vector<std::string> loadScenes;
    std::vector<std::string> unloadScenes;
    std::vector<std::string> children;

    // Notes the real time and the frame counter now.
    void BeginSample();
    // Sets `elapsed` and `frames` from what BeginSample noted.
    void EndSample();

private:
    int32_t _startFrame = 0;
    // Seconds since start, kept in double: a float of an hour's time is already a quarter of a millisecond coarse.
    double _startTime = 0;
};

class Benchmark : public engine::Component {
    ENGINE_COMPONENT(Benchmark)
public:
    static constexpr int32_t PageSize = 100;

    // Lists the assets of the current version set after those already listed, and ends the loading state.
    void Initialized();

    bool CallMethod(std::string_view method, const std::string& argument) override;

protected:
    void Update() override;
    void OnGUI() override;

private:
    void UpdateSelection();
    void Load(Record& record);
    void DrawList();

    std::vector<std::shared_ptr<Record>> _assets;     // every listed asset, in manifest order
    std::deque<std::shared_ptr<Record>> _queue;       // waiting to be loaded, first in first out
    std::vector<std::shared_ptr<Record>> _selection;  // the records shown
    // True from construction until `Initialized`. The component's start leaves it alone, so that a page on which
    // `Initialized` ran before its first frame does not go back to loading.
    bool _loading = true;
    int32_t _page = 0;
    engine::GuiVector2 _scrollPosition;
    std::string _searchString;
    // Every load the page made; it never gives one back.
    std::vector<std::shared_ptr<LoadRequest>> requests_;
};

}  // namespace stashel
