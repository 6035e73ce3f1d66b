// The command line shared by both programs: the option values, their checks and the loading
// of the dataset. Each step that fails ends the process, before anything is written to
// standard output: the option parser with status 2, the checks and the load with status 1,
// their message going through the log facility.
//
// The option tables differ by edition (defaults of -p and -k; -iter and -fac exist only in
// the F1 edition), so each program gets its own table from the same code.
#pragma once

#include <chrono>
#include <string>

#include "data/dataset.h"

namespace cli {

// The value of every option, named after what it sets.
struct Options {
  int Parallelism = 0;                    // -p; 0 becomes the number of logical CPUs
  std::string DataPath;                   // -d; empty or "-" reads standard input
  std::string Label;                      // -l
  std::string OutputFormat;               // -o; "h" or "i"
  int MaxNumRules = 0;                    // -k
  int LocalSearchIter = 0;                // -iter (F1 edition only)
  double FactorG = 0;                     // -fac (F1 edition only)
  std::chrono::nanoseconds TimeLimit{0};  // -t
  int CacheWarming = 0;                   // -c
  int ExactMaxSize = 0;                   // -b
  int RandomOptimization = 0;             // -r
  int ExactDepth = 0;                     // -e
  double BetaPos = 0;                     // -pos
  double BetaNeg = 0;                     // -neg
  double BetaComplex = 0;                 // -complex
  double BetaDiverse = 0;                 // -diverse
};

// Parses the arguments with this edition's option table and checks the values: -p 0 becomes
// the CPU count; -l must be given; -o must be h or i; the counts, the time limit and (in the
// coverage edition) the objective weights must be in range. Ends the process otherwise.
Options ParseOptions(int argc, char** argv);

// Loads the CSV named by -d with the label column -l and no weight column. Ends the process
// with status 1 and the error's text when loading fails.
data::BinaryDataset LoadDataset(const Options& options);

}  // namespace cli
