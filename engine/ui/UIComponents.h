#pragma once
// Registers the engine's screen-UI component types by name, so that template and scene files can carry them. The
// loaders call it; calling it again does nothing. Later elements (slider, raw image, canvas scaler, animation player,
// audio source) join the list here.
namespace engine {

void RegisterUIComponents();

}  // namespace engine
