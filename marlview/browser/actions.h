// What Enter and Delete do with the entry under the highlight.
#pragma once

namespace marl::browser {

// Enter on the list: enters a directory, or shows a file and redraws the browser after it.
void enter_handler();
// Shows the file under the highlight in the current viewing mode.
void show_ansi();
// Delete: removes the file under the highlight (never a directory) and rescans.
void delete_file();

}  // namespace marl::browser
