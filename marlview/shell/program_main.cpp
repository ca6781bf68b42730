/*
 * Hands the command line to the shell's program_entry and returns its result as the exit status.
 */
#include "marlview/shell/shell.h"

int main(int argc, char** argv) { return marl::shell::program_entry(argc, argv); }
