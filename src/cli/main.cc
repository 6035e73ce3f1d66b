#include "cli/main.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "base/log.h"
#include "base/random.h"
#include "base/text.h"
#include "cli/options.h"
#include "cli/run.h"
#include "cli/stages.h"
#include "model/scoring.h"

namespace cli {

namespace {

// Rows whose label the rule does not know are left out, which is logged; when that leaves
// no row at all the run cannot learn anything, and this is the reason it stops.
std::optional<std::string> LabelComplaint(const Options& options,
                                          const data::BinaryDataset& dataset) {
  if (dataset.unlabelled.count == 0) return std::nullopt;
  std::string found;
  for (const std::string& value : dataset.unlabelled.values) {
    found += (found.empty() ? "" : ", ") + base::Quote(value);
  }
  const std::string column = base::Quote(options.label);
  if (dataset.num_pos + dataset.num_neg == 0) {
    if (!options.positive.empty()) return "No row has a label in column " + column + ".";
    return "No row has the label 1 or 0 in column " + column + "; it holds " + found +
           ". Name the label of the positive rows with -positive VALUE.";
  }
  base::Logf(base::LogLevel::kWarning, "Ignored {} rows whose label in column {} is {}: {}.\n",
             dataset.unlabelled.count, column,
             options.positive.empty() ? "neither 1 nor 0" : "missing", found);
  return std::nullopt;
}

}  // namespace

template <lattice::Edition E>
int Main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  std::variant<Options, EarlyExit> read = ReadOptions<E>(args, argc > 0 ? argv[0] : "");
  if (const auto* exit = std::get_if<EarlyExit>(&read)) return Stop(*exit);
  const Options& options = std::get<Options>(read);
  base::SetLogVerbosity(options.verbosity);
  // vemmet draws differently in every run; tarvel repeats itself.
  if constexpr (lattice::IsF1<E>) base::SeedRandom(std::random_device{}());

  data::BinarizedTable table;
  std::optional<data::RawTable> test;
  const int loaded = Guarded("loading the data", [&] {
    data::Result<data::BinarizedTable> result = LoadDataset(options);
    if (!result.ok()) return Stop({1, result.error().text, /*logged=*/true});
    table = std::move(result).value();
    if (std::optional<std::string> stop = LabelComplaint(options, table.dataset)) {
      return Stop({1, *stop, /*logged=*/true});
    }
    if (options.test_path.empty()) return 0;
    // Read and checked before learning, so that a bad test file costs no learning time.
    data::Result<data::RawTable> read = data::LoadRawTable(options.test_path);
    data::Result<bool> usable =
        read.ok() ? model::CheckScorable(table.encoding, read.value(), /*needLabel=*/true)
                  : data::Result<bool>(read.error());
    if (!usable.ok()) return Stop({1, "test data: " + usable.error().text, /*logged=*/true});
    test = std::move(read).value();
    return 0;
  });
  if (loaded != 0) return loaded;
  return Guarded("learning the rules",
                 [&] { return Run<E>(options, table, test ? &*test : nullptr); });
}

template int Main<lattice::Coverage>(int argc, char** argv);
template int Main<lattice::F1>(int argc, char** argv);

}  // namespace cli
