// What Enter and Delete do with the entry under the highlight.
#pragma once

#include <optional>
#include <string_view>

namespace marl::browser {

// What Delete does with a file: moves it to the user's trash (the default), or removes it.
enum class delete_way { trash, remove };
inline delete_way delete_mode = delete_way::trash;
// --delete's value: "trash" or "remove"; nullopt for anything else.
std::optional<delete_way> delete_way_of(std::string_view value);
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
