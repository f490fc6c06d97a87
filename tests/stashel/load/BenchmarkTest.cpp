// The benchmark page, driven as a person would through the GUI's input and read back from what it drew, over real
// content on the loopback content server. Loads go through the real asset strategy, wrapped so that each load
// takes as much real time as the test gives its path and says on which frame it ran.
#include "stashel/load/Benchmark.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AssetFixture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneManager.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/bundle/Type.h"
#include "engine/gui/Gui.h"
#include "stashel/load/AssetRequest.h"
#include "stashel/load/AssetRequestHandler.h"
#include "stashel/remote/Asset.h"

using namespace stashel;
using engine::Gui;
using engine::GuiItem;
using engine::GuiItemKind;

namespace {

struct LoadSeen {
    std::string path;
    long frame;
    bool operator==(const LoadSeen&) const = default;
};
std::map<std::string, double>* loadSeconds = nullptr;
std::vector<LoadSeen>* loadsSeen = nullptr;

class TimedHandler final : public AssetRequestHandler {
public:
    explicit TimedHandler(AssetRequest& request)
        : request_(request), inner_(AssetRequestState::MakeRuntimeHandler(request)) {}
    void OnStart() override { inner_->OnStart(); }
    void Update() override { inner_->Update(); }
    void Dispose() override { inner_->Dispose(); }
    void WaitForCompletion() override {
        inner_->WaitForCompletion();
        loadsSeen->push_back({request_.path, engine::Time::frameCount()});
        if (auto found = loadSeconds->find(request_.path); found != loadSeconds->end())
            engine::Player::Current().AdvanceRealTime(found->second);
    }

private:
    AssetRequest& request_;
    std::unique_ptr<AssetRequestHandler> inner_;
};

// One row of the list as drawn.
struct Row {
    std::string name;
    std::string timing;
    GuiItem button;
};

class BenchmarkTest : public loadtest::AssetFixture {
protected:
    void SetUp() override {
        AssetFixture::SetUp();
        engine::Object::DontDestroyOnLoad(engine::GameObject::Find("Stashel"));
        loadSeconds = &seconds;
        loadsSeen = &seen;
        AssetRequest::CreateHandler = [](AssetRequest& r) { return std::make_unique<TimedHandler>(r); };
    }
    void TearDown() override {
        AssetFixture::TearDown();
        loadSeconds = nullptr;
        loadsSeen = nullptr;
    }

    // One build whose bundle holds the listed assets, and one asset marked `auto` that the page leaves out.
    void InstallAssets(const std::vector<std::string>& paths) {
        content::ContentSet set;
        auto& bundle = set.Build("BuildInPack").Bundle("data.bundle");
        bundle.assets = paths;
        bundle.autoAssets = {"Assets/Auto/hidden.bytes"};
        Install(set);
    }
    Benchmark* MakePage(bool initialized = true) {
        auto* page = engine::GameObject::Create("Benchmark")->AddComponent<Benchmark>();
        if (initialized) page->Initialized();
        player().StepFrames(2);  // the second frame lays its rows out with what the first measured
        return page;
    }

    Gui& gui() { return Gui::Current(); }
    const GuiItem* Find(GuiItemKind kind, const std::string& text) { return gui().Find(kind, text); }
    std::string PageLabel() {
        for (const GuiItem& item : gui().lastFrame())
            if (item.kind == GuiItemKind::Label && item.text.starts_with("页")) return item.text;
        return "<none>";
    }
    const GuiItem* Slider() { return Find(GuiItemKind::Slider, ""); }
    std::vector<Row> Rows() {
        std::vector<Row> rows;
        const auto& items = gui().lastFrame();
        size_t i = 0;
        while (i < items.size() && items[i].kind != GuiItemKind::BeginScrollView) ++i;
        for (; i + 5 < items.size(); ++i) {
            if (items[i].kind != GuiItemKind::BeginHorizontal) continue;
            rows.push_back({items[i + 1].text, items[i + 3].text, items[i + 4]});
            i += 5;
        }
        return rows;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const Row& row : Rows()) names.push_back(row.name);
        return names;
    }
    Row RowOf(const std::string& name) {
        for (const Row& row : Rows())
            if (row.name == name) return row;
        ADD_FAILURE() << "no row " << name;
        return {};
    }
    std::string TimingOf(const std::string& name) { return RowOf(name).timing; }

