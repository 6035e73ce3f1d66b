#include "cli/main.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "base/log.h"
#include "base/output.h"
#include "base/text.h"
#include "cli/options.h"
#include "cli/run.h"
#include "cli/stages.h"
#include "data/csv.h"
#include "data/load_error.h"
#include "model/scoring.h"

namespace cli {

namespace {

// Rows whose label the rule does not know are left out, which is logged. The run stops when
// that leaves nothing to learn from: no labelled row, or rows of one class only.
std::optional<std::string> LabelComplaint(const Options& options,
                                          const data::BinaryDataset& dataset,
                                          const tuning::ClassTable& classes) {
  std::string found;
  for (const std::string& value : dataset.unlabelled.values) {
    found += (found.empty() ? "" : ", ") + base::Quote(value);
  }
  const std::string column = base::Quote(options.label);
  const int64_t num_labelled = int64_t{dataset.num_pos} + dataset.num_neg;
  if (num_labelled == 0) {
    if (!options.positive.empty()) return "No row has a label in column " + column + ".";
    return "No row has the label 1 or 0 in column " + column + "; it holds " + found +
           ". Name the label of the positive rows with -positive VALUE.";
  }
  if (!options.positive.empty() && dataset.num_pos == 0) {
    return "No row has the label " + base::Quote(options.positive) + " in column " + column +
           "; it holds " + dataset.labels.Describe() + ". Labels are compared exactly.";
  }
  if (dataset.num_pos == 0 || dataset.num_neg == 0) {
    return "All " + std::to_string(num_labelled) + " labelled rows in column " + column + " are " +
           (dataset.num_pos == 0 ? "negative" : "positive") +
           ", so there is nothing to learn; it holds " + dataset.labels.Describe() + ".";
  }
  if (dataset.unlabelled.count > 0) {
    base::Logf(base::LogLevel::kWarning, "Ignored {} rows whose label in column {} is {}: {}.\n",
               dataset.unlabelled.count, column,
               options.positive.empty() && classes.empty() ? "neither 1 nor 0" : "missing", found);
  }
  return std::nullopt;
}

// A model finds its columns by name and holds them as UTF-8 text. A 0/1 table whose names
// are not UTF-8 or repeat (the 0/1 reader takes both) learns as always, but a model of it
// could not be written faithfully, nor could its -test table be scored.
std::optional<std::string> ModelComplaint(const Options& options,
                                          const data::BinarizedTable& table) {
  const bool writes_model = !options.save_path.empty() || options.format->is_model_file;
  if (!writes_model && options.test_path.empty()) return std::nullopt;
  if (!table.dataset.repeated_name.ok()) {
    return std::string(table.dataset.repeated_name.message());
  }
  if (!writes_model) return std::nullopt;
  for (const data::ColumnRecipe& column : table.encoding.columns) {
    if (data::ValidUtf8Length(column.name) == column.name.size()) continue;
    return "column " + data::QuoteExcerpt(column.name) +
           " is not UTF-8 text, which a model file cannot hold; rename it or convert the "
           "table, for example with iconv -f latin1 -t utf-8 FILE";
  }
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

  // A model file or a report that cannot be written is known before the loading and the
  // learning it follows, and before either is written. The report is written only with -test.
  const std::string& report = options.test_path.empty() ? "" : options.report_path;
  for (const std::string* path : {&options.save_path, &report}) {
    if (path->empty()) continue;
    if (absl::Status writable = base::CheckWritable(*path); !writable.ok()) {
      return Stop({1, std::string(writable.message()), /*logged=*/true});
    }
  }
  data::BinarizedTable table;
  std::optional<data::RawTable> test;
  std::optional<data::RawTable> raw;  // kept for a cross-validation that binarises per fold
  tuning::ClassTable classes;
  const int loaded = Guarded("loading the data", [&] {
    // The loading may adapt the options to the table: -recommended's cuts, for a label of
    // several classes.
    absl::StatusOr<data::BinarizedTable> result =
        LoadDataset(&std::get<Options>(read), &raw, &classes);
    if (!result.ok()) {
      Stop({1, std::string(result.status().message()), /*logged=*/true});
      if (const std::string hint = data::HintOf(result.status()); !hint.empty()) base::Log(hint);
      return 1;
    }
    table = std::move(result).value();
    if (table.dataset.comment_lines > 0) {
      base::Logf(base::LogLevel::kWarning, "Skipped {} comment lines (starting with #).\n",
                 table.dataset.comment_lines);
    }
    std::optional<std::string> stop = LabelComplaint(options, table.dataset, classes);
    if (!stop) stop = ModelComplaint(options, table);
    if (stop) return Stop({1, *stop, /*logged=*/true});
    if (options.test_path.empty()) return 0;
    // Read and checked before learning, so that a bad test file costs no learning time.
    absl::StatusOr<data::RawTable> read =
        data::LoadRawTable(options.test_path, data::ScoredTableDialect(options.bins > 0));
    const absl::Status usable =
        read.ok() ? model::CheckScorable(table.encoding, read.value()) : read.status();
    if (!usable.ok()) {
      return Stop({1, "test data: " + std::string(usable.message()), /*logged=*/true});
    }
    test = std::move(read).value();
    return 0;
  });
  if (loaded != 0) return loaded;
  return Guarded("learning the rules",
                 [&] { return Run<E>(options, table, test ? &*test : nullptr, raw, classes); });
}

#define INSTANTIATE(E) template int Main<E>(int argc, char** argv);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace cli
