#include "cli/run.h"

#include <chrono>

#include "base/edition.h"
#include "base/log.h"
#include "base/text.h"
#include "cli/output.h"
#include "lattice/itemset.h"
#include "train/fit.h"

namespace cli {

ruleset::SubmodularLearner LearnerFromOptions(const Options& o) {
  // MaxNumRules and factor_g come from the constructor; the rest follows each program's table.
  ruleset::SubmodularLearner l = ruleset::NewSubmodularLearner(o.MaxNumRules, o.FactorG);
  if constexpr (base::kF1) {
    l.MaxRuleLength = 8;
    l.LocalSearchOff = o.LocalSearchIter == 0;
    l.LocalSearchMaxIter = o.LocalSearchIter;
    l.OnlyHeuristic = true;
    l.CacheWarming = false;
  } else {
    l.MaxRuleLength = o.ExactDepth;
    l.LocalSearchOff = false;
    l.LocalSearchMaxIter = 16;
    l.OnlyHeuristic = o.ExactDepth == 0;
    l.CacheWarming = o.CacheWarming != 0;
  }
  l.WalkerType = 0;
  l.TimeLimit = o.TimeLimit;
  l.Parallelism = o.Parallelism;
  l.PreHeuristic = false;
  l.ExactInHeuristic = o.ExactMaxSize != 0;
  l.ExactMaxSize = o.ExactMaxSize;
  l.AllowRandom = o.RandomOptimization != 0;
  l.PreBeam = false;
  l.PostBeam = false;
  l.BeamWidth = 64;
  l.PrunedSearch = false;
  l.PruningDegree = 0;
  l.Verbose = false;
  return l;
}

ruleset::ObjParams ParamsFromOptions(const Options& o) {
  return {.BetaPos = o.BetaPos,
          .BetaNeg = o.BetaNeg,
          .BetaComplex = o.BetaComplex,
          .BetaDiverse = o.BetaDiverse};
}

namespace {

std::string JoinNames(const std::vector<int>& itemset, const std::vector<std::string>& names) {
  std::string out;
  for (size_t k = 0; k < itemset.size(); ++k) {
    if (k > 0) out += " AND ";
    out += names[itemset[k]];
  }
  return out;
}

}  // namespace

std::string FormatRuleSet(const ruleset::RuleSet& rules, const std::vector<std::string>& names,
                          double objval, OutputFormat format) {
  std::string out;
  for (size_t i = 0; i < rules.Rules.size(); ++i) {
    const ruleset::Rule& r = *rules.Rules[i];
    if (format == OutputFormat::kItemsets) {
      out += lattice::ItemsetText(r.Itemset) + "\n";
    } else {
      out += fmt::format("Rule {}: {} [#pos={} #neg={}] <=> {}\n", i, base::BracketedIds(r.Itemset),
                         base::FourDecimal(r.PosWeight), base::FourDecimal(r.NegWeight),
                         JoinNames(r.Itemset, names));
    }
  }
  out += (format == OutputFormat::kItemsets ? "" : "Obj: ") + base::ShortestNumber(objval) + "\n";
  return out;
}

int Run(const Options& options, data::BinaryDataset& dataset) {
  std::vector<std::string> names;
  names.reserve(dataset.Features.size());
  for (const data::BinaryFeature& f : dataset.Features) names.push_back(f.Name);

  ruleset::SubmodularLearner learner = LearnerFromOptions(options);
  const ruleset::ObjParams params = ParamsFromOptions(options);
  const auto start = std::chrono::steady_clock::now();
  // The F1 edition derives its own parameters; the option-built ones only value the result.
  absl::StatusOr<ruleset::RuleSet> fitted =
      ruleset::Fit(learner, dataset, base::kF1 ? nullptr : &params);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (!fitted.ok()) {
    base::Log(std::string(fitted.status().message()));
    // Parameters the learner refuses are the user's; anything else is the program's fault.
    return fitted.status().code() == absl::StatusCode::kInvalidArgument ? 2 : 1;
  }
  const ruleset::RuleSet& rules = *fitted;

  const std::string text = FormatRuleSet(rules, names, params.EvalRuleSet(rules), options.Format);
  if (absl::Status written = WriteWhole(text); !written.ok()) {
    base::Log(std::string(written.message()));
    return 1;
  }
  base::Logf("===> Done. Elapsed: {}.\n", base::DurationText(elapsed));
  return 0;
}

}  // namespace cli
