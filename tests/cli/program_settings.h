// The options and the learner settings a program derives from its command line, for tests
// that check the learner as the programs drive it.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "learner/settings.h"
#include "tuning/settings.h"

namespace clitest {

// args[0] is the program name; E is its edition.
template <lattice::Edition E>
cli::Options ProgramOptions(const std::vector<std::string>& args) {
  const std::vector<std::string_view> views(args.begin() + 1, args.end());
  return std::get<cli::Options>(cli::ReadOptions<E>(views, args.front()));
}

template <lattice::Edition E>
learner::SubmodularLearner ProgramLearner(const std::vector<std::string>& args) {
  return tuning::LearnerFrom<E>(ProgramOptions<E>(args));
}

}  // namespace clitest
