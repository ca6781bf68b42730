// The frame of marlview: start-up, the key loop and its dispatch (the exits are browser::done and
// browser::fatal_error).
#pragma once

#include "platform/pc/program.h"

namespace marl::shell {

// The program as its executable hands it to the host: name, usage, its own options (--render=OUT
// FILE among them) and the DOS program's entry.
const pc::program_info& program();

// The DOS program: records the start directory, draws the browser and runs the key loop for
// ever. Never returns.
[[noreturn]] void main();
// The same, started at PLACE (nullptr for none): a directory or an archive is the current
// directory at start; a file's folder is, and the file is shown at once in the current viewing
// mode, the browser coming back after it. A PLACE that names none of these ends the program with
// a message and status 2.
[[noreturn]] void start(const char* place);
// Reads one key and hands it on.
void main_loop();
// Gives the focus back to the list if a status field has it.
void check_where();

}  // namespace marl::shell
