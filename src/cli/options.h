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
#include <variant>

#include "data/binary_dataset.h"
#include "data/result.h"
#include "lattice/edition.h"

namespace cli {

// What -o asks for: "h" human readable rules, "i" the itemsets alone.
enum class OutputFormat { kHuman, kItemsets };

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
};

// How a command line that asks for no run ends the program: text goes to standard error,
// through the log facility (a dated line) when logged, as it is otherwise.
struct EarlyExit {
  int status = 0;  // 0 after -h, 2 for a syntax error, 1 for a value out of range
  std::string text;
  bool logged = false;
};

// Reads args (the arguments after the program name) with this edition's option table and
// checks the values: -p 0 becomes the CPU count; -l must be given; -o must be h or i; the
// counts, the time limit and (in the coverage edition) the objective weights must be in
// range. program names the program in the usage listing.
// The options of the edition's program (tarvel: coverage, vemmet: F1); program names it in
// the usage text (empty: the program's own name).
template <lattice::Edition E>
std::variant<Options, EarlyExit> ReadOptions(std::span<const std::string_view> args,
                                             std::string_view program);

// Loads the CSV named by -d with the label column -l and no weight column.
data::Result<data::BinaryDataset> LoadDataset(const Options& options);

}  // namespace cli
