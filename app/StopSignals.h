#pragma once
// The player's end on a signal. On SIGINT, SIGTERM, SIGHUP or SIGQUIT the handler puts the terminal back at once
// and notes the signal; the frame loop then ends the player in order (the log's last lines, the exit code). A second
// such signal ends the process at once (the default action), with the terminal already put back. SIGABRT and exit()
// put the terminal back too. Install once, from the main thread, before the terminal is taken; the handlers run on
// whichever thread the signal reaches.
namespace app {

// `restore` must be async-signal-safe: it runs inside the handlers.
void InstallStopSignals(void (*restore)());
// The signal that asked for the end; 0 while none did.
int StopSignal();

}  // namespace app
