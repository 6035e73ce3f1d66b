#include "cli/main.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "base/log.h"
#include "base/random.h"
#include "cli/options.h"
#include "cli/run.h"

namespace cli {

namespace {

int Stop(const EarlyExit& exit) {
  if (exit.logged) {
    base::Log(exit.text);
  } else {
    std::fputs(exit.text.c_str(), stderr);
  }
  return exit.status;
}

// Runs one stage of the program; running out of memory or a failing system call ends the run
// with a line that names the stage rather than with an abort.
template <typename Stage>
int Guarded(std::string_view doing, const Stage& stage) {
  // Made before the stage runs: once memory has run out, building it could fail too.
  const std::string outOfMemory = "out of memory while " + std::string(doing);
  try {
    return stage();
  } catch (const std::bad_alloc&) {
    base::Log(outOfMemory);
  } catch (const std::system_error& e) {
    // Refused threads never get here (the parallel loops go on without them); this is the
    // net for any other failing system call.
    base::Log("system error while " + std::string(doing) + ": " + e.what());
  }
  return 1;
}

}  // namespace

template <lattice::Edition E>
int Main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  std::variant<Options, EarlyExit> read = ReadOptions<E>(args, argc > 0 ? argv[0] : "");
  if (const auto* exit = std::get_if<EarlyExit>(&read)) return Stop(*exit);
  const Options& options = std::get<Options>(read);
  // vemmet draws differently in every run; tarvel repeats itself.
  if constexpr (lattice::IsF1<E>) base::SeedRandom(std::random_device{}());

  data::BinaryDataset dataset;
  const int loaded = Guarded("loading the data", [&] {
    data::Result<data::BinaryDataset> result = LoadDataset(options);
    if (!result.ok()) return Stop({1, result.error().text, /*logged=*/true});
    dataset = std::move(result).value();
    return 0;
  });
  if (loaded != 0) return loaded;
  return Guarded("learning the rules", [&] { return Run<E>(options, dataset); });
}

template int Main<lattice::Coverage>(int argc, char** argv);
template int Main<lattice::F1>(int argc, char** argv);

}  // namespace cli
