// What Enter and Delete do with the entry under the highlight.
#pragma once

namespace marl::browser {

// Enter on the list: enters a directory, or shows a file and redraws the browser after it.
void enter_handler();
// Shows the file under the highlight in the current viewing mode.
void show_ansi();
// Delete: removes the file under the highlight (never a directory) and rescans.
void delete_file();
// marlview PLACE naming a file: the highlight goes to entry `name` as the Down key would take it
// there, and the file is shown as Enter shows it; a file the list does not hold is shown all the
// same, the list staying where it is.
void view_at_start(const char* name);

}  // namespace marl::browser
