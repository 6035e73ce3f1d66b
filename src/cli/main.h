// The whole run of either program, from the command line to the printed rule set. Every way
// the run can end is decided here: the option and load errors, running out of memory, a
// failing system call, and a result that cannot be written. Each ends with one line on standard
// error and nothing on standard output; only a complete result is ever written there.
#pragma once

#include "lattice/edition.h"

namespace cli {

// Returns the exit status: 0 after a help request or a written result, 1 for a bad value, a
// failed load, exhausted memory, a failing system call and a failed write, 2 for a syntax
// error.
// The program of edition E: tarvel (lattice::Coverage), vemmet (lattice::F1) or balacc
// (lattice::Balanced).
template <lattice::Edition E>
int Main(int argc, char** argv);

}  // namespace cli