    // A click ends on the second GUI frame; `after` more frames run the loads it queued.
    void Click(const GuiItem& item, int after = 0) {
        gui().Click(item.centerX(), item.centerY());
        player().StepFrames(2 + after);
    }
    void ClickButton(const std::string& text) {
        const GuiItem* button = Find(GuiItemKind::Button, text);
        ASSERT_NE(button, nullptr) << text;
        Click(*button);
    }
    // Replaces the search text as typed: the old one deleted key by key, the new one typed.
    void Search(const std::string& text) {
        const GuiItem* field = Find(GuiItemKind::TextField, current_);
        ASSERT_NE(field, nullptr);
        Click(*field);
        gui().PressKey(engine::GuiKey::End);
        for (size_t i = 0; i < current_.size(); ++i) gui().PressKey(engine::GuiKey::Backspace);
        gui().Type(text);
        player().StepFrames(2 * static_cast<int>(current_.size()) + 4);
        current_ = text;
        ASSERT_NE(Find(GuiItemKind::TextField, text), nullptr) << text;
    }
    static std::string Key(const std::string& path) {
        return AssetRequest::KeyOf(path, engine::Type::Of<engine::Object>(), false);
    }

    std::map<std::string, double> seconds;
    std::vector<LoadSeen> seen;
    std::string current_;
};

std::vector<std::string> Numbered(int count) {
    std::vector<std::string> paths;
    char name[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "Assets/Data/a%03d.bytes", i);
        paths.push_back(name);
    }
    return paths;
}

