#include "stashel/load/Benchmark.h"

#include <algorithm>
#include <cstdio>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Object.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/bundle/Type.h"
#include "engine/gui/GUILayout.h"
#include "stashel/load/AssetRequest.h"
#include "stashel/load/LoadRequest.h"
#include "stashel/load/Scene.h"
#include "stashel/versions/Assets.h"

namespace stashel {
namespace {

const engine::ComponentRegistration<Benchmark> registration;

constexpr std::string_view kSceneExtension = ".vantor";

// The last page's index: a page more than the full pages, so exactly PageSize records have an empty second one.
int32_t LastPage(size_t records) { return static_cast<int32_t>(records / Benchmark::PageSize); }

std::string Timing(const Record& record) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f/%d", static_cast<double>(record.elapsed), record.frames);
    return text;
}

}  // namespace

void Record::BeginSample() {
    _startTime = engine::Time::realtimeSinceStartup();
    _startFrame = static_cast<int32_t>(engine::Time::frameCount());
}

void Record::EndSample() {
    elapsed = static_cast<float>((engine::Time::realtimeSinceStartup() - _startTime) * 1000);
    frames = static_cast<int32_t>(engine::Time::frameCount()) - _startFrame + 1;
}

bool Benchmark::CallMethod(std::string_view method, const std::string& argument) {
    static const engine::MethodTable<Benchmark> methods{{"Initialized", &Benchmark::Initialized}};
    return methods.Call(*this, method, argument) || Component::CallMethod(method, argument);
}

void Benchmark::Initialized() {
    _loading = false;
    for (const auto& version : Assets::Versions.data) {
        if (!version || !version->manifest) continue;  // an entry whose manifest was not loaded lists nothing
        for (const ManifestAsset& asset : version->manifest->assets) {
            if (asset.auto_) continue;
            auto record = std::make_shared<Record>();
            record->name = std::string(asset.path);
            _assets.push_back(std::move(record));
        }
    }
    UpdateSelection();
}

void Benchmark::UpdateSelection() {
    _selection.clear();
    for (const auto& record : _assets)
        if (_searchString.empty() || record->name.find(_searchString) != std::string::npos)
            _selection.push_back(record);
}

void Benchmark::Update() {
    if (_queue.empty()) return;
    std::shared_ptr<Record> record = std::move(_queue.front());
    _queue.pop_front();
    Load(*record);
}

// 1. Starts the load: an additive scene load for a scene file, else an asset load of the base object type.
// 2. Times it while it is completed within the call.
// A factory that gives no load (the current set no longer lists the name, or never did) leaves the record as it
// was: nothing was loaded, so there is nothing to time or to wait for.
void Benchmark::Load(Record& record) {
    std::shared_ptr<LoadRequest> request;
    if (record.name.ends_with(kSceneExtension))
        request = Scene::LoadAsync(record.name, true);
    else
        request = AssetRequest::Load(record.name, engine::Type::Of<engine::Object>());
    if (!request) return;
    record.BeginSample();
    request->WaitForCompletion();
    record.EndSample();
    requests_.push_back(std::move(request));
}

void Benchmark::OnGUI() {
    using engine::GUILayout;
    using engine::GUIStyle;
    if (_loading) {
        GUILayout::Label("加载中...");
        return;
    }

    std::string search = GUILayout::TextField(_searchString, static_cast<float>(engine::Screen::width() - 8));
    if (search != _searchString) {
        _searchString = std::move(search);
        UpdateSelection();
    }

    GUILayout::BeginHorizontal();
    if (GUILayout::Button("资源:" + std::to_string(_selection.size()), GUIStyle::Label))
        std::stable_sort(_selection.begin(), _selection.end(),
                         [](const auto& a, const auto& b) { return a->name < b->name; });
    GUILayout::FlexibleSpace();
    if (GUILayout::Button("耗时(毫秒/帧数)", GUIStyle::Label))
        std::stable_sort(_selection.begin(), _selection.end(),
                         [](const auto& a, const auto& b) { return a->elapsed > b->elapsed; });
    if (GUILayout::Button("加载")) _queue.insert(_queue.end(), _selection.begin(), _selection.end());
    GUILayout::EndHorizontal();

    const int32_t lastPage = LastPage(_selection.size());
    GUILayout::BeginHorizontal();
    GUILayout::Label("页" + std::to_string(_page + 1) + "/" + std::to_string(lastPage + 1), 64);
    // The slider holds what it returns within its range, so a page past the end (the selection shrank) would be
    // pulled back at once: the page follows the slider only while the user holds it, and shows no rows until then.
    bool held = false;
    const float value = GUILayout::HorizontalSlider(static_cast<float>(_page), 0, static_cast<float>(lastPage), held);
    if (held) _page = static_cast<int32_t>(value);
    GUILayout::EndHorizontal();

    DrawList();
}

void Benchmark::DrawList() {
    using engine::GUILayout;
    _scrollPosition = GUILayout::BeginScrollView(_scrollPosition);
    const size_t begin = static_cast<size_t>(_page) * PageSize;
    const size_t end = std::min(begin + PageSize, _selection.size());
    for (size_t i = begin; i < end; ++i) {
        const std::shared_ptr<Record>& record = _selection[i];
        GUILayout::BeginHorizontal();
        GUILayout::Label(record->name);
        GUILayout::FlexibleSpace();
        GUILayout::Label(Timing(*record));
        if (GUILayout::Button("加载")) _queue.push_back(record);
        GUILayout::EndHorizontal();
    }
    GUILayout::EndScrollView();
}

}  // namespace stashel
