#pragma once
// Main thread only.
//
// The one ordered teardown of the launcher's process-wide state. The launcher's types keep that state under their
// own static names: the file logger's switch, keeper and settings (Logger, LogHandler), the host bridge's component,
// host object and host class (MobileAPI), the closed dialogs (MessageBox::Unused) and the text table
// (LanuchLocalizationUtil). Reset puts all of it back to its start value, in this order:
//   1. the file logger is switched off (a pending repeat count and the queue are written out, the engine log is
//      given back), its keeper and quitting handler are forgotten, its settings go back to their defaults, and the
//      handler that the next log handler echoes to is remembered afresh;
//   2. the host bridge forgets its component and the host's bridge object (the next call asks "getInstance" again)
//      and takes the default host class again;
//   3. the dialogs' queue and the text table are emptied, and the table counts as not prepared.
// The player runs it when it ends, after the scene's end callbacks and while the scene still exists, so a new player
// (a restart of the application, the next test) starts with a fresh launcher; a test may also call it directly.
// It reaches no state of another layer, so it may run before or after the asset system's own teardown (which takes
// the configuration manager's state with it).
//
// The video player's single instance needs no step: it is a handle that lets go when its object ends with the scene.
namespace tazu {

class LauncherRuntime {
public:
    static void Reset();
};

}  // namespace tazu
