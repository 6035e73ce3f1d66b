// The options and the learner settings a program derives from its command line, for tests
// that check the learner as the programs drive it.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "learner/settings.h"

namespace clitest {

// args[0] is the program name.
inline cli::Options ProgramOptions(const std::vector<std::string>& args) {
  const std::vector<std::string_view> views(args.begin() + 1, args.end());
  return std::get<cli::Options>(cli::ReadOptions(views, args.front()));
}

inline ruleset::SubmodularLearner ProgramLearner(const std::vector<std::string>& args) {
  return cli::LearnerFromOptions(ProgramOptions(args));
}

}  // namespace clitest
