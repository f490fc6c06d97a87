#include "engine/gui/GUILayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/Screen.h"
#include "engine/gui/Gui.h"
#include "support/PlayerTest.h"

using namespace engine;

namespace {

// A component whose OnGUI runs the test's drawing.
class Page : public Component {
    ENGINE_COMPONENT(Page)
public:
    std::function<void()> draw;

protected:
    void OnGUI() override {
        if (draw) draw();
    }
};

class GUILayoutTest : public support::PlayerTest {
protected:
    Page* MakePage(std::function<void()> draw) {
        auto* page = GameObject::Create("Page")->AddComponent<Page>();
        page->draw = std::move(draw);
        return page;
    }
    Gui& gui() { return Gui::Current(); }
    const GuiItem& Item(GuiItemKind kind, const std::string& text) {
        const GuiItem* item = gui().Find(kind, text);
        EXPECT_NE(item, nullptr) << text;
        static const GuiItem none{GuiItemKind::Label};
        return item ? *item : none;
    }
};

TEST_F(GUILayoutTest, FlexibleSpacesShareWhatTheOtherItemsOfTheRowLeave) {
    Screen::SetResolution(800, 600);
    MakePage([] {
        GUILayout::TextField("", static_cast<float>(Screen::width() - 8));
        GUILayout::BeginHorizontal();
        GUILayout::Label("left");
        GUILayout::FlexibleSpace();
        GUILayout::Label("right");
        GUILayout::EndHorizontal();
        GUILayout::BeginHorizontal();
        GUILayout::Label("page", 64);
        GUILayout::FlexibleSpace();
        GUILayout::Label("middle");
        GUILayout::FlexibleSpace();
        GUILayout::Button("end", GUIStyle::Label);
        GUILayout::EndHorizontal();
        GUILayout::BeginHorizontal();  // left open: the frame closes it
        GUILayout::Label("open");
    });
    player().StepFrames(2);  // the second frame lays out with what the first measured

    const GuiItem& field = Item(GuiItemKind::TextField, "");
    EXPECT_FLOAT_EQ(field.x, 0);
    EXPECT_FLOAT_EQ(field.width, 792);
    const float rightEdge = 800;
    const GuiItem& left = Item(GuiItemKind::Label, "left");
    const GuiItem& right = Item(GuiItemKind::Label, "right");
    EXPECT_FLOAT_EQ(left.x, field.x);
    EXPECT_NEAR(right.x + right.width, rightEdge, 1.0f);
    EXPECT_FLOAT_EQ(left.y, right.y);
    EXPECT_GT(left.y, field.y);

    const GuiItem& page = Item(GuiItemKind::Label, "page");
    const GuiItem& middle = Item(GuiItemKind::Label, "middle");
    const GuiItem& end = Item(GuiItemKind::Button, "end");
    EXPECT_FLOAT_EQ(page.width, 64);
    EXPECT_NEAR(end.x + end.width, rightEdge, 1.0f);
    // Both spaces are as wide, so the middle label sits halfway between its neighbours.
    EXPECT_NEAR(middle.x - (page.x + page.width), end.x - (middle.x + middle.width), 1.0f);
    EXPECT_NE(gui().Find(GuiItemKind::Label, "open"), nullptr);
}

TEST_F(GUILayoutTest, AClickOnAButtonIsReportedOnceAndOnlyByThatButton) {
    std::vector<std::string> clicked;
    MakePage([&] {
        for (const char* row : {"first", "second"}) {
            GUILayout::BeginHorizontal();
            GUILayout::Label(row);
            if (GUILayout::Button("加载")) clicked.push_back(row);
            GUILayout::EndHorizontal();
        }
        if (GUILayout::Button("sort##by name", GUIStyle::Label)) clicked.push_back("sort");
    });
    player().Step();
    ASSERT_EQ(gui().lastFrame().size(), 9u);
    const GuiItem second = gui().lastFrame()[6];  // the second row's button
    ASSERT_EQ(second.kind, GuiItemKind::Button);
    EXPECT_GT(second.y, Item(GuiItemKind::Button, "加载").y);

    gui().Click(second.centerX(), second.centerY());
    player().StepFrames(3);
    EXPECT_EQ(clicked, (std::vector<std::string>{"second"}));

    clicked.clear();
    const GuiItem sort = Item(GuiItemKind::Button, "sort##by name");  // texts are drawn as they are
    gui().Click(sort.centerX(), sort.centerY());
    player().StepFrames(3);
    EXPECT_EQ(clicked, (std::vector<std::string>{"sort"}));

    clicked.clear();
    gui().Click(sort.x + sort.width + 200, sort.y);  // beside every button
    player().StepFrames(3);
    EXPECT_TRUE(clicked.empty());
}

TEST_F(GUILayoutTest, ATextFieldReturnsTheTextAsTyped) {
    std::string search;
    std::vector<std::string> seen;
    MakePage([&] {
        std::string text = GUILayout::TextField(search, 300);
        if (text != search) seen.push_back(text);
        search = text;
    });
    player().Step();
    const GuiItem field = Item(GuiItemKind::TextField, "");
    gui().Click(field.centerX(), field.centerY());
    gui().Type("ab资");
    player().StepFrames(3);
    EXPECT_EQ(search, "ab资");
    EXPECT_EQ(Item(GuiItemKind::TextField, "ab资").width, 300);
    gui().PressKey(GuiKey::Backspace);
    player().StepFrames(3);
    EXPECT_EQ(search, "ab");
    EXPECT_EQ(seen, (std::vector<std::string>{"ab资", "ab"}));
}

TEST_F(GUILayoutTest, ASliderTakesTheValueWhereItIsPressedWithinItsRange) {
    struct Case {
        float value, left, right;
        float pressAt;  // fraction of the slider's width; < 0: no press
        float expected;
    };
    const Case cases[] = {
        {0, 0, 4, 1.0f, 4}, {3, 0, 4, 0.0f, 0}, {0, 0, 0, 0.9f, 0}, {7, 0, 2, -1, 2}, {-1, 0, 2, -1, 0},
    };
    for (const Case& c : cases) {
        float value = c.value;
        bool held = false, everHeld = false;
        auto* page = MakePage([&] {
            GUILayout::BeginHorizontal();
            GUILayout::Label("page", 64);
            value = GUILayout::HorizontalSlider(value, c.left, c.right, held);
            everHeld = everHeld || held;
            GUILayout::EndHorizontal();
        });
        player().Step();
        const GuiItem slider = *gui().Find(GuiItemKind::Slider, "");
        const GuiItem& label = Item(GuiItemKind::Label, "page");
        EXPECT_GT(slider.x, label.x + label.width);
        if (c.pressAt >= 0) {
            gui().Click(slider.x + 2 + (slider.width - 4) * c.pressAt, slider.centerY());
            player().StepFrames(3);
        }
        EXPECT_FLOAT_EQ(value, c.expected) << c.value << " in " << c.left << ".." << c.right;
        // A press counts as holding it even where it leaves the value as it was (the empty range).
        EXPECT_EQ(everHeld, c.pressAt >= 0) << c.value << " in " << c.left << ".." << c.right;
        EXPECT_FALSE(held);  // let go by now
        Object::Destroy(page->gameObject());
        player().Step();
    }
}

TEST_F(GUILayoutTest, AScrollViewScrollsByTheWheelAndToAPositionTheCallerSets) {
    GuiVector2 position;
    MakePage([&] {
        GUILayout::Label("header");
        position = GUILayout::BeginScrollView(position);
        for (int i = 0; i < 200; ++i) GUILayout::Label("row " + std::to_string(i));
        GUILayout::EndScrollView();
    });
    player().StepFrames(2);  // a view scrolls once a frame has measured its content
    EXPECT_TRUE(Item(GuiItemKind::Label, "row 0").visible);
    EXPECT_FALSE(Item(GuiItemKind::Label, "row 199").visible);
    const GuiItem view = *gui().Find(GuiItemKind::BeginScrollView, "");
    EXPECT_GT(view.y, Item(GuiItemKind::Label, "header").y);

    gui().MoveMouse(view.centerX(), view.centerY());
    gui().Wheel(-3);
    player().StepFrames(2);
    EXPECT_GT(position.y, 0);
    EXPECT_FLOAT_EQ(position.x, 0);

    position = {0, 100000};  // past the end: scrolled as far as it goes
    player().StepFrames(2);
    EXPECT_TRUE(Item(GuiItemKind::Label, "row 199").visible);
    EXPECT_FALSE(Item(GuiItemKind::Label, "row 0").visible);
    EXPECT_LT(position.y, 100000);
}

TEST_F(GUILayoutTest, CallsOutsideTheGuiStepDrawNothingAndHandTheirInputBack) {
    EXPECT_EQ(GUILayout::TextField("kept", 10), "kept");
    EXPECT_FLOAT_EQ(GUILayout::HorizontalSlider(3, 0, 1), 3);
    EXPECT_FALSE(GUILayout::Button("x"));
    EXPECT_EQ(GUILayout::BeginScrollView({1, 2}), (GuiVector2{1, 2}));
    GUILayout::EndScrollView();
    player().Step();  // nothing draws in this frame's step
    EXPECT_EQ(gui().frames(), 0);
    EXPECT_TRUE(gui().lastFrame().empty());
}

TEST_F(GUILayoutTest, TheScreenSizeComesFromThePlayersOptionsAndANewPlayerStartsAfresh) {
    EXPECT_EQ(Screen::width(), 1920);
    EXPECT_EQ(Screen::height(), 1080);
    Screen::SetResolution(640, -5);
    EXPECT_EQ(Screen::width(), 640);
    EXPECT_EQ(Screen::height(), 0);
    MakePage([] { GUILayout::Label("x"); });
    player().Step();
    EXPECT_EQ(gui().frames(), 1);
    RestartPlayer();
    EXPECT_EQ(Screen::width(), 1920);
    EXPECT_EQ(gui().frames(), 0);
}

}  // namespace
