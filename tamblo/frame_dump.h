// Frames out: each frame shown is written as a PNG picture and as raw video memory and DAC.
#pragma once

#include <filesystem>

namespace tamblo::frame_dump {

// Whether frames were asked for, and where they go.
inline bool requested = false;
inline std::filesystem::path directory;

inline bool active() { return requested; }
// Creates the directory when it is missing. false when it cannot be made, or none was named.
bool prepare();
// Writes DIR/NNNN.png and DIR/NNNN.raw (the screen's pixels: 64,000 bytes of mode 13h, or a VESA
// mode's width x height; then 768 DAC bytes in 6-bit units) for frame `number`, counted from 1.
// false when either cannot be written.
bool write_frame(int number);
void reset();

}  // namespace tamblo::frame_dump
