/*
 * Turns the active panels into a list of text lines once a frame and prints them only when the
 * list differs from the last one printed. Key presses are handled before the list is built, so
 * their effect shows in the same frame, and automatic answers come after the drawing. Key handling
 * and the drawn hints look up dialogs afresh through the same panel search, so no panel pointer is
 * kept between frames. The saved terminal state lives outside the class because signal handlers
 * have no view to ask.
 */
#include "app/TerminalView.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>

#include "engine/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "update/MessageBox.h"

namespace app {
namespace {

// What RestoreTerminal puts back. `savedTerminal` is written before `keysRaw` is set; the flags are cleared as their
// part is put back, so each part is put back once.
termios savedTerminal;
// Signal handlers read and clear these two flags while the main thread may be using them, hence
// volatile sig_atomic_t.
volatile std::sig_atomic_t keysRaw = 0;       // stdin is in raw mode
volatile std::sig_atomic_t cursorHidden = 0;  // the cursor is hidden

constexpr int kBarWidth = 40;

// For 0.47 a terminal gets 19 of 40 marks and "47%"; plain output first rounds down to 0.4, giving
// 16 marks and "40%".
std::string Bar(float value, bool terminal) {
    // Plain output keeps to tenths, so that a smoothly moving bar is a handful of lines.
    const float shown = terminal ? value : std::floor(value * 10) / 10;
    const int filled = std::clamp(static_cast<int>(std::lround(shown * kBarWidth)), 0, kBarWidth);
    std::string bar(kBarWidth + 2, '.');
    bar.front() = '[';
    bar.back() = ']';
    std::fill_n(bar.begin() + 1, filled, '#');
    bar += ' ';
    bar += std::to_string(static_cast<int>(std::lround(shown * 100)));
    bar += '%';
    return bar;
}

// Cuts the name from the "(Clone)" mark on, so "ForceUpdatePanel(Clone)" still matches the plain
// name compared elsewhere.
std::string PanelName(const engine::GameObject& panel) {
    std::string name = panel.name;
    if (auto at = name.find("(Clone)"); at != std::string::npos) name.erase(at);
    return name;
}

// The panels on the launcher's and the dialogs' canvases, in drawing order.
std::vector<engine::GameObject*> Panels() {
    // A canvas that is not found is skipped, so the list may be empty.
    std::vector<engine::GameObject*> panels;
    for (const char* canvas : {"Camera/Canvas", "/Canvas"}) {
        engine::GameObject* parent = engine::GameObject::Find(canvas);
        if (!parent) continue;
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->GetChild(i)->activeInHierarchy()) panels.push_back(parent->GetChild(i));
    }
    return panels;
}

tazu::MessageBox* ShownDialog() {
    for (engine::GameObject* panel : Panels())
        if (auto* box = panel->GetComponent<tazu::MessageBox>(); box && box->shown()) return box;
    return nullptr;
}

// Null when no such panel is active or its confirm button is not found; HandleKey then ignores
// Enter.
engine::Button* ForceUpdateButton() {
    for (engine::GameObject* panel : Panels())
        if (PanelName(*panel) == "ForceUpdatePanel")
            if (engine::GameObject* confirm = panel->FindChild("Panel/Bottom/Confirm"))
                return confirm->GetComponent<engine::Button>();
    return nullptr;
}

// The fallback covers a null button, a button without a text and an empty text.
std::string ButtonLabel(const engine::Button* button, const char* fallback) {
    const engine::Text* label = button ? button->gameObject()->GetComponentInChildren<engine::Text>(true) : nullptr;
    return label && !label->text.empty() ? label->text : fallback;
}

}  // namespace

TerminalView::TerminalView(Answer answer, int retries, bool terminal)
    : answer_(answer), unattended_(answer, retries), terminal_(terminal) {
    if (terminal_ && answer_ == Answer::Ask && ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
        termios raw = savedTerminal;
        // ISIG stays set, so Ctrl-C still raises SIGINT and reaches the stop handlers.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        // With both at zero a read returns at once when no key is waiting; otherwise the key loop
        // in Frame would stall the player.
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        // If this fails, or stdin is no terminal, rawKeys_ stays false and Frame leaves dialogs to
        // unattended_, which treats Ask as Quit.
        rawKeys_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
        keysRaw = rawKeys_;
    }
    if (terminal_) {
        std::fputs("\x1b[?25l", stdout);  // no cursor while drawing
        std::fflush(stdout);
        cursorHidden = 1;
    }
}

