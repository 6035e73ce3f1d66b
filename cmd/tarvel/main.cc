/*
 * Runs the shared command line with the lattice::Coverage edition, fixed at compile time.
 */
#include "cli/main.h"

int main(int argc, char** argv) { return cli::Main<lattice::Coverage>(argc, argv); }
