#include "app/StopSignals.h"

#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <initializer_list>

namespace app {
namespace {

volatile std::sig_atomic_t stopSignal = 0;
void (*restoreTerminal)() = nullptr;

void Restore() {
    if (restoreTerminal) restoreTerminal();
}

void OnStop(int signal) {
    Restore();
    stopSignal = signal;
}

// The handler was reset to the default action as it was entered: raising the signal again ends the process as the
// signal would have.
void OnAbort(int signal) {
    Restore();
    ::raise(signal);
}

void Handle(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallStopSignals(void (*restore)()) {
    restoreTerminal = restore;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) Handle(signal, OnStop, SA_RESETHAND);
    Handle(SIGABRT, OnAbort, SA_RESETHAND | SA_NODEFER);
    std::atexit(Restore);
}

int StopSignal() { return stopSignal; }

}  // namespace app
