// The host's side of platform/pc/program.h: the process entry point a program's executable calls.
#include "platform/pc/program.h"

#include "platform/host/host.h"

namespace pc {

int run_program(int argc, char** argv, const program_info& info) { return host::run(argc, argv, info); }

}  // namespace pc
