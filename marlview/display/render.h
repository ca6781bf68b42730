// marlview --render=OUT FILE: the interpreted file written as a picture, text or JSON.
#pragma once

#include <string>

namespace marl::display {

// Interprets `host_file` as the "80x25" loader does (no keys, no display) and writes buffer lines
// 1 to screen_top + 25 to `out_path`, in the form its extension names: .json
// ({"screen_top": T, "scrollable": 0 or 1, "lines": [[160 byte values], ...], "sauce": {"title",
// "author", "group", "date", "width", "lines", "ice", "letter_spacing", "aspect", "font",
// "comments"} or null}), .txt (UTF-8, one line of 80 characters a buffer line) or .png (640 pixels
// wide, 720 in 9-dot cells, 16 a line, bright backgrounds with iCE colours, as --ice and
// --letter-spacing choose). Returns the exit
// status: 0, or 1 with a message on the host's error output.
int render_file(const std::string& out_path, const std::string& host_file);

}  // namespace marl::display
