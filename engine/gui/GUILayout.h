#pragma once
// The immediate-mode GUI calls of the player, made from a component's OnGUI: widgets placed one below the other, or
// side by side inside a horizontal group, each drawn by Dear ImGui in the frame's GUI window (see Gui.h). A flexible
// space takes the width that the other items of its group leave, as the previous frame measured them.
// Outside the OnGUI step the calls draw nothing and hand their input back unchanged.
// Main thread only.
#include <string>

#include "engine/gui/Gui.h"

namespace engine {

// How a button looks: as a button, or as plain text that still takes clicks.
enum class GUIStyle { Button, Label };

class GUILayout {
public:
    // A line of text; `width` > 0 fixes the width it takes (the text is cut there), else it takes the text's width.
    static void Label(const std::string& text, float width = 0);
    // True in the frame in which a click on it ends.
    static bool Button(const std::string& text, GUIStyle style = GUIStyle::Button);
    // A one-line text field showing `text`; returns the text as the user has edited it. `width` > 0 fixes its
    // width, else it takes the width that is left.
    static std::string TextField(const std::string& text, float width = 0);
    // A horizontal slider over the width that is left, from `leftValue` to `rightValue`; returns the value as the
    // user has moved it, within the range.
    static float HorizontalSlider(float value, float leftValue, float rightValue);
    // The same; `held` tells whether the user holds the slider in this frame (pressed on it or dragging it), so that
    // a caller can tell a value the user chose from one that the range pulled in, also where the two are equal.
    static float HorizontalSlider(float value, float leftValue, float rightValue, bool& held);
    // Inside a horizontal group: an empty space that takes what the other items leave (shared between several).
    static void FlexibleSpace();
    static void BeginHorizontal();
    static void EndHorizontal();
    // A view over the rest of the window that scrolls its content: shows it at `position` (the distance scrolled
    // from the top left) and returns the position after this frame's input.
    static GuiVector2 BeginScrollView(GuiVector2 position);
    static void EndScrollView();

private:
    // The innermost open group when it is a horizontal one.
    static GuiRow* OpenRow(Gui& gui);
    // Before an item: its place in the open group. After it: its size counted in the group, and the item recorded.
    static void Place(Gui& gui);
    static void Placed(Gui& gui, GuiItemKind kind, std::string text, float value = 0, bool flexible = false);
};

}  // namespace engine
