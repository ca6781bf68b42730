/*
 * Hands the command line and marlview's description to the host's runner, whose result is the exit
 * status.
 */
#include "marlview/shell/shell.h"
#include "platform/pc/program.h"

int main(int argc, char** argv) { return pc::run_program(argc, argv, marl::shell::program()); }
