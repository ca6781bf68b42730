// marlview --render=OUT FILE: the interpreted file written as a picture, text or JSON; and
// --render=DIR/ FILE...: many files, one output each, in one run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marl::display {

// The forms of output, by the extension they are written with.
enum class render_form : uint8_t { png, json, txt };
std::string_view extension_of(render_form form);  // "png", "json", "txt"
// The form a --render-format value names; nullopt for anything other than png, json or txt.
std::optional<render_form> render_form_named(std::string_view name);

// Interprets `host_file` as the "80x25" loader does (no keys, no display) and writes buffer lines
// 1 to screen_top + 25 to `out_path`, in the form its extension names: .json
// ({"screen_top": T, "scrollable": 0 or 1, "lines": [[160 byte values], ...], "sauce": {"title",
// "author", "group", "date", "width", "lines", "ice", "letter_spacing", "aspect", "font",
// "comments"} or null}), .txt (UTF-8, one line of 80 characters a buffer line) or .png (640 pixels
// wide, 720 in 9-dot cells, 16 a line, bright backgrounds with iCE colours, as --ice and
// --letter-spacing choose). Returns the exit
// status: 0, or 1 with a message on the host's error output.
int render_file(const std::string& out_path, const std::string& host_file);

// Whether --render=OUT names a folder of outputs: OUT ends in '/' or is an existing directory.
bool names_a_folder(const std::string& out);

// The output file names of a batch, in the order of `files`: the file's own name (its last path
// component, extension kept) with the form's extension added, "ART.ANS" giving "ART.ANS.png".
// Where an earlier file of the batch already has that name (the same name in two folders, a file
// given twice), the later one gets the first free "-2", "-3", ... before the added extension, so
// no output of a batch overwrites another; files already in the folder are overwritten.
std::vector<std::string> batch_names(std::span<const std::string> files, render_form form);

// Renders each of `files` as render_file does into `folder` (made, with its parents, when it is
// not there) under the names batch_names gives. A file that fails is reported on the error output
// and the others go on; the messages come in the order of the files, then a summary line on the
// standard output. Pictures are encoded on a few threads of their own while the next files are
// interpreted. Returns 0 when every file was written, 1 when any failed.
int render_files(const std::string& folder, std::span<const std::string> files, render_form form);

}  // namespace marl::display
