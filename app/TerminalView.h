#pragma once
// The player's terminal front-end: draws what the screen shows whenever it changes (the launcher's panels with
// their texts, the update panel's progress bar from its slider, a dialog with its two buttons, the force-update
// panel, and whatever the game puts on the canvas), and answers dialogs: by keys on a terminal, or as told for
// unattended runs (UnattendedAnswers). On a terminal the screen is redrawn in place; otherwise each change is one
// plain line. While it reads keys the terminal is in raw mode (no echo, no line input) and the cursor is hidden;
// RestoreTerminal puts both back, also from a signal handler.
// Main thread only: it runs in a frame hook of the player; RestoreTerminal from any thread or signal handler.
#include <string>
#include <vector>

#include "app/PlayerSettings.h"
#include "app/UnattendedAnswers.h"

namespace app {

class TerminalView {
public:
    TerminalView(Answer answer, int retries, bool terminal);
    ~TerminalView();
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;

    // Once a frame: reads keys, answers a dialog, redraws when the screen changed.
    void Frame();
    // A line shown below the screen (the log file's path, the outcome).
    void SetFooter(std::string footer);
    // The last error lines of the log, shown on a terminal in place of the console.
    void NoteError(const std::string& line);
    // Puts the terminal back as it was before the view took it (echo, line input, the cursor); nothing when it
    // took nothing or was put back already. Async-signal-safe: only tcsetattr and write.
    static void RestoreTerminal();

private:
    std::vector<std::string> Screen() const;
    void Draw(const std::vector<std::string>& screen);
    void HandleKey(char key);

    Answer answer_;
    UnattendedAnswers unattended_;
    bool terminal_;
    bool rawKeys_ = false;
    std::vector<std::string> last_;
    std::string footer_;
    std::vector<std::string> errors_;
};

}  // namespace app
