// The player on a terminal (a pseudo-terminal), stopped by a signal: the terminal is given back as it was (echo and
// line input on, the cursor shown) and the player ends in order with the signal's exit code.
#include "app/StopSignals.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "app/PlayerProcess.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

// The master side of a new pseudo-terminal and the path of its terminal side.
struct Pty {
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) terminal = ::ptsname(master);
    }
    ~Pty() {
        if (master >= 0) ::close(master);
    }
    // Reads what the terminal side wrote until `until` appears in it, the terminal side is closed, or the time-out.
    bool ReadUntil(const std::string& until, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (until.empty() || output.find(until) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd readable{master, POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) return until.empty();  // closed: every writer has ended
            output.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    termios Settings() const {
        termios settings{};
        ::tcgetattr(master, &settings);
        return settings;
    }

    int master = -1;
    std::string terminal;
    std::string output;
};

TEST(StopSignalsTest, ASignalGivesTheTerminalBackAndEndsThePlayerInOrder) {
    for (const int signal : {SIGINT, SIGTERM}) {
        const std::string name = ::strsignal(signal);
        support::TempDir dir;
        Pty pty;
        ASSERT_FALSE(pty.terminal.empty());
        const int side = ::open(pty.terminal.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(side, 0);
        ASSERT_TRUE(pty.Settings().c_lflag & ECHO);
        support::ChildProcess player(apptest::PlayerArgs(dir.path()), side, side, side);
        ::close(side);
        ASSERT_TRUE(player.started());
        // The player has taken the terminal once it hides the cursor.
        ASSERT_TRUE(pty.ReadUntil("\x1b[?25l", 60s)) << name << "\n" << pty.output;
        EXPECT_FALSE(pty.Settings().c_lflag & ECHO) << name;

        player.Signal(signal);
        EXPECT_TRUE(pty.ReadUntil("", 60s)) << name;
        const std::optional<int> code = player.Wait(60s);
        ASSERT_TRUE(code) << name;
        EXPECT_EQ(*code, 128 + signal) << name;
        const termios after = pty.Settings();
        EXPECT_TRUE(after.c_lflag & ECHO) << name;
        EXPECT_TRUE(after.c_lflag & ICANON) << name;
        const std::size_t hidden = pty.output.rfind("\x1b[?25l");
        EXPECT_NE(pty.output.find("\x1b[?25h", hidden), std::string::npos) << name;
        EXPECT_NE(pty.output.find("(exit " + std::to_string(128 + signal) + ")"), std::string::npos)
            << name << "\n" << pty.output;
    }
}

}  // namespace