TEST_F(BenchmarkTest, ThePageLabelAndTheSliderCountAPageMoreThanTheFullPages) {
    struct Case {
        int records;
        const char* label;
        const char* lastLabel;  // with the slider pressed at its right end
        size_t lastRows;
    };
    const Case cases[] = {{0, "页1/1", "页1/1", 0}, {100, "页1/2", "页2/2", 0}, {250, "页1/3", "页3/3", 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        InstallAssets(Numbered(c.records));
        Benchmark* page = MakePage();
        EXPECT_NE(Find(GuiItemKind::Button, "资源:" + std::to_string(c.records)), nullptr);
        EXPECT_EQ(PageLabel(), c.label);
        EXPECT_EQ(Rows().size(), std::min<size_t>(c.records, 100));
        ASSERT_NE(Slider(), nullptr);
        const GuiItem slider = *Slider();
        gui().Click(slider.x + slider.width - 2, slider.centerY());
        player().StepFrames(3);
        EXPECT_EQ(PageLabel(), c.lastLabel);
        EXPECT_EQ(Rows().size(), c.lastRows);
        if (c.lastRows) {
            EXPECT_EQ(Rows().front().name, "Assets/Data/a200.bytes");
        }
        engine::Object::Destroy(page->gameObject());
        player().Step();
    }
}

TEST_F(BenchmarkTest, TheWidgetsTakeTheirGivenWidths) {
    engine::Screen::SetResolution(800, 600);
    InstallAssets(Numbered(3));
    MakePage();
    const GuiItem* field = Find(GuiItemKind::TextField, "");
    const GuiItem* label = Find(GuiItemKind::Label, "页1/1");
    const GuiItem* load = Find(GuiItemKind::Button, "加载");  // the header's comes first
    ASSERT_TRUE(field && label && load);
    EXPECT_FLOAT_EQ(field->width, 792);
    EXPECT_FLOAT_EQ(label->width, 64);
    EXPECT_NEAR(load->x + load->width, 800, 1.0f);
    ASSERT_EQ(Rows().size(), 3u);
    EXPECT_EQ(Rows().front().timing, "0.00/0");
}

// The loading state holds from the page's making until Initialized, also by name; a page whose Initialized ran
// before its first frame (before it started) lists at once and never shows the loading state.
TEST_F(BenchmarkTest, TheLoadingStateLastsFromTheMakingUntilInitialized) {
    InstallAssets(Numbered(2));
    Benchmark* waiting = MakePage(false);
    ASSERT_EQ(gui().lastFrame().size(), 1u);
    EXPECT_EQ(gui().lastFrame()[0].text, "加载中...");
    EXPECT_TRUE(waiting->CallMethod("Initialized", ""));
    player().StepFrames(2);
    EXPECT_EQ(Find(GuiItemKind::Label, "加载中..."), nullptr);
    EXPECT_EQ(Rows().size(), 2u);
    engine::Object::Destroy(waiting->gameObject());
    player().Step();

    MakePage(true);
    EXPECT_EQ(Find(GuiItemKind::Label, "加载中..."), nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Assets/Data/a000.bytes", "Assets/Data/a001.bytes"}));
}

// The header's button queues the records in the order shown (here filtered, then sorted by name in ordinal order)
// and they load one per frame in that order; records not shown are not loaded.
TEST_F(BenchmarkTest, TheHeaderQueuesTheShownRecordsWhichLoadOnePerFrameInOrder) {
    InstallAssets({"Assets/Data/b.bytes", "Assets/Data/B.bytes", "Assets/Data/a.bytes", "Assets/Data/_c.bytes",
                   "Assets/Other/b.bytes"});
    MakePage();
    Search("Data/");
    ClickButton("资源:4");
    const std::vector<std::string> sorted{"Assets/Data/B.bytes", "Assets/Data/_c.bytes", "Assets/Data/a.bytes",
                                          "Assets/Data/b.bytes"};
    ASSERT_EQ(Names(), sorted);

    ClickButton("加载");
    EXPECT_TRUE(seen.empty());  // queued in the drawing, loaded from the next frame on
    player().StepFrames(5);
    ASSERT_EQ(seen.size(), sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(seen[i].path, sorted[i]);
        EXPECT_EQ(seen[i].frame, seen[0].frame + static_cast<long>(i));
    }
    for (const std::string& name : sorted) {
        EXPECT_NE(Asset::Get<engine::Object>(name), nullptr) << name;  // loaded for real, and held
        EXPECT_EQ(AssetRequest::Loaded.at(Key(name))->refCount(), 1) << name;
        EXPECT_EQ(TimingOf(name), "0.00/1");
    }
    EXPECT_EQ(AssetRequest::Loaded.count(Key("Assets/Other/b.bytes")), 0u);
}

// Sorting by time puts the slowest first and the records never loaded last; a search text filters by a
// case-sensitive piece of the name, and clearing it shows every record again in manifest order.
TEST_F(BenchmarkTest, SortingByTimeAndSearching) {
    const std::vector<std::string> all{"Assets/Data/one.bytes", "Assets/Data/two.bytes", "Assets/UI/three.bytes",
                                       "Assets/UI/four.bytes"};
    InstallAssets(all);
    seconds = {{"Assets/Data/two.bytes", 0.005}, {"Assets/UI/four.bytes", 0.0125}};
    MakePage();
    Click(RowOf("Assets/Data/two.bytes").button, 1);
    Click(RowOf("Assets/UI/four.bytes").button, 1);
    EXPECT_EQ(TimingOf("Assets/Data/two.bytes"), "5.00/1");
    EXPECT_EQ(TimingOf("Assets/UI/four.bytes"), "12.50/1");

    ClickButton("耗时(毫秒/帧数)");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Assets/UI/four.bytes", "Assets/Data/two.bytes",
                                                 "Assets/Data/one.bytes", "Assets/UI/three.bytes"}));

    struct Case {
        const char* search;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"UI", {"Assets/UI/three.bytes", "Assets/UI/four.bytes"}},
        {"ui", {}},
        {"missing", {}},
        {"o.b", {"Assets/Data/two.bytes"}},
        {"", all},
    };
    for (const Case& c : cases) {
        Search(c.search);
        EXPECT_EQ(Names(), c.names) << c.search;
        EXPECT_NE(Find(GuiItemKind::Button, "资源:" + std::to_string(c.names.size())), nullptr) << c.search;
    }
}

// A page past the end of a shrunk selection shows no rows, and its label says so, until the slider is pressed
// (even where its range leaves it nowhere to go).
TEST_F(BenchmarkTest, ASelectionThatShrinksBelowTheCurrentPageShowsNoRowsUntilTheSliderIsMoved) {
    InstallAssets(Numbered(250));
    MakePage();
    ASSERT_NE(Slider(), nullptr);
    const GuiItem slider = *Slider();
    gui().Click(slider.x + slider.width - 2, slider.centerY());
    player().StepFrames(3);
    ASSERT_EQ(PageLabel(), "页3/3");
    Search("a00");
    EXPECT_EQ(PageLabel(), "页3/1");
    EXPECT_TRUE(Rows().empty());
    player().StepFrames(3);
    EXPECT_TRUE(Rows().empty());

    ASSERT_NE(Slider(), nullptr);
    Click(*Slider(), 1);
    EXPECT_EQ(PageLabel(), "页1/1");
    EXPECT_EQ(Rows().size(), 10u);
}

