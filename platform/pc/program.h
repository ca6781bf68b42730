// What a DOS program asks of the host it runs under: the options it was given and a title for
// what it shows, both through the hosting table (platform/pc/hosting.h), and the process entry that
// reads the host's options and the program's own. A program's library links the core alone; only
// its executable, whose main calls run_program, links a host (which defines run_program).
#pragma once

#include <string_view>

#include "platform/pc/options.h"

namespace pc {

struct program_info {
    const char* name;                     // "marlview"
    const char* synopsis;                 // what follows the host options in the usage text
    option_table extra;                   // the program's own options, read with the host's
    int (*entry)(int argc, char** argv);  // the DOS program's main; argv[0] is the program name
    // What the shell's completion offers for the DOS arguments: files matching this pattern and
    // folders ("*.[Ff][Ll][Ii]"), or every file for "".
    std::string_view operands = {};
};

// The process entry point: host options, display, the DOS program, host restored; the exit
// status. Defined by the host the executable links (platform/host/program.cpp).
int run_program(int argc, char** argv, const program_info& info);

// A program option that was given, its value read as the program's table says; nullptr when not
// given.
const option_value* given_option(std::string_view name);
// What the program shows now (a file name), for the display's title; "" for nothing.
void set_title(std::string_view detail);

}  // namespace pc
