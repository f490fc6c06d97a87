#pragma once
// The player's immediate-mode GUI: Dear ImGui, headless (its font atlas is built, nothing renders it). The frame's
// GUI event is the player's OnGUI step: the first GUILayout call in that step opens an ImGui frame with one window
// that covers the screen, and the GUI closes it after the step (a hook that the player runs there). What each call drew (kind, text, value, place)
// is recorded, so that tests and a front-end can read back the frame's widgets.
// Input goes to ImGui's IO: queued events are handed over one button or key change per GUI frame (as a real device
// delivers them), so that a press and a release queued together make one click over two frames.
// One per running player (a player service). Main thread only.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class GuiItemKind { Label, Button, TextField, Slider, FlexibleSpace, BeginHorizontal, EndHorizontal,
                         BeginScrollView, EndScrollView };

// One widget as a frame drew it, in screen pixels from the top left.
struct GuiItem {
    GuiItemKind kind;
    std::string text;   // a label's or button's text, a text field's content
    float value = 0;    // a slider's value
    float x = 0, y = 0, width = 0, height = 0;
    bool visible = true;  // false: clipped away by a scroll view
    float centerX() const { return x + width / 2; }
    float centerY() const { return y + height / 2; }
};

struct GuiVector2 {
    float x = 0;
    float y = 0;
    bool operator==(const GuiVector2&) const = default;
};

// An open horizontal group, as GUILayout measures it.
struct GuiRow {
    int id;
    float available;   // width from the row's start to the right edge
    float fixed = 0;   // widths of the row's items other than flexible spaces, with the spacing between them
    int flexible = 0;
    int items = 0;
};

enum class GuiKey { Backspace, Delete, Enter, Left, Right, Home, End };

class Gui {
public:
    Gui();
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // The running player's GUI.
    static Gui& Current();

    // Input, handed to ImGui at the start of later GUI frames in the order queued.
    void MoveMouse(float x, float y);
    void MouseButton(bool down);
    // Presses and releases the left button at (x, y): a click over the next two GUI frames.
    void Click(float x, float y);
    void Wheel(float lines);  // positive: away from the user (scrolls up)
    void Type(const std::string& utf8);
    void Key(GuiKey key, bool down);
    void PressKey(GuiKey key);

    // The widgets of the last GUI frame that ended (empty before the first).
    const std::vector<GuiItem>& lastFrame() const { return lastFrame_; }
    // The first widget of that frame with this kind and text; null when there is none.
    const GuiItem* Find(GuiItemKind kind, const std::string& text) const;
    // How many GUI frames have ended.
    long frames() const { return frames_; }

private:
    // After the player's OnGUI step: closes groups left open, ends the GUI frame and keeps its widgets.
    void EndFrame();
    friend class GUILayout;
    // Opens this player frame's GUI frame when the OnGUI step is running and none is open yet; false outside the
    // step (the call then draws nothing).
    bool BeginCall();
    // Layout state of the open frame.
    struct RowSize {
        float fixed = 0;
        int flexible = 0;
    };
    std::vector<GuiRow> rows;                 // open horizontal groups, innermost last
    std::map<int, RowSize> lastRowSizes;   // by row id, as the previous frame measured them
    std::map<int, GuiVector2> lastScroll;       // by scroll-view id: the position last returned
    std::vector<GuiItemKind> groups;       // open groups (BeginHorizontal, BeginScrollView), innermost last
    int nextId = 0;                        // ids of this frame's widgets, in call order
    std::vector<GuiItem> items;            // this frame's widgets so far

    struct InputEvent {
        enum class Type { Move, Button, Wheel, Text, Key };
        Type type;
        float x = 0, y = 0;
        bool down = false;
        std::string text;
        GuiKey key = GuiKey::Backspace;
    };
    void ApplyInput();

    struct Context;
    std::unique_ptr<Context> context_;
    std::deque<InputEvent> input_;
    bool frameOpen_ = false;
    long playerFrame_ = -1;  // the player frame whose GUI frame is (or was last) open
    long frames_ = 0;
    std::vector<GuiItem> lastFrame_;
    int guiHook_ = 0;  // the player's hook that ends the frame
};

}  // namespace engine