// A record queued twice loads on two frames; the second timing replaces the first. A scene file loads as an
// additive scene.
TEST_F(BenchmarkTest, ARecordQueuedTwiceLoadsOnTwoFramesAndScenesLoadAdditively) {
    content::ContentSet set;
    auto& build = set.Build("BuildInPack");
    build.Bundle("data.bundle").assets = {"Assets/Data/a.bytes", "Assets/Data/b.bytes", "Assets/Data/c.bytes"};
    build.Bundle("town.bundle").assets = {"Assets/Scenes/Town.vantor"};
    Install(set);
    seconds = {{"Assets/Data/a.bytes", 0.020}};
    Benchmark* page = MakePage();

    // The header queues a, b, c and the town; a's row is pressed while they load, so a comes again after them.
    ASSERT_NE(Find(GuiItemKind::Button, "加载"), nullptr);
    const GuiItem header = *Find(GuiItemKind::Button, "加载");
    const GuiItem rowA = RowOf("Assets/Data/a.bytes").button;
    gui().Click(header.centerX(), header.centerY());
    gui().Click(rowA.centerX(), rowA.centerY());
    std::vector<std::string> timings;  // a's timing after each frame
    for (int frame = 0; frame < 8; ++frame) {
        player().Step();
        timings.push_back(TimingOf("Assets/Data/a.bytes"));
    }
    // Frames: header pressed, released (queued), a, b (a's row pressed), c (released: a queued), town, a again.
    EXPECT_EQ(timings, (std::vector<std::string>{"0.00/0", "0.00/0", "20.00/1", "20.00/1", "20.00/1", "20.00/1",
                                                 "0.00/1", "0.00/1"}));
    EXPECT_EQ(AssetRequest::Loaded.at(Key("Assets/Data/a.bytes"))->refCount(), 2);
    EXPECT_EQ(seen.size(), 3u);  // the second load of a finds it loaded

    EXPECT_TRUE(engine::SceneManager::GetSceneByPath("Assets/Scenes/Town.vantor").IsValid());
    EXPECT_EQ(TimingOf("Assets/Scenes/Town.vantor"), "0.00/1");
    EXPECT_TRUE(page->isActiveAndEnabled());  // additive: the page's scene stays
}

// A version entry without a manifest lists nothing, and an asset entry without a path is listed as the manifest
// gives it. A record whose load the factory refuses (a path no longer listed, or none at all) is passed over without
// a wait and keeps its timing, and the queue goes on with the next one in the next frame.
TEST_F(BenchmarkTest, EntriesWithoutAManifestAndLoadsThatTheFactoryRefusesAreSkipped) {
    InstallAssets({"Assets/Data/a.bytes", "Assets/Data/b.bytes"});
    auto bare = std::make_shared<Version>();
    bare->build = "Bare";
    auto broken = std::make_shared<Version>();
    broken->build = "Broken";
    broken->manifest = *Utility::LoadFromJson<Manifest>(
        R"({"build": "Broken", "dirs": ["Assets/Lost"],
            "assets": [{"name": "lost.bytes", "dir": 7, "bundle": 0, "id": 0}],
            "bundles": [{"name": "lost.bundle", "hash": "h", "size": 1, "pack": -1}]})");
    Assets::Versions.data.insert(Assets::Versions.data.begin(), bare);
    Assets::Versions.data.push_back(broken);
    MakePage();
    ASSERT_EQ(Names(), (std::vector<std::string>{"Assets/Data/a.bytes", "Assets/Data/b.bytes", ""}));

    InstallAssets({"Assets/Data/b.bytes"});  // the current set no longer lists a
    ClickButton("加载");
    player().StepFrames(3);
    EXPECT_EQ(seen, (std::vector<LoadSeen>{{"Assets/Data/b.bytes", seen.empty() ? 0 : seen[0].frame}}));
    EXPECT_EQ(TimingOf("Assets/Data/a.bytes"), "0.00/0");
    EXPECT_EQ(TimingOf(""), "0.00/0");
    EXPECT_EQ(TimingOf("Assets/Data/b.bytes"), "0.00/1");
    EXPECT_EQ(AssetRequest::Loaded.count(Key("Assets/Data/a.bytes")), 0u);
    EXPECT_NE(Asset::Get<engine::Object>("Assets/Data/b.bytes"), nullptr);
}

}  // namespace
