// The main() of every learning program: CMake compiles it once per entry of its list of
// programs, with LEARNER_PROGRAM the program's name and LEARNER_EDITION its objective type.
#include "cli/main.h"

#include <string_view>

static_assert(std::string_view(LEARNER_EDITION::kProgram) == LEARNER_PROGRAM,
              "the program's name is the one its objective records in the model file");

int main(int argc, char** argv) { return cli::Main<LEARNER_EDITION>(argc, argv); }