TerminalView::~TerminalView() {
    // RestoreTerminal writes past stdio's buffer, so buffered drawing must go out first or it
    // would land after the restored cursor.
    std::fflush(stdout);
    RestoreTerminal();
}

void TerminalView::RestoreTerminal() {
    if (keysRaw) {
        keysRaw = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    }
    if (cursorHidden) {
        cursorHidden = 0;
        // The newline moves later output off the last drawn line; the size leaves out the closing
        // null.
        static const char show[] = "\x1b[?25h\n";
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, show, sizeof show - 1);
    }
}

void TerminalView::SetFooter(std::string footer) { footer_ = std::move(footer); }

// Keeps the newest three. Neither an error nor the footer causes a redraw: Frame compares only the
// panels' lines, so both appear with the next change.
void TerminalView::NoteError(const std::string& line) {
    errors_.push_back(line);
    if (errors_.size() > 3) errors_.erase(errors_.begin());
}

std::vector<std::string> TerminalView::Screen() const {
    std::vector<std::string> screen;
    for (engine::GameObject* panel : Panels()) {
        screen.push_back("== " + PanelName(*panel) + " ==");
        std::vector<engine::Text*> texts;
        panel->GetComponentsInChildren(texts);
        for (engine::Text* text : texts)
            if (!text->text.empty()) screen.push_back("  " + text->text);
        std::vector<engine::Slider*> sliders;
        panel->GetComponentsInChildren(sliders);
        for (engine::Slider* slider : sliders) {
            // A slider from 0 to 200 at 50 gives 0.25; an empty range gives an empty bar instead
            // of a division by zero.
            const float range = slider->maxValue - slider->minValue;
            screen.push_back("  " + Bar(range > 0 ? (slider->value() - slider->minValue) / range : 0, terminal_));
        }
        if (auto* box = panel->GetComponent<tazu::MessageBox>(); box && box->shown())
            screen.push_back("  [r] " + ButtonLabel(box->RetryBtn.get(), "retry") + "   [q] " +
                             ButtonLabel(box->QuitBtn.get(), "quit"));
        if (PanelName(*panel) == "ForceUpdatePanel") screen.push_back("  [enter] open the store   [q] quit");
    }
    return screen;
}

void TerminalView::Draw(const std::vector<std::string>& screen) {
    // Errors and the footer are left out here: main prints the log file's path itself and diverts
    // the log only on a terminal.
    if (!terminal_) {
        // One line per change: the screen's lines joined.
        std::string line;
        for (const auto& part : screen) line += (line.empty() ? "" : " | ") + part.substr(part.find_first_not_of(' '));
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        return;
    }
    // Moves the cursor to the top left and clears the screen, so nothing of a longer earlier
    // screen remains.
    std::string out = "\x1b[H\x1b[2J";
    for (const auto& line : screen) out += line + "\n";
    out += "\n";
    for (const auto& error : errors_) out += "  ! " + error + "\n";
    if (!footer_.empty()) out += footer_ + "\n";
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
}

// An open dialog takes every key. Without the early return, a 'q' that declines it would also quit
// the application.
void TerminalView::HandleKey(char key) {
    if (tazu::MessageBox* box = ShownDialog()) {
        if (key == 'r' || key == 'y') engine::EventSystem::Click(box->RetryBtn.get());
        if (key == 'q' || key == 'n') engine::EventSystem::Click(box->QuitBtn.get());
        return;
    }
    if (engine::Button* store = ForceUpdateButton(); store && (key == '\n' || key == '\r'))
        engine::EventSystem::Click(store);
    if (key == 'q') engine::Application::Quit();
}

void TerminalView::Frame() {
    // Once the terminal is back in line mode (after a signal) a read would wait for a whole line.
    if (rawKeys_ && keysRaw) {
        char key = 0;
        while (::read(STDIN_FILENO, &key, 1) == 1) HandleKey(key);
    }
    std::vector<std::string> screen = Screen();
    // Plain output relies on this test together with Bar's tenths: a bar going from 0.41 to 0.48
    // yields equal lines and prints nothing.
    if (screen != last_) {
        Draw(screen);
        last_ = std::move(screen);
    }
    // Unattended: a dialog is answered once it has been drawn, and its time has come.
    if (answer_ != Answer::Ask || !rawKeys_) unattended_.Frame(ShownDialog());
}

}  // namespace app
