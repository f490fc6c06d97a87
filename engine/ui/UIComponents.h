#pragma once
// Registers the engine's screen component types by name (text, button, slider, raw image, rectangle, canvas scaler,
// animation, audio source) and the other built-in components that templates carry (the video player), so that
// template and scene files can carry them. The loaders call it; calling it again does nothing. Main thread only.
namespace engine {

void RegisterUIComponents();

}  // namespace engine
