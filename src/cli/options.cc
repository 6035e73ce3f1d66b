#include "cli/options.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/edition.h"
#include "base/flags.h"
#include "base/log.h"
#include "base/text.h"

namespace cli {

namespace {

constexpr const char* kProgram = base::kF1 ? "vemmet" : "tarvel";

void DefineOptions(base::FlagSet* flags, Options* o) {
  flags->Int("p", &o->Parallelism, base::kF1 ? 8 : 0, "Parallelism.");
  flags->Text("d", &o->DataPath, "", "CSV data file (default: stdin).");
  flags->Text("l", &o->Label, "", "Name of the label column.");
  flags->Text("o", &o->OutputFormat, "h",
              "Output format. h: human readable rule set; i: itemsets.");
  flags->Int("k", &o->MaxNumRules, base::kF1 ? 32 : 16, "Max number of rules.");
  if constexpr (base::kF1) {
    flags->Int("iter", &o->LocalSearchIter, 0, "Local search max iters.");
    flags->Real("fac", &o->FactorG, 0, "Facor added to g in GreedyRatioExtend");
  }
  flags->Duration("t", &o->TimeLimit, std::chrono::seconds(1),
                  "Time limit for searching each rule.");
  flags->Int("c", &o->CacheWarming, 0, "Enable cache warming.");
  flags->Int("b", &o->ExactMaxSize, 0, "Enable exact best subset search.");
  flags->Int("r", &o->RandomOptimization, 0, "Enable random optimization.");
  flags->Int("e", &o->ExactDepth, 0, "Solve the subproblem exactly up to depth e.");
  flags->Real("pos", &o->BetaPos, 1.0, "Gain of positive coverage.");
  flags->Real("neg", &o->BetaNeg, 1.0, "Miscoverage penalty.");
  flags->Real("complex", &o->BetaComplex, 0.1, "Complexity penalty.");
  flags->Real("diverse", &o->BetaDiverse, 0.1, "Diversity penalty.");
}

int LogicalCpus() { return std::max(1u, std::thread::hardware_concurrency()); }

// Values the learner cannot work with, in option order. The F1 edition's -e and its real
// options change nothing it computes, so they are left as they are.
void CheckRanges(const Options& o) {
  std::vector<std::pair<bool, std::string_view>> outOfRange = {
      {o.Parallelism < 0, "-p must not be negative."},
      {o.MaxNumRules < 0, "-k must not be negative."},
      {o.TimeLimit.count() < 0, "-t must not be negative."},
      {o.ExactMaxSize < 0, "-b must not be negative."},
  };
  if constexpr (!base::kF1) {
    outOfRange.insert(outOfRange.end(),
                      {{o.ExactDepth < 0, "-e must not be negative."},
                       {!(o.BetaPos > 0), "-pos must be greater than 0."},
                       {o.BetaNeg < 0, "-neg must not be negative."},
                       {o.BetaComplex < 0, "-complex must not be negative."},
                       {o.BetaDiverse < 0, "-diverse must not be negative."}});
  }
  for (const auto& [bad, message] : outOfRange) {
    if (bad) base::Fatal(message);
  }
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
  Options o;
  base::FlagSet flags(argc > 0 ? argv[0] : kProgram);
  DefineOptions(&flags, &o);
  flags.Parse(argc, argv);
  if (o.Parallelism == 0) o.Parallelism = LogicalCpus();
  if (o.Label.empty()) base::Fatal("-l LABEL must be specified.");
  if (o.OutputFormat != "h" && o.OutputFormat != "i") {
    base::Fatal(fmt::format("Unknown output format: {}\n", base::Quote(o.OutputFormat)));
  }
  CheckRanges(o);
  return o;
}

data::BinaryDataset LoadDataset(const Options& options) {
  data::Result<data::BinaryDataset> loaded =
      data::LoadBinaryDatasetFromCSV(options.DataPath, options.Label, "");
  if (!loaded.ok()) base::Fatal(loaded.error().Text);
  return std::move(loaded).value();
}

}  // namespace cli
