// What a DOS program asks of the host it runs under: the process entry that reads the host's
// options and the program's own, a title for what it shows, pictures of the screen, and the DOS
// form of a path typed on the host. The host layer defines these (platform/host/program.cpp), so a
// program's executable links it; the programs include this header and no host header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/machine.h"

namespace pc {

// An option of the program's own that the host reads before the DOS arguments (--render=OUT).
struct program_option {
    const char* name;  // without the leading "--"
    bool takes_value;
    bool implies_headless;  // no display is opened unless --display is given too
    const char* help;
    const char* value_name = "VALUE";  // what the help shows after "=": OUT, DIR
};

struct program_info {
    const char* name;      // "marlview"
    const char* synopsis;  // what follows the host options in the usage text
    std::span<const program_option> extra;
    int (*entry)(int argc, char** argv);  // the DOS program's main; argv[0] is the program name
};

// The process entry point: host options, display, the DOS program, host restored; the exit status.
int run_program(int argc, char** argv, const program_info& info);
// A program option that was given, its value ("" for one without); nullopt when not given.
std::optional<std::string> given_option(std::string_view name);
// What the program shows now (a file name), for the display's title; "" for nothing.
void set_title(const std::string& detail);

// The file name as DOS takes it. A name DOS can resolve goes to it unchanged. Typed on the host,
// a path may also name a directory or file by its long host name, which DOS shows only by its
// short name: such a path is given in the DOS form of the host file it names, so that the file
// found is the one the user meant, never "File not found" for a file that is there.
std::string dos_path_of_argument(const char* argument);

// The machine's screen as PNG bytes, as a snapshot draws it; empty when it cannot be drawn. The
// program writes them itself, through a folder it holds (platform/dos/output_folder.h).
std::vector<uint8_t> screen_png();
// Text cells (character, attribute pairs, 80 a row; `rows` of them) drawn in the VGA font and the
// default colours, as PNG bytes; `look` says whether bit 7 blinks (drawn in its visible phase) or
// gives bright backgrounds, and whether cells are 8 or 9 dots wide. Empty with `error` set ("no
// VGA font: ...", "cannot compress the picture").
std::vector<uint8_t> text_png(std::span<const uint8_t> cells, int rows, std::string& error, const text_look& look = {});

}  // namespace pc
