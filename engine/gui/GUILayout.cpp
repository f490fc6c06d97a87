#include "engine/gui/GUILayout.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <optional>

#include "engine/gui/Gui.h"

namespace engine {
namespace {

// Draws `text` exactly as given (ImGui's own widgets would hide what follows "##").
ImVec2 TextSize(const std::string& text) {
    return ImGui::CalcTextSize(text.data(), text.data() + text.size(), false);
}

// An item of `size` at the cursor; returns its rectangle when it is to be drawn.
std::optional<ImRect> AddItem(ImVec2 size, ImGuiID id = 0) {
    ImVec2 pos = ImGui::GetCursorScreenPos();
    ImRect box(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, ImGui::GetStyle().FramePadding.y);
    if (!ImGui::ItemAdd(box, id)) return std::nullopt;
    return box;
}

}  // namespace

GuiRow* GUILayout::OpenRow(Gui& gui) {
    if (gui.groups.empty() || gui.groups.back() != GuiItemKind::BeginHorizontal) return nullptr;
    return &gui.rows.back();
}

void GUILayout::Place(Gui& gui) {
    GuiRow* row = OpenRow(gui);
    if (row && row->items++ > 0) ImGui::SameLine();
}

void GUILayout::Placed(Gui& gui, GuiItemKind kind, std::string text, float value, bool flexible) {
    ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    if (GuiRow* row = OpenRow(gui)) {
        if (row->items > 1) row->fixed += ImGui::GetStyle().ItemSpacing.x;
        if (flexible)
            ++row->flexible;
        else
            row->fixed += max.x - min.x;
    }
    gui.items.push_back(
        {kind, std::move(text), value, min.x, min.y, max.x - min.x, max.y - min.y, ImGui::IsItemVisible()});
}

void GUILayout::Label(const std::string& text, float width) {
    Gui& gui = Gui::Current();
    if (!gui.BeginCall()) return;
    Place(gui);
    ImVec2 textSize = TextSize(text);
    ImVec2 size(width > 0 ? width : textSize.x, textSize.y);
    if (auto box = AddItem(size))
        ImGui::RenderTextClipped(box->Min, box->Max, text.data(), text.data() + text.size(), &textSize);
    Placed(gui, GuiItemKind::Label, text);
}

bool GUILayout::Button(const std::string& text, GUIStyle style) {
    Gui& gui = Gui::Current();
    if (!gui.BeginCall()) return false;
    Place(gui);
    const ImGuiStyle& look = ImGui::GetStyle();
    ImVec2 textSize = TextSize(text);
    ImVec2 size(textSize.x + look.FramePadding.x * 2, textSize.y + look.FramePadding.y * 2);
    ImGui::PushID(gui.nextId++);
    bool pressed = ImGui::InvisibleButton("button", size);
    ImGui::PopID();
    if (ImGui::IsItemVisible()) {
        ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        if (style == GUIStyle::Button) {
            ImGuiCol colour = ImGui::IsItemActive()    ? ImGuiCol_ButtonActive
                              : ImGui::IsItemHovered() ? ImGuiCol_ButtonHovered
                                                       : ImGuiCol_Button;
            ImGui::RenderFrame(min, max, ImGui::GetColorU32(colour), true, look.FrameRounding);
        }
        ImGui::RenderTextClipped(ImVec2(min.x + look.FramePadding.x, min.y + look.FramePadding.y),
                                 ImVec2(max.x - look.FramePadding.x, max.y - look.FramePadding.y), text.data(),
                                 text.data() + text.size(), &textSize);
    }
    Placed(gui, GuiItemKind::Button, text);
    return pressed;
}

std::string GUILayout::TextField(const std::string& text, float width) {
    Gui& gui = Gui::Current();
    if (!gui.BeginCall()) return text;
    Place(gui);
    std::string edited = text;
    ImGui::PushID(gui.nextId++);
    ImGui::SetNextItemWidth(width > 0 ? width : -FLT_MIN);
    ImGui::InputText("##field", &edited);
    ImGui::PopID();
    Placed(gui, GuiItemKind::TextField, edited);
    return edited;
}

float GUILayout::HorizontalSlider(float value, float leftValue, float rightValue) {
    bool held = false;
    return HorizontalSlider(value, leftValue, rightValue, held);
}

float GUILayout::HorizontalSlider(float value, float leftValue, float rightValue, bool& held) {
    held = false;
    Gui& gui = Gui::Current();
    if (!gui.BeginCall()) return value;
    Place(gui);
    const float low = std::min(leftValue, rightValue), high = std::max(leftValue, rightValue);
    float moved = std::clamp(value, low, high);
    ImGui::PushID(gui.nextId++);
    ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x));
    ImGui::SliderFloat("##slider", &moved, leftValue, rightValue, "");
    held = ImGui::IsItemActive();
    ImGui::PopID();
    moved = std::clamp(moved, low, high);
    Placed(gui, GuiItemKind::Slider, {}, moved);
    return moved;
}

