/*
 * Hands the process arguments to the player and returns its status.
 */
#include "tamblo/player.h"

int main(int argc, char** argv) { return tamblo::program_entry(argc, argv); }
