/*
 * Starts tamblo under the host's program runner and returns its status.
 */
#include "platform/pc/program.h"
#include "tamblo/player.h"

int main(int argc, char** argv) { return pc::run_program(argc, argv, tamblo::program()); }