void GUILayout::FlexibleSpace() {
    Gui& gui = Gui::Current();
    if (!gui.BeginCall()) return;
    const int id = gui.nextId++;
    GuiRow* row = OpenRow(gui);
    if (!row) return;  // only a horizontal group shares out its width
    Place(gui);
    float width = 0;
    if (auto last = gui.lastRowSizes.find(row->id); last != gui.lastRowSizes.end() && last->second.flexible)
        width = std::max(0.0f, (row->available - last->second.fixed) / last->second.flexible);
    ImGui::PushID(id);
    ImGui::Dummy(ImVec2(width, 0));
    ImGui::PopID();
    Placed(gui, GuiItemKind::FlexibleSpace, {}, 0, true);
}

void GUILayout::BeginHorizontal() {
    Gui& gui = Gui::Current();
    if (!gui.BeginCall()) return;
    Place(gui);
    ImGui::BeginGroup();
    gui.rows.push_back({gui.nextId++, ImGui::GetContentRegionAvail().x});
    gui.groups.push_back(GuiItemKind::BeginHorizontal);
    ImVec2 pos = ImGui::GetCursorScreenPos();
    gui.items.push_back({GuiItemKind::BeginHorizontal, {}, 0, pos.x, pos.y, gui.rows.back().available, 0});
}

void GUILayout::EndHorizontal() {
    Gui& gui = Gui::Current();
    if (!gui.BeginCall() || gui.groups.empty() || gui.groups.back() != GuiItemKind::BeginHorizontal) return;
    GuiRow row = gui.rows.back();
    gui.rows.pop_back();
    gui.groups.pop_back();
    gui.lastRowSizes[row.id] = {row.fixed, row.flexible};
    ImGui::EndGroup();
    Placed(gui, GuiItemKind::EndHorizontal, {});
}

GuiVector2 GUILayout::BeginScrollView(GuiVector2 position) {
    Gui& gui = Gui::Current();
    if (!gui.BeginCall()) return position;
    Place(gui);
    const int id = gui.nextId++;
    ImGui::PushID(id);
    const ImGuiID childId = ImGui::GetID("scroll");
    ImGui::PopID();
    ImGui::BeginChild(childId, ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    gui.groups.push_back(GuiItemKind::BeginScrollView);
    // A position that differs from the one handed out last frame was set by the caller: scroll there.
    GuiVector2 current{ImGui::GetScrollX(), ImGui::GetScrollY()};
    auto last = gui.lastScroll.find(id);
    if (last == gui.lastScroll.end() ? !(position == GuiVector2{}) : !(position == last->second)) {
        ImGui::SetScrollX(position.x);
        ImGui::SetScrollY(position.y);
        current = position;
    }
    gui.lastScroll[id] = current;
    ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    gui.items.push_back({GuiItemKind::BeginScrollView, {}, 0, pos.x, pos.y, size.x, size.y});
    return current;
}

void GUILayout::EndScrollView() {
    Gui& gui = Gui::Current();
    if (!gui.BeginCall() || gui.groups.empty() || gui.groups.back() != GuiItemKind::BeginScrollView) return;
    gui.groups.pop_back();
    ImGui::EndChild();
    Placed(gui, GuiItemKind::EndScrollView, {});
}

}  // namespace engine
