// Frames out: each frame shown is written as a PNG picture and as raw video memory and DAC, each
// file whole, into the folder held since the start (platform/dos/output_folder.h). The pictures
// are compressed and written by the process's workers while the next frames are drawn; the files
// still come under their names in the frames' order, and none after a frame that cannot be written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/dos/output_folder.h"

namespace tamblo::frame_dump {

// Whether frames were asked for, and where they go.
inline bool requested = false;
inline std::filesystem::path directory;
// The directory, held open once prepare() has made or found it.
inline std::optional<pc::output_folder> folder;
// Why prepare(), write_frame() or finish() failed, for the message on the host's error output.
inline std::string failure;

inline bool active() { return requested; }
// Creates the directory when it is missing and holds it. false when it cannot be made, or none
// was named.
bool prepare();
// Takes the screen as frame `number` (counted from 1, one after the other) for DIR/NNNN.png and
// DIR/NNNN.raw (the screen's pixels: 64,000 bytes of mode 13h, or a VESA mode's width x height;
// then 768 DAC bytes in 6-bit units). false once a frame before it, or this one, cannot be
// written: a link, folder, FIFO or device in the place of one among the reasons, for no file is
// written through what is already in DIR. The files may come only by finish().
bool write_frame(int number);
// Waits until every frame taken is written, or the first that cannot be has stopped the rest.
// false then, with `failure` the reason.
bool finish();
void reset();

}  // namespace tamblo::frame_dump
