// Test fixtures for the learner: small 0/1 tables kept as plain rows, so that coverages and
// objective values can be recomputed from scratch, independently of the bitmaps and sums
// under test; the loaded dataset and the root the learner works on are built from them the
// way the programs build them (CSV text, loader, root conditioned by the objective).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/bitmap.h"
#include "data/binary_dataset.h"
#include "editions.h"
#include "lattice/conditional_dataset.h"
#include "learner/main_loop.h"
#include "learner/settings.h"
#include "model/rule_set.h"
#include "objective/incremental_gain.h"
#include "objective/params.h"
#include "train/fit.h"

namespace learner::learnertest {

using Itemset = std::vector<int>;
using Itemsets = std::vector<Itemset>;

// A labelled 0/1 table. Record ids follow the loader: positives first, then negatives, each
// in row order. Feature ids are column positions.
struct Table {
  int num_features = 0;
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> labels;
  std::vector<double> weights;  // per row; empty: every row weighs 1

  int NumPos() const { return static_cast<int>(std::count(labels.begin(), labels.end(), 1)); }
  int NumNeg() const { return static_cast<int>(labels.size()) - NumPos(); }

  // The record id of every row.
  std::vector<uint32_t> RecordIds() const {
    std::vector<uint32_t> ids(rows.size());
    uint32_t pos = 0, neg = static_cast<uint32_t>(NumPos());
    for (size_t r = 0; r < rows.size(); ++r) ids[r] = labels[r] ? pos++ : neg++;
    return ids;
  }

  double WeightOfRow(size_t r) const { return weights.empty() ? 1.0 : weights[r]; }

