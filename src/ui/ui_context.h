#pragma once
// All user-interface state that outlives a frame. The control toolkit fills
// in the rest of this record (textures, font, drag and learn state, patch
// browser block, control registry) as it lands.
struct MidiContext;
struct Camera2D;

struct UiContext {
    MidiContext* midi;
    Camera2D* camera;
};
