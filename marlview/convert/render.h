// marlview --render=OUT FILE: the interpreted file written as a picture, text or JSON; and
// --render=DIR/ FILE...: many files, one output each, in one run.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marlview/ansi/piece.h"
#include "marlview/ansi/sauce.h"
#include "marlview/display/font_choice.h"
#include "platform/dos/output_folder.h"
#include "platform/pc/machine.h"
#include "platform/pc/options.h"
#include "platform/picture/picture.h"

namespace marl::display {

// The forms of output, by the extension they are written with.
enum class render_form : uint8_t { png, json, txt };
std::string_view extension_of(render_form form);  // "png", "json", "txt"
// The form a --render-format value names; nullopt for anything other than png, json or txt.
std::optional<render_form> render_form_named(std::string_view name);

// --render=OUT and --render-format: files in, files out, no display.
inline constexpr std::array<pc::option_word, 3> render_form_words{{
    {"png", static_cast<int32_t>(render_form::png)},
    {"json", static_cast<int32_t>(render_form::json)},
    {"txt", static_cast<int32_t>(render_form::txt)},
}};
inline constexpr pc::option_row render_option{
    .name = "render",
    .kind = pc::option_kind::text,
    .help =
        "write FILE interpreted as OUT (.json, .txt, .png), or each FILE into the folder OUT/ (a pack or folder: "
        "every file in it, mirrored)",
    .value_name = "OUT",
    .completes = pc::option_completion::files,
    .implies_headless = true};
inline constexpr pc::option_row pack_budget_option{
    .name = "pack-budget",
    .kind = pc::option_kind::bytes,
    .help =
        "with a folder OUT: bytes the files of one pack (its packs included) may unpack to; past it they are "
        "skipped (default: 1G)",
    .value_name = "BYTES",
    .implies_headless = true};
inline constexpr pc::option_row batch_budget_option{
    .name = "batch-budget",
    .kind = pc::option_kind::bytes,
    .help = "with a folder OUT: bytes the files of all packs may unpack to (default: 16G)",
    .value_name = "BYTES",
    .implies_headless = true};
inline constexpr pc::option_row skip_existing_option{
    .name = "render-skip-existing",
    .kind = pc::option_kind::flag,
    .help = "with a folder OUT: leave each output that is newer than its file (or pack) as it is",
    .implies_headless = true};
inline constexpr pc::option_row render_format_option{.name = "render-format",
                                                     .kind = pc::option_kind::word,
                                                     .help = "with a folder OUT: the form of each file (default: png)",
                                                     .words = render_form_words,
                                                     .implies_headless = true};

// --render-aspect and --render-scale: the shape of pictures. "dos" stretches rows as a 4:3
// monitor showed them; "auto" does so for a file whose SAUCE asks for the legacy aspect.
enum class aspect_setting : uint8_t { square, dos, automatic };
inline aspect_setting render_aspect = aspect_setting::automatic;
inline int render_scale = 1;
inline constexpr std::array<pc::option_word, 3> aspect_words{{
    {"square", static_cast<int32_t>(aspect_setting::square)},
    {"dos", static_cast<int32_t>(aspect_setting::dos)},
    {"auto", static_cast<int32_t>(aspect_setting::automatic)},
}};
inline constexpr std::array<std::string_view, 4> offered_scales{"1", "2", "3", "4"};
inline constexpr pc::option_row render_aspect_option{
    .name = "render-aspect",
    .kind = pc::option_kind::word,
    .help = "pictures: dos stretches rows as a 4:3 monitor showed them (default: auto, by SAUCE)",
    .words = aspect_words};
inline constexpr pc::option_row render_scale_option{.name = "render-scale",
                                                    .kind = pc::option_kind::number,
                                                    .help = "pictures: each pixel an N x N block (default: 1)",
                                                    .low = 1,
                                                    .high = 8,
                                                    .offered = offered_scales};

// Interprets `host_file` as the "80x25" loader does (no keys, no display) and writes buffer lines
// 1 to screen_top + 25 to `out_path`, in the form its extension names: .json
// ({"screen_top": T, "scrollable": 0 or 1, "lines": [[160 byte values], ...], "sauce": {"title",
// "author", "group", "date", "width", "lines", "ice", "letter_spacing", "aspect", "font",
// "comments"} or null}), .txt (UTF-8, one line of 80 characters a buffer line) or .png (640 pixels
// wide, 720 in 9-dot cells, 16 a line, bright backgrounds with iCE colours, as --ice and
// --letter-spacing choose; scaled and stretched as --render-scale and --render-aspect choose).
// Returns the exit
// status: 0, or 1 with a message on the host's error output.
int render_file(const std::string& out_path, const std::string& host_file);

// Whether --render=OUT names a folder of outputs: OUT ends in '/' or is an existing directory (a
// link to one counts only with the '/').
bool names_a_folder(const std::string& out);

// The output file names of a batch of files, in the order of `files`: the file's own name (its
// last path component, extension kept) with the form's extension added, "ART.ANS" giving
// "ART.ANS.png". Where an earlier file of the batch already has that name (the same name in two
// folders, a file given twice), the later one gets the first free "-2", "-3", ... before the added
// extension, so no output of a batch overwrites another; files already in the folder are
// overwritten.
std::vector<std::string> batch_names(std::span<const std::string> files, render_form form);

// Renders each of `files` as render_file does into `folder` (made, with its parents, when it is
// not there) under the names batch_names gives. A pack (an archive the drives show as a folder:
// not with --archives=off) or a host directory among them renders every file beneath it, walking
// its folders and the packs in it, into a folder of its own name that mirrors it with the 8.3
// names the drives show: "packs/" holding "ART.ZIP" with "SUB/X.ANS" gives
// "packs/ART.ZIP/SUB/X.ANS.png". Its own name takes its place among the batch's names as a file's
// does, without an added extension. Beneath it, hidden entries are left out, and a file whose first
// bytes are no text (a NUL byte before any 1Ah or SAUCE record: pictures, programs, music) is
// skipped; a host directory or pack is walked as a drive of its own, so no link leads out of it
// and nothing done to the host meanwhile does (a folder that goes away stops its walk). A file
// that fails (one that cannot be read: encrypted, damaged, too large; a pack that cannot be read;
// a damaged pack, whose files before the damage render) is reported on the error output and the
// others go on; the messages come in the order of the files, then a summary line on the standard
// output. Pictures are encoded on a few threads of their own while the next files are
// interpreted. Returns 0 when every file was written, 1 when any failed.
//
// The files of a pack are read in the order the pack holds them, which takes one pass over it, and
// within `budgets`: a file that would take a pack (its packs included) or the batch past the bytes
// they may unpack to is skipped, counted in the summary, as are the links and devices packs hold.
struct unpack_budgets {
    uint64_t per_pack = uint64_t{1} << 30;    // --pack-budget
    uint64_t per_batch = uint64_t{16} << 30;  // --batch-budget
};
//
// With `skip_existing`, a file whose output is already there and newer than the file (for a file
// of a pack, than the pack on the host) is not read again, counted in the summary as up to date.
// On a terminal a progress line on the error output tells the files done, their rate and the
// time left, and is cleared before the messages.
int render_files(const std::string& folder, std::span<const std::string> files, render_form form,
                 const unpack_budgets& budgets = {}, bool skip_existing = false);

// Whether the file `name` of `into` is an output made after its source was last modified at
// `source` (nanoseconds since 1970; a regular file modified later, never a link): a rerun may
// leave it as it is.
bool output_newer_than(const pc::output_folder& into, const std::string& name, int64_t source);
// When the regular host file `path` was last modified, in nanoseconds since 1970; nullopt for
// anything else.
std::optional<int64_t> file_modified(const std::filesystem::path& path);

// What the loader made of a file, copied out of ansi_buf so that it can be drawn and written
// while the next file loads.
struct rendering {
    std::vector<uint8_t> cells;  // buffer lines 1 to screen_top + 25, `columns` cells a line
    int columns = 80;            // the width the loader wrapped at (--columns)
    int16_t screen_top = 0;
    int16_t scrollable = 1;
    bool cut = false;                         // the piece went on past the buffer's last line
    std::optional<ansi::sauce_record> sauce;  // the file's SAUCE record, if it has a sound one
    pc::text_look look;                       // how --ice and --letter-spacing show it
    pc::picture_shape shape;                  // how --render-scale and --render-aspect shape its picture
    font_pick font;                           // the font it is drawn in, as --font and its SAUCE choose
    bool font_told = false;                   // --font or its SAUCE named a font: the JSON says which
    // A piece of the scene's other formats, drawn whole from its own cells rather than the buffer's.
    std::optional<ansi::art_piece> piece;
};
// The DOS file `dos_path` (`shown` in messages), whose SAUCE record is `sauce`, interpreted as
// --render interprets it: by the loader of its format (a binary piece whole), else as text the way
// the "80x25" loader reads it. nullopt with `error` set when it cannot be opened.
std::optional<rendering> interpreted_file(const std::string& dos_path, const std::string& shown,
                                          std::optional<ansi::sauce_record> sauce, std::string& error);

// How many first bytes of a file in a pack or folder decide whether it is text.
constexpr size_t text_probe_bytes = 4096;
// Whether a file starting with `start` is text (art, a FILE_ID.DIZ or NFO): no NUL byte before its
// first 1Ah or SAUCE record.
bool looks_like_text(std::span<const uint8_t> start);
// Whether `name` is one an 8.3 name of the drives can be, and so safe as an output path component:
// A-Z, 0-9 and !#$%&'()-@^_`{}~, 1-8 of them, then optionally a dot and 1-3 more.
bool safe_dos_name(std::string_view name);
// Whether `name`, a file's or folder's host name (from a pack, outside input), can name its output
// in a batch's folder as it is: well-formed UTF-8 of at most host_name_bytes_max bytes with no
// control character, no '/' or '\\', not hidden (no leading '.', so neither "." nor "..").
bool safe_host_name(std::string_view name);
// Room left for a clash's "-N" and the longest extension within the host's 255-byte names.
constexpr size_t host_name_bytes_max = 240;

}  // namespace marl::display