  // CSV text with the feature columns f0 .. f{n-1}, the label column y and, when weighted,
  // a weight column w.
  std::string Csv() const {
    std::string text;
    for (int f = 0; f < num_features; ++f) text += "f" + std::to_string(f) + ",";
    text += weights.empty() ? "y\n" : "y,w\n";
    for (size_t r = 0; r < rows.size(); ++r) {
      for (uint8_t v : rows[r]) text += v ? "1," : "0,";
      text += labels[r] ? "1" : "0";
      if (!weights.empty()) text += "," + std::to_string(weights[r]);
      text += "\n";
    }
    return text;
  }
};

// The records (ids) that carry every feature of an itemset, split by class.
struct Coverage {
  std::set<uint32_t> pos, neg;
};

inline Coverage CoverageOf(const Table& t, const Itemset& itemset) {
  Coverage c;
  const std::vector<uint32_t> ids = t.RecordIds();
  for (size_t r = 0; r < t.rows.size(); ++r) {
    const bool all =
        std::all_of(itemset.begin(), itemset.end(), [&](int f) { return t.rows[r][f] != 0; });
    if (all) (t.labels[r] ? c.pos : c.neg).insert(ids[r]);
  }
  return c;
}

inline double WeightOf(const Table& t, const std::set<uint32_t>& records) {
  const std::vector<uint32_t> ids = t.RecordIds();
  std::map<uint32_t, double> by_id;
  for (size_t r = 0; r < ids.size(); ++r) by_id[ids[r]] = t.WeightOfRow(r);
  double sum = 0;
  for (uint32_t id : records) sum += by_id.at(id);
  return sum;
}

// The value of a rule set under a linear objective:
//   beta_pos·w(P) − beta_diverse·(Σ w(rule positives) − w(P)) − beta_neg·W(negatives)
//   − beta_complex·Σ |rule|, with P the union of the rules' positives and W(negatives) the
// weight of the union of their negatives for an objective that counts a negative once,
// Σ w(rule negatives) for one that charges every rule for its own.
template <lattice::Edition E>
inline double CoverageObjective(const Table& t, const objective::ObjectiveParams<E>& p,
                                const Itemsets& rules) {
  std::set<uint32_t> covered, covered_neg;
  double sum_pos = 0, sum_neg = 0, sum_len = 0;
  for (const Itemset& r : rules) {
    const Coverage c = CoverageOf(t, r);
    covered.insert(c.pos.begin(), c.pos.end());
    covered_neg.insert(c.neg.begin(), c.neg.end());
    sum_pos += WeightOf(t, c.pos);
    sum_neg += WeightOf(t, c.neg);
    sum_len += static_cast<double>(r.size());
  }
  const double wp = WeightOf(t, covered);
  const double wn = E::kValuesCoveredNegatives ? WeightOf(t, covered_neg) : sum_neg;
  return p.beta_pos * wp - p.beta_diverse * (sum_pos - wp) - p.beta_neg * wn -
         p.beta_complex * sum_len;
}

// The gain under a linear objective of adding a rule to rules that cover `covered` and
// `covered_neg`:
//   beta_pos·w(new) − beta_neg·w(negatives charged) − beta_diverse·w(again) − beta_complex·|rule|,
// the negatives charged being those not covered yet for an objective that counts a negative
// once, all of the rule's for one that charges every rule.
template <lattice::Edition E>
inline double CoverageGain(const Table& t, const objective::ObjectiveParams<E>& p,
                           const std::set<uint32_t>& covered, const std::set<uint32_t>& covered_neg,
                           const Itemset& rule) {
  const Coverage c = CoverageOf(t, rule);
  std::set<uint32_t> fresh, again, charged;
  for (uint32_t id : c.pos) (covered.count(id) ? again : fresh).insert(id);
  for (uint32_t id : c.neg) {
    if (!E::kValuesCoveredNegatives || !covered_neg.count(id)) charged.insert(id);
  }
  return p.beta_pos * WeightOf(t, fresh) - p.beta_neg * WeightOf(t, charged) -
         p.beta_diverse * WeightOf(t, again) - p.beta_complex * static_cast<double>(rule.size());
}

// The F1 edition's value of a rule set: ln w(P) − ln(data_pos + w(N) + w(P)), with P and N
// the unions of the rules' positives and negatives.
inline double F1Objective(const Table& t, const objective::ObjectiveParams<lattice::F1>& p,
                          const Itemsets& rules) {
  std::set<uint32_t> pos, neg;
  for (const Itemset& r : rules) {
    const Coverage c = CoverageOf(t, r);
    pos.insert(c.pos.begin(), c.pos.end());
    neg.insert(c.neg.begin(), c.neg.end());
  }
  const double tp = WeightOf(t, pos), fp = WeightOf(t, neg);
  return std::log(tp) - std::log(p.data_pos + (fp + tp));
}

// The F1 edition's gain of adding a rule to rules that cover pos and neg: the change of
// ln F1, with the positive part scaled by beta_pos and floored at 0.1.
inline double F1Gain(const Table& t, const objective::ObjectiveParams<lattice::F1>& p,
                     const std::set<uint32_t>& pos, const std::set<uint32_t>& neg,
                     const Itemset& rule) {
  const Coverage c = CoverageOf(t, rule);
  std::set<uint32_t> pos2 = pos, neg2 = neg;
  pos2.insert(c.pos.begin(), c.pos.end());
  neg2.insert(c.neg.begin(), c.neg.end());
  const double wp = WeightOf(t, pos), wn = WeightOf(t, neg);
  const double wp2 = WeightOf(t, pos2), wn2 = WeightOf(t, neg2);
  return p.beta_pos * (std::log(std::max(wp2, 0.1)) - std::log(std::max(wp, 0.1))) -
         (std::log(wn2 + wp2 + p.data_pos) - std::log(wn + wp + p.data_pos));
}

// This edition's gain of adding a rule to `rules`.
template <lattice::Edition E>
inline double GainOf(const Table& t, const objective::ObjectiveParams<E>& p, const Itemsets& rules,
                     const Itemset& rule) {
  std::set<uint32_t> pos, neg;
  for (const Itemset& r : rules) {
    const Coverage c = CoverageOf(t, r);
    pos.insert(c.pos.begin(), c.pos.end());
    neg.insert(c.neg.begin(), c.neg.end());
  }
  if constexpr (std::is_same_v<E, lattice::F1>) {
    return F1Gain(t, p, pos, neg, rule);
  } else {
    return CoverageGain(t, p, pos, neg, rule);
  }
}

// This edition's value of a rule set, recomputed from the rows (F1's is defined for a rule
// set that covers some positive).
template <lattice::Edition E>
inline double ValueOf(const Table& t, const objective::ObjectiveParams<E>& p,
                      const Itemsets& rules) {
  if constexpr (std::is_same_v<E, lattice::F1>) {
    return F1Objective(t, p, rules);
  } else {
    return CoverageObjective(t, p, rules);
  }
}

// Every non-empty itemset of at most max_length of the table's features.
inline Itemsets AllItemsets(int num_features, int max_length) {
  Itemsets all;
  Itemset cur;
  auto visit = [&](auto&& self, int from) -> void {
    if (!cur.empty()) all.push_back(cur);
    if (static_cast<int>(cur.size()) == max_length) return;
    for (int f = from; f < num_features; ++f) {
      cur.push_back(f);
      self(self, f + 1);
      cur.pop_back();
    }
  };
  visit(visit, 0);
  return all;
}

// A random table: every cell is 1 with probability density; labels are random, or, when
// planted is not empty, positive exactly when a row carries every feature of some planted
// itemset (no noise). Weighted tables draw row weights from {0.5, 1, 1.5, 2}.
struct TableSpec {
  int num_features = 12;
  int num_rows = 300;
  double density = 0.5;
  Itemsets planted;
  bool weighted = false;
};

inline Table RandomTable(const TableSpec& shape, unsigned seed) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution cell(shape.density), label(0.5);
  std::uniform_int_distribution<int> halves(1, 4);
  Table t;
  t.num_features = shape.num_features;
  for (int r = 0; r < shape.num_rows; ++r) {
    std::vector<uint8_t> row(shape.num_features);
    for (auto& v : row) v = cell(rng) ? 1 : 0;
    bool y = label(rng);
    if (!shape.planted.empty()) {
      y = std::any_of(shape.planted.begin(), shape.planted.end(), [&](const Itemset& s) {
        return std::all_of(s.begin(), s.end(), [&](int f) { return row[f] != 0; });
      });
    }
    t.rows.push_back(std::move(row));
    t.labels.push_back(y ? 1 : 0);
    if (shape.weighted) t.weights.push_back(0.5 * halves(rng));
  }
  return t;
}

