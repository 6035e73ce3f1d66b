#include "shards.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "cluster/shard.h"
#include "cluster/pattern_table.h"
#include "cluster/shard_requests.h"
#include "columns.h"
#include "learner/main_loop.h"
#include "settings_dict.h"
#include "stage.h"
#include "tuning/settings.h"

namespace py = pybind11;

namespace pyrules {

namespace {

using cluster::Itemset;

data::Encoding EncodingOfText(const std::string& text) {
  absl::StatusOr<data::Encoding> encoding = model::ParseEncoding(text);
  if (!encoding.ok()) throw py::value_error(std::string(encoding.status().message()));
  return std::move(encoding).value();
}

cluster::Shard EncodedShard(const std::string& encoding_text, std::vector<std::string> names,
                            const py::list& columns) {
  const data::Encoding encoding = EncodingOfText(encoding_text);
  const ColumnTable table =
      InStage(kReadingColumns, [&] { return ColumnTable(std::move(names), columns); });
  absl::StatusOr<cluster::Shard> shard = [&] {
    py::gil_scoped_release release;
    return InStage(kBinarising, [&] { return cluster::MakeShard(table.table(), encoding); });
  }();
  if (!shard.ok()) throw py::value_error(std::string(shard.status().message()));
  return std::move(shard).value();
}

// The learning's settings and the parameters its steps search with: the options' weights,
// or those the objective suggests from the whole table's class weights.
template <lattice::Edition E>
struct StepSetup {
  tuning::Settings settings;
  learner::SubmodularLearner learner;
  objective::ObjectiveParams<E> params;
};

template <lattice::Edition E>
StepSetup<E> SetupOf(const py::dict& given, uint64_t seed, std::pair<double, double> classes) {
  tuning::Settings settings = SettingsOf<E>(given);
  settings.seed = seed;
  learner::SubmodularLearner learner = tuning::LearnerFrom<E>(settings);
  objective::ObjectiveParams<E> params =
      E::kWeightsFromOptions ? tuning::ParamsFrom<E>(settings)
                             : learner::SuggestParams<E>(learner, classes.first, classes.second);
  return {std::move(settings), std::move(learner), params};
}

// The parameters of one step: distorted by the scale of a distorted greedy round (none: the
// plain parameters, not a scale of 1, which rounds differently).
template <lattice::Edition E>
objective::ObjectiveParams<E> StepParams(const objective::ObjectiveParams<E>& params,
                                         std::optional<double> scale) {
  return scale ? learner::Distorted(params, *scale) : params;
}

template <lattice::Edition E>
py::tuple Propose(const cluster::Shard& shard, const py::dict& given, uint64_t seed,
                  std::pair<double, double> classes, std::vector<Itemset> rules,
                  std::optional<double> scale, int shards, int keep,
                  std::optional<double> threshold, std::vector<Itemset> warms) {
  // A gain that adds up over shards is searched with the whole table's parameters, each
  // shard paying its share of the length term, so that the shards' gains sum to the whole
  // table's. One that does not (F1's ratio) only proposes: each shard then values its own
  // rows as a table of their own would.
  const bool sums = !E::kBoundsGainByParts;
  // Without positive rows a shard of its own has no parameters (and nothing to propose).
  if (!sums && !(shard.pos_weight > 0)) {
    return py::make_tuple(std::vector<Itemset>{}, std::vector<double>{}, 0.0, false);
  }
  StepSetup<E> setup =
      SetupOf<E>(given, seed, sums ? classes : std::pair(shard.pos_weight, shard.neg_weight));
  cluster::ProposeRequest<E> request{.rules = std::move(rules),
                                     .params = StepParams(setup.params, scale),
                                     .keep = keep,
                                     .threshold = threshold,
                                     .warms = std::move(warms)};
  if (sums) request.params.beta_complex /= shards;
  cluster::Proposal out;
  {
    py::gil_scoped_release release;
    base::LogScope quiet(0);
    out = InStage(kLearning, [&] { return cluster::Propose<E>(shard, setup.learner, request); });
  }
  return py::make_tuple(out.itemsets, out.gains, out.bound, out.proven);
}

// The gains of rules from their summed counts: of a rule added to the rule set that covers
// the weights `covered` (positive, negative), or, given the weights the other rules cover
// together (others), of a rule over the others.
template <lattice::Edition E>
std::vector<double> Gains(const py::dict& given, std::pair<double, double> classes,
                          std::optional<double> scale, const py::array_t<double>& counts,
                          const std::vector<int>& lengths, std::pair<double, double> covered,
                          std::optional<std::vector<std::pair<double, double>>> others) {
  const StepSetup<E> setup = SetupOf<E>(given, 0, classes);
  const objective::ObjectiveParams<E> params = StepParams(setup.params, scale);
  auto c = counts.unchecked<2>();
  if (c.shape(0) != static_cast<py::ssize_t>(lengths.size()) || c.shape(1) != 4) {
    throw py::value_error("counts must hold 4 columns and a row per length");
  }
  if (others && others->size() != lengths.size()) {
    throw py::value_error("others must hold a pair per length");
  }
  std::vector<double> gains;
  for (size_t i = 0; i < lengths.size(); ++i) {
    const cluster::Counts counted{.pos = c(i, 0), .neg = c(i, 1), .pox = c(i, 2), .nex = c(i, 3)};
    gains.push_back(others ? cluster::GainAmongOthers<E>(params, counted, (*others)[i].first,
                                                         (*others)[i].second, lengths[i])
                           : cluster::GlobalGain<E>(params, counted, lengths[i], covered.first,
                                                    covered.second));
  }
  return gains;
}

// What the driver's loops read of the learner's settings: the rules to find, and whether and
// how long the local search runs (the edition decides, as tuning::LearnerFrom says).
template <lattice::Edition E>
py::dict Plan(const py::dict& given) {
  const tuning::Settings settings = SettingsOf<E>(given);
  const learner::SubmodularLearner learner = tuning::LearnerFrom<E>(settings);
  const learner::LearnerSettings& l = learner.settings;
  py::dict plan;
  plan["max_rules"] = l.max_num_rules;
  plan["local_search_off"] = l.local_search_off;
  plan["local_search_rounds"] =
      l.local_search_max_iter > 0 ? l.local_search_max_iter : 2 * l.max_num_rules;
  plan["exact"] = !l.only_heuristic;
  plan["refine_passes"] = l.local_search_max_iter;  // of the post refinement, as RefineRuleSet
  plan["budget"] = std::chrono::duration<double>(settings.run_budget).count();  // 0: none
  // A gain linear in the weights (with its length term) sums over partitions; F1's, a
  // ratio, does not.
  plan["gain_sums"] = !E::kBoundsGainByParts;
  return plan;
}

py::array_t<double> Count(const cluster::Shard& shard, const std::vector<Itemset>& rules,
                          const std::vector<Itemset>& itemsets) {
  std::vector<cluster::Counts> counts;
  {
    py::gil_scoped_release release;
    counts = cluster::Count(shard, rules, itemsets);
  }
  py::array_t<double> out({static_cast<py::ssize_t>(counts.size()), py::ssize_t{4}});
  auto o = out.mutable_unchecked<2>();
  for (size_t i = 0; i < counts.size(); ++i) {
    o(i, 0) = counts[i].pos;
    o(i, 1) = counts[i].neg;
    o(i, 2) = counts[i].pox;
    o(i, 3) = counts[i].nex;
  }
  return out;
}

using PatternTuple = std::tuple<std::vector<int>, double, double>;

std::vector<PatternTuple> Patterns(const cluster::Shard& shard, const std::vector<Itemset>& pool) {
  std::vector<cluster::Pattern> patterns;
  {
    py::gil_scoped_release release;
    patterns = cluster::Patterns(shard, pool);
  }
  std::vector<PatternTuple> out;
  out.reserve(patterns.size());
  for (cluster::Pattern& p : patterns) out.emplace_back(std::move(p.members), p.pos, p.neg);
  return out;
}

// The post refinement's reselection over the shards' patterns (each shard's list, in shard
// order), under the parameters of the whole table: (rules or None, procedure, value, value of
// the rules given).
template <lattice::Edition E>
py::tuple Reselect(const py::dict& given, uint64_t seed, std::pair<double, double> classes,
                   const std::vector<Itemset>& pool,
                   const std::vector<std::vector<PatternTuple>>& per_shard,
                   const std::vector<Itemset>& rules) {
  std::vector<std::vector<cluster::Pattern>> patterns;
  for (const std::vector<PatternTuple>& shard : per_shard) {
    std::vector<cluster::Pattern>& listed = patterns.emplace_back();
    for (const auto& [members, pos, neg] : shard) listed.push_back({members, pos, neg});
  }
  StepSetup<E> setup = SetupOf<E>(given, seed, classes);
  absl::StatusOr<cluster::PoolChoice> choice;
  {
    py::gil_scoped_release release;
    base::LogScope quiet(0);
    choice = InStage(kLearning, [&] {
      return cluster::ReselectFromPool<E>(setup.learner, setup.params, pool,
                                          cluster::MergedPatterns(patterns), rules);
    });
  }
  if (!choice.ok()) throw py::value_error(std::string(choice.status().message()));
  py::object found = choice->rules ? py::cast(*choice->rules) : py::none();
  return py::make_tuple(found, choice->src, choice->value, choice->current);
}

// A description as plain values, which add up elementwise over shards.
py::dict Describe(const cluster::Shard& shard, const std::vector<Itemset>& rules) {
  cluster::Description d;
  {
    py::gil_scoped_release release;
    d = cluster::Describe(shard, rules);
  }
  py::list listed;
  for (const model::SavedRule& r : d.rules) {
    listed.append(py::make_tuple(r.pos_weight, r.neg_weight, r.near_pos, r.near_neg));
  }
  py::dict out;
  out["rules"] = listed;
  out["training"] = std::vector<double>{d.training.true_pos, d.training.false_pos,
                                        d.training.false_neg, d.training.true_neg};
  return out;
}

// The model file's text of the rules from the shards' summed descriptions.
template <lattice::Edition E>
std::string ModelText(const py::dict& given, std::pair<double, double> classes,
                      const std::string& encoding_text, const std::vector<Itemset>& rules,
                      const py::list& described, const std::vector<double>& training) {
  const StepSetup<E> setup = SetupOf<E>(given, 0, classes);
  cluster::Description summed;
  for (size_t i = 0; i < rules.size(); ++i) {
    const auto r =
        described[i].cast<std::tuple<double, double, std::vector<double>, std::vector<double>>>();
    summed.rules.push_back({.items = rules[i],
                            .pos_weight = std::get<0>(r),
                            .neg_weight = std::get<1>(r),
                            .near_pos = std::get<2>(r),
                            .near_neg = std::get<3>(r)});
  }
  if (training.size() != 4) throw py::value_error("training must hold 4 weights");
  summed.training = {training[0], training[1], training[2], training[3]};
  const model::SavedModel saved = cluster::ModelOf<E>(
      tuning::kProgram<E>, OptionValues<E>(setup.settings, GivenOptions<E>(given)),
      EncodingOfText(encoding_text), summed, tuning::ParamsFrom<E>(setup.settings), setup.params);
  absl::StatusOr<std::string> text = model::ModelJson(saved);
  if (!text.ok()) throw std::runtime_error(std::string(text.status().message()));
  return std::move(text).value();
}

}  // namespace

void BindShards(py::module_& m) {
  py::class_<cluster::Shard>(m, "Shard")
      .def_static("encode", &EncodedShard, py::arg("encoding"), py::arg("names"),
                  py::arg("columns"),
                  "The labelled rows of the columns under the encoding (a model file's "
                  "\"encoding\" object as JSON text).")
      .def_static(
          "empty",
          [](const std::string& encoding) { return cluster::EmptyShard(EncodingOfText(encoding)); },
          py::arg("encoding"), "The shard of a partition without rows.")
      .def_property_readonly("records", &cluster::Shard::num_records)
      .def_property_readonly("pos_weight", [](const cluster::Shard& s) { return s.pos_weight; })
      .def_property_readonly("neg_weight", [](const cluster::Shard& s) { return s.neg_weight; })
      .def_property_readonly("memory_bytes", &cluster::Shard::MemoryBytes)
      .def(py::pickle([](const cluster::Shard& s) { return py::bytes(cluster::ShardBytes(s)); },
                      [](const py::bytes& bytes) {
                        absl::StatusOr<cluster::Shard> shard =
                            cluster::ShardFromBytes(std::string(bytes));
                        if (!shard.ok())
                          throw py::value_error(std::string(shard.status().message()));
                        return std::move(shard).value();
                      }));
  m.def("shard_count", &Count, py::arg("shard"), py::arg("rules"), py::arg("itemsets"),
        "The weights each itemset covers among the records the rules leave and cover: rows "
        "of (pos, neg, pox, nex).");
  m.def("shard_describe", &Describe, py::arg("shard"), py::arg("rules"));
  m.def("shard_patterns", &Patterns, py::arg("shard"), py::arg("pool"),
        "The distinct sets of pool indices that cover a record, with the weights of their "
        "records by class: (members, pos, neg), ordered by members.");
#define BIND_SHARD_STEPS(E)                                                                     \
  m.def((std::string("shard_propose_") + E::kName).c_str(), &Propose<E>, py::arg("shard"),      \
        py::arg("settings"), py::arg("seed"), py::arg("classes"), py::arg("rules"),             \
        py::arg("scale"), py::arg("shards"), py::arg("keep"), py::arg("threshold"),             \
        py::arg("warms"));                                                                      \
  m.def((std::string("cluster_gains_") + E::kName).c_str(), &Gains<E>, py::arg("settings"),     \
        py::arg("classes"), py::arg("scale"), py::arg("counts"), py::arg("lengths"), py::arg("covered"),            \
        py::arg("others") = py::none());                                                        \
  m.def((std::string("cluster_plan_") + E::kName).c_str(), &Plan<E>, py::arg("settings"));      \
  m.def((std::string("cluster_reselect_") + E::kName).c_str(), &Reselect<E>,                   \
        py::arg("settings"), py::arg("seed"), py::arg("classes"), py::arg("pool"),              \
        py::arg("patterns"), py::arg("rules"));                                                 \
  m.def((std::string("cluster_model_") + E::kName).c_str(), &ModelText<E>, py::arg("settings"), \
        py::arg("classes"), py::arg("encoding"), py::arg("rules"), py::arg("described"),        \
        py::arg("training"));
  LATTICE_FOR_EACH_EDITION(BIND_SHARD_STEPS)
#undef BIND_SHARD_STEPS
}

}  // namespace pyrules
