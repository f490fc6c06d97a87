#include "engine/gui/Gui.h"

#include <imgui.h>

#include <algorithm>

#include "engine/Player.h"
#include "engine/Screen.h"
#include "engine/gui/GUILayout.h"

namespace engine {

struct Gui::Context {
    ImGuiContext* imgui = nullptr;
};

namespace {

constexpr ImGuiKey_ kKeys[] = {ImGuiKey_Backspace, ImGuiKey_Delete,  ImGuiKey_Enter, ImGuiKey_LeftArrow,
                               ImGuiKey_RightArrow, ImGuiKey_Home, ImGuiKey_End};

int KeyIndex(GuiKey key) { return kKeys[static_cast<int>(key)]; }

}  // namespace

Gui::Gui() : context_(std::make_unique<Context>()) {
    IMGUI_CHECKVERSION();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    context_->imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_->imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no window settings written next to the player
    io.LogFilename = nullptr;
    // Keys are addressed by their own enumeration value.
    for (ImGuiKey_ key : kKeys) io.KeyMap[key] = key;
    // Headless: the atlas is built so that text can be measured, and its pixels are never uploaded.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    if (previous) ImGui::SetCurrentContext(previous);
    if (Player::Exists()) guiHook_ = Player::Current().AddGuiHook([this] { EndFrame(); });
}

Gui::~Gui() {
    if (guiHook_ && Player::Exists()) Player::Current().RemoveFrameHook(guiHook_);
    ImGui::DestroyContext(context_->imgui);
}

Gui& Gui::Current() { return Player::Current().Service<Gui>(); }

void Gui::MoveMouse(float x, float y) { input_.push_back({.type = InputEvent::Type::Move, .x = x, .y = y}); }

void Gui::MouseButton(bool down) { input_.push_back({.type = InputEvent::Type::Button, .down = down}); }

void Gui::Click(float x, float y) {
    MoveMouse(x, y);
    MouseButton(true);
    MouseButton(false);
}

void Gui::Wheel(float lines) { input_.push_back({.type = InputEvent::Type::Wheel, .y = lines}); }

void Gui::Type(const std::string& utf8) { input_.push_back({.type = InputEvent::Type::Text, .text = utf8}); }

void Gui::Key(GuiKey key, bool down) {
    input_.push_back({.type = InputEvent::Type::Key, .down = down, .key = key});
}

void Gui::PressKey(GuiKey key) {
    Key(key, true);
    Key(key, false);
}

const GuiItem* Gui::Find(GuiItemKind kind, const std::string& text) const {
    auto it = std::find_if(lastFrame_.begin(), lastFrame_.end(),
                           [&](const GuiItem& item) { return item.kind == kind && item.text == text; });
    return it == lastFrame_.end() ? nullptr : &*it;
}

// Hands the queued input to ImGui: events up to and including the first button or key change, so that each change
// is seen by a frame of its own; a change to a state already held takes no frame.
void Gui::ApplyInput() {
    ImGuiIO& io = ImGui::GetIO();
    io.MouseWheel = 0;
    while (!input_.empty()) {
        InputEvent event = std::move(input_.front());
        input_.pop_front();
        switch (event.type) {
            case InputEvent::Type::Move:
                io.MousePos = ImVec2(event.x, event.y);
                break;
            case InputEvent::Type::Wheel:
                io.MouseWheel += event.y;
                break;
            case InputEvent::Type::Text:
                io.AddInputCharactersUTF8(event.text.c_str());
                break;
            case InputEvent::Type::Button:
                if (io.MouseDown[0] == event.down) break;
                io.MouseDown[0] = event.down;
                return;
            case InputEvent::Type::Key:
                if (io.KeysDown[KeyIndex(event.key)] == event.down) break;
                io.KeysDown[KeyIndex(event.key)] = event.down;
                return;
        }
    }
}

bool Gui::BeginCall() {
    if (frameOpen_) return true;
    Player& player = Player::Current();
    if (!player.inGuiStep()) return false;
    if (playerFrame_ == player.frameCount()) return false;  // the frame's GUI frame has ended already
    playerFrame_ = player.frameCount();
    frameOpen_ = true;
    ImGui::SetCurrentContext(context_->imgui);
    ImGuiIO& io = ImGui::GetIO();
    // ImGui needs a screen of at least one pixel each way.
    io.DisplaySize =
        ImVec2(static_cast<float>(std::max(1, Screen::width())), static_cast<float>(std::max(1, Screen::height())));
    io.DeltaTime = static_cast<float>(std::max(player.deltaTime(), 1e-4));
    ApplyInput();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    // The window is the screen itself: no border, no padding, the widgets start at its top left.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##screen", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar(2);
    rows.clear();
    groups.clear();
    nextId = 0;
    items.clear();
    return true;
}

void Gui::EndFrame() {
    if (!frameOpen_) return;
    ImGui::SetCurrentContext(context_->imgui);
    while (!groups.empty()) {
        if (groups.back() == GuiItemKind::BeginHorizontal)
            GUILayout::EndHorizontal();
        else
            GUILayout::EndScrollView();
    }
    ImGui::End();
    ImGui::Render();
    frameOpen_ = false;
    ++frames_;
    lastFrame_ = std::move(items);
    items.clear();
}

}  // namespace engine