inline data::BinaryDataset Load(const Table& t) {
  auto loaded = data::LoadBinaryDatasetFromText(t.Csv(), "y", t.weights.empty() ? "" : "w");
  EXPECT_TRUE(loaded.ok());
  return std::move(loaded).value();
}

// The root dataset as Fit builds it: the loaded table, conditioned once so that its
// children are ordered by the objective's child score (features without positives drop).
template <lattice::Edition E>
inline lattice::DatasetPtr<E> RootOf(const SubmodularLearner& learner, const Table& t,
                                     const objective::ObjectiveParams<E>& params) {
  data::BinaryDataset bds = Load(t);
  lattice::DatasetCondition<E> cond{
      .child_score = MakeIncrementalGainObjective(learner, params)->ChildScoreFunc()};
  return train::RawRoot<E>(bds)->Conditioned(&cond);
}

inline Itemsets ItemsetsOf(const model::RuleSet& set) {
  Itemsets out;
  for (const model::RulePtr& r : set.rules()) out.push_back(r->itemset);
  return out;
}

inline Itemset Sorted(Itemset s) {
  std::sort(s.begin(), s.end());
  return s;
}

inline Itemsets SortedItemsets(Itemsets all) {
  for (Itemset& s : all) std::sort(s.begin(), s.end());
  std::sort(all.begin(), all.end());
  return all;
}

inline std::set<uint32_t> IdsOf(const base::Bitmap& bits) {
  const std::vector<uint32_t> v = bits.ToVector();
  return {v.begin(), v.end()};
}

inline base::BitmapPtr BitsOf(const std::set<uint32_t>& ids) {
  const std::vector<uint32_t> v(ids.begin(), ids.end());
  return base::Share(base::Bitmap::FromSorted(v));
}

// The rule of an itemset, with its coverage recomputed from the rows.
inline model::RulePtr RuleOf(const Table& t, const Itemset& itemset,
                             std::span<const float> weights) {
  const Coverage c = CoverageOf(t, itemset);
  return model::MakeRule(itemset, BitsOf(c.pos), BitsOf(c.neg), weights);
}

// A copy of a rule set, sharing its rules.
inline model::RuleSet CopyOf(const model::RuleSet& set) {
  model::RuleSet copy = model::MakeRuleSet(set.weight_of_bits());
  for (const model::RulePtr& r : set.rules()) copy.Add(r);
  return copy;
}

// Runs f with standard error captured and returns what it wrote.
template <typename F>
std::string Captured(const F& f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

// A logged line without its "YYYY/MM/DD HH:MM:SS " time stamp.
inline std::string WithoutStamp(const std::string& line) {
  constexpr size_t kStampLength = 20;
  return line.size() < kStampLength ? line : line.substr(kStampLength);
}

// The lines of a log that contain `what`.
inline std::vector<std::string> LinesWith(const std::string& log, const std::string& what) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    if (line.find(what) != std::string::npos) out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

// One progress line of a learner stage, as printed.
struct StageLine {
  int iter = 0;
  bool has_itemset = false;  // "No candidate found." lines have none
  Itemset itemset;           // itemset=, or new= of a local-search line
  double score = 0;
  bool found = false;  // a rule was added or put in place (the line prints pos=)
  std::string text;
};

// The text after key up to the next tab (or the line end).
inline std::string Field(const std::string& line, const std::string& key) {
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  const size_t end = line.find('\t', from);
  return line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

inline Itemset ParseIds(std::string text) {
  if (!text.empty() && text.front() == '[') text = text.substr(1, text.size() - 2);
  Itemset ids;
  std::istringstream in(text);
  for (int id; in >> id;) ids.push_back(id);
  return ids;
}

// The lines of one stage ("DistortedGreedy", "Greedy", "LocalSearch") in log order.
inline std::vector<StageLine> StageLines(const std::string& log, const std::string& stage) {
  std::vector<StageLine> out;
  for (const std::string& line : LinesWith(log, "---> [" + stage + "] ")) {
    StageLine s;
    s.text = line;
    s.iter = std::stoi(Field(line, "iter="));
    std::string ids = Field(line, "\titemset=");
    if (ids.empty()) ids = Field(line, "\tnew=");
    s.has_itemset = !ids.empty();
    s.itemset = ParseIds(ids);
    const std::string score = Field(line, "\tscore=");
    if (!score.empty()) s.score = std::stod(score);
    s.found = line.find("\tpos=") != std::string::npos;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace learner::learnertest
