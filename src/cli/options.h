// The command line shared by both programs: the option values, their checks and the loading
// of the dataset. Nothing here ends the process: a command line that asks for no run (a help
// request, a syntax error, a value out of range) comes back as an EarlyExit that says how
// the program ends, and a failed load as an error.
//
// The options are those of tuning::OptionTable, which differs by edition (defaults of -p and
// -k; -iter and -fac exist only in the F1 edition, -walk and its options only in the
// coverage edition), so each program gets its own table from the same code.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "absl/status/statusor.h"
#include "cli/output_format.h"
#include "data/binarize.h"
#include "lattice/edition.h"
#include "tuning/multiclass.h"
#include "tuning/settings.h"

namespace cli {

using tuning::kProgram;

// The value of every option: the learning's settings, and where the data come from and the
// results go.
struct Options : tuning::Settings {
  std::string data_path;                             // -d; empty or "-" reads standard input
  const OutputFormat* format = &OutputFormats()[0];  // -o
  std::string save_path;                             // -save; empty: no model file
  std::string test_path;                             // -test; empty: no test report
  std::string report_path;                           // -report; empty: the report to stderr
  // -recommended gave the cuts, not -cuts: a label of several classes takes quantile cuts,
  // which were the more accurate on the multiclass tables.
  bool cuts_recommended = false;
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
// otherwise). With -cuts auto the table is binarised with quantile cuts first. A label of
// several classes (see tuning::BinarizeForClasses) fills *classes, which stays empty
// otherwise.
// -recommended's cuts from the labels, which cut for two classes, become quantile cuts in
// *options when the label learns every class, as the Python classifiers take them.
absl::StatusOr<data::BinarizedTable> LoadDataset(Options* options,
                                                 std::optional<data::RawTable>* raw,
                                                 tuning::ClassTable* classes);

}  // namespace cli
