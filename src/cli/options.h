// The command line shared by both programs: the option values, their checks and the loading
// of the dataset. Nothing here ends the process: a command line that asks for no run (a help
// request, a syntax error, a value out of range) comes back as an EarlyExit that says how
// the program ends, and a failed load as an error.
//
// The option tables differ by edition (defaults of -p and -k; -iter and -fac exist only in
// the F1 edition), so each program gets its own table from the same code.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "data/binarize.h"
#include "data/result.h"
#include "lattice/edition.h"
#include "tuning/grid_choice.h"

namespace cli {

// The name of the edition's program.
template <lattice::Edition E>
constexpr const char* kProgram = lattice::IsF1<E> ? "vemmet" : "tarvel";

// What -o asks for: "h" human readable rules, "i" the itemsets alone, "json" the model
// document that -save writes.
enum class OutputFormat { kHuman, kItemsets, kJson };

// The value of every option, named after what it sets.
struct Options {
  int parallelism = 0;                         // -p; 0 becomes the number of logical CPUs
  std::string data_path;                       // -d; empty or "-" reads standard input
  std::string label;                           // -l
  OutputFormat format = OutputFormat::kHuman;  // -o
  int max_num_rules = 0;                       // -k
  int local_search_iter = 0;                   // -iter (vemmet only)
  double factor_g = 0;                         // -fac (vemmet only)
  std::chrono::nanoseconds time_limit{0};      // -t
  std::chrono::nanoseconds run_budget{0};      // -budget; 0: none
  int cache_warming = 0;                       // -c
  int exact_max_size = 0;                      // -b
  int random_optimization = 0;                 // -r
  int exact_depth = 0;                         // -e
  double beta_pos = 0;                         // -pos
  double beta_neg = 0;                         // -neg
  double beta_complex = 0;                     // -complex
  double beta_diverse = 0;                     // -diverse
  std::string positive;                        // -positive; empty: labels 1 and 0
  std::string weight_column;                   // -w; empty: every row weighs 1
  int bins = 0;                                // -bins; 0: the table must be 0/1 already
  data::ColumnChoices columns;                 // -na, -numeric, -categorical, -ignore, -cuts
  bool choose_cuts = false;                    // -cuts auto: -cv tries both cut methods
  std::string save_path;                       // -save; empty: no model file
  std::string test_path;                       // -test; empty: no test report
  std::string report_path;                     // -report; empty: the report to stderr
  int verbosity = 2;                           // -v (0 with -quiet): see base::LogLevel
  bool negate = false;                         // -negate: negated features too
  int cv_folds = 0;                            // -cv; 0: no cross-validation
  tuning::Metric metric = tuning::Metric::kAccuracy;  // -metric
  // Every option's name and value as used, in table order, for the model file.
  std::vector<std::pair<std::string, std::string>> values;
};

// How a command line that asks for no run ends the program: text goes to standard error,
// through the log facility (a dated line) when logged, as it is otherwise.
struct EarlyExit {
  int status = 0;  // 0 after -h, 2 for a syntax error, 1 for a value out of range
  std::string text;
  bool logged = false;
};

// Reads args (the arguments after the program name) with this edition's option table and
// checks the values: -p 0 becomes the CPU count; -l must be given; -o must be h, i or json; the
// counts, the time limit and (in the coverage edition) the objective weights must be in
// range. program names the program in the usage listing.
// The options of the edition's program (tarvel: coverage, vemmet: F1); program names it in
// the usage text (empty: the program's own name).
template <lattice::Edition E>
std::variant<Options, EarlyExit> ReadOptions(std::span<const std::string_view> args,
                                             std::string_view program);

// Loads the CSV named by -d with the label column -l, the weight column -w and the label
// rule of -positive, binarising it with -bins when that is given; the encoding says how
// its rows became the dataset.
// When the cuts of a cross-validation come from the labels (-cuts label or auto), every fold
// binarises its own training rows again: *raw then keeps the raw table (it stays empty
// otherwise). With -cuts auto the table is binarised with quantile cuts first.
data::Result<data::BinarizedTable> LoadDataset(const Options& options,
                                               std::optional<data::RawTable>* raw);

// Binarises a raw table as the options say (-l, -w, -positive, -bins, -negate and the column
// options), without logging the notes.
data::Result<data::BinarizedTable> BinarizeWith(const Options& options, const data::RawTable& raw);

}  // namespace cli
