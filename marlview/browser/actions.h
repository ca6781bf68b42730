// What Enter and Delete do with the entry under the highlight.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/options.h"

namespace marl::browser {

// What Delete does with a file: moves it to the user's trash (the default), or removes it.
enum class delete_way { trash, remove };
inline delete_way delete_mode = delete_way::trash;
inline constexpr std::array<pc::option_word, 2> delete_words{{
    {"trash", static_cast<int32_t>(delete_way::trash)},
    {"remove", static_cast<int32_t>(delete_way::remove)},
}};
inline constexpr pc::option_row delete_option{
    .name = "delete",
    .kind = pc::option_kind::word,
    .help = "what Delete does with a file: move it to the trash (default) or remove it",
    .words = delete_words};
// Shown on the status bar for a moment when Delete is refused or fails.
constexpr const char* read_only_notice = "read-only";
constexpr const char* trash_failed_notice = "the trash cannot take this file: nothing was deleted";

// Enter on the list: enters a directory, or shows a file and redraws the browser after it.
void enter_handler();
// Shows the file under the highlight in the current viewing mode.
void show_ansi();
// Delete: moves the file under the highlight to the trash, or removes it (never a directory), and
// rescans; a file of a pack or of a read-only drive stays, and the status bar says "read-only".
void delete_file();
// marlview PLACE naming a file: the highlight goes to entry `name` as the Down key would take it
// there, and the file is shown as Enter shows it; a file the list does not hold is shown all the
// same, the list staying where it is.
void view_at_start(const char* name);

}  // namespace marl::browser
