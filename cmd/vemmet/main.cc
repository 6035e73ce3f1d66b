/*
 * Runs the shared command line with the lattice::F1 edition, fixed at compile time.
 */
#include "cli/main.h"

int main(int argc, char** argv) { return cli::Main<lattice::F1>(argc, argv); }
