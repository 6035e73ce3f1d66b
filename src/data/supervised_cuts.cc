#include "data/supervised_cuts.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <optional>
#include <queue>

#include "data/column_summary.h"

namespace data {

namespace {

// The weight of each class over one distinct value, or summed over a run of them.
using ClassWeights = std::vector<double>;

double Total(std::span<const double> w) {
  double total = 0;
  for (double part : w) total += part;
  return total;
}

int Classes(const ClassWeights& w) {
  return static_cast<int>(std::ranges::count_if(w, [](double part) { return part > 0; }));
}

// *out = a - b, class by class.
void Difference(const ClassWeights& a, const ClassWeights& b, ClassWeights* out) {
  out->resize(a.size());
  for (size_t k = 0; k < a.size(); ++k) (*out)[k] = a[k] - b[k];
}

// Class entropy in bits.
double Entropy(const ClassWeights& w) {
  const double total = Total(w);
  double h = 0;
  for (double part : w) {
    if (part > 0) h -= part / total * std::log2(part / total);
  }
  return h;
}

// The sorted distinct values with their class weights, and prefix sums over them.
struct Groups {
  std::vector<double> values;
  int num_classes = 0;
  std::vector<double> prefix;  // num_classes per group boundary: the weights of groups [0, i)

  // *out = the weights of groups [begin, end).
  void Between(size_t begin, size_t end, ClassWeights* out) const {
    out->resize(num_classes);
    for (int k = 0; k < num_classes; ++k) {
      (*out)[k] = prefix[end * num_classes + k] - prefix[begin * num_classes + k];
    }
  }
  ClassWeights Between(size_t begin, size_t end) const {
    ClassWeights w;
    Between(begin, end, &w);
    return w;
  }
};

// The groups of the values of some weight, with their prefix sums: weights holds
// num_classes weights per value.
Groups GroupsOf(std::span<const double> values, std::span<const double> weights, int num_classes) {
  Groups g;
  g.num_classes = num_classes;
  g.prefix.assign(num_classes, 0);
  for (size_t i = 0; i < values.size(); ++i) {
    const std::span<const double> of_value = weights.subspan(i * num_classes, num_classes);
    if (Total(of_value) <= 0) continue;
    g.values.push_back(values[i]);
    const size_t before = g.prefix.size() - num_classes;
    for (int k = 0; k < num_classes; ++k) g.prefix.push_back(g.prefix[before + k] + of_value[k]);
  }
  return g;
}

// A split of the groups [begin, end): cut after group `at - 1`, lowering the entropy by
// `gain`, worth `information` (the segment's weight times the gain).
struct Split {
  size_t begin = 0;
  size_t at = 0;
  size_t end = 0;
  double information = 0;
  double gain = 0;
  int classes = 0;  // present in the segment

  bool operator<(const Split& o) const {
    // Larger information first; among equals, the leftmost segment, for a fixed order.
    if (information != o.information) return information < o.information;
    return at > o.at;
  }
};

// Whether the gain of cutting `whole` into `left` and `right` pays for the cut.
bool PaysForItself(const ClassWeights& whole, const ClassWeights& left, const ClassWeights& right,
                   double gain) {
  const double w = Total(whole);
  const int k = Classes(whole);
  const double delta =
      std::log2(std::pow(3.0, k) - 2) -
      (k * Entropy(whole) - Classes(left) * Entropy(left) - Classes(right) * Entropy(right));
  return gain > (std::log2(w - 1) + delta) / w;
}

// The split of the groups [begin, end) that most lowers the entropy, among those that leave
// at least min_side on both sides; none when no split lowers it.
std::optional<Split> BestGain(const Groups& g, size_t begin, size_t end, double min_side) {
  const ClassWeights whole = g.Between(begin, end);
  const double whole_total = Total(whole);
  const int classes = Classes(whole);
  if (end - begin < 2 || whole_total <= 2 || classes < 2) return std::nullopt;
  const double whole_entropy = Entropy(whole);
  std::optional<Split> best;
  double best_gain = 0;
  ClassWeights left;
  ClassWeights right;
  for (size_t at = begin + 1; at < end; ++at) {
    g.Between(begin, at, &left);
    Difference(whole, left, &right);
    const double left_total = Total(left);
    const double right_total = Total(right);
    if (left_total < min_side || right_total < min_side) continue;
    const double gain =
        whole_entropy - (left_total * Entropy(left) + right_total * Entropy(right)) / whole_total;
    if (gain > best_gain) {
      best_gain = gain;
      best = Split{begin, at, end, gain * whole_total, gain, classes};
    }
  }
  return best;
}

// The 95 % quantile of the chi-square distribution with `freedom` degrees: exact up to 10,
// beyond by the Wilson-Hilferty cube (within 0.1 % there).
double ChiSquare95(int freedom) {
  constexpr double kExact[] = {3.841458820694124,  5.991464547107979,  7.814727903251179,
                               9.487729036781154,  11.070497693516351, 12.591587243743977,
                               14.067140449340169, 15.50731305586545,  16.918977604620448,
                               18.307038053275146};
  if (freedom <= static_cast<int>(std::size(kExact))) return kExact[freedom - 1];
  constexpr double kNormal95 = 1.6448536269514722;
  const double v = 2.0 / (9.0 * freedom);
  return freedom * std::pow(1 - v + kNormal95 * std::sqrt(v), 3);
}

// Whether a G-test of the split's 2 x k table (its parts by class, k the classes present)
// rejects independence at 5 %: G = 2 ln 2 times the information in bits, against the
// chi-square quantile of k - 1 degrees of freedom.
bool IsSignificant(const Split& s) {
  return 2 * std::numbers::ln2 * s.information > ChiSquare95(s.classes - 1);
}

// Whether the split s of the groups pays for describing it.
bool Pays(const Groups& g, const Split& s) {
  const ClassWeights whole = g.Between(s.begin, s.end);
  const ClassWeights left = g.Between(s.begin, s.at);
  ClassWeights right;
  Difference(whole, left, &right);
  return PaysForItself(whole, left, right, s.gain);
}

}  // namespace

std::vector<CutGap> SupervisedCutGaps(std::span<const LabelledValue> values, int max_cuts,
                                      CutStop stop) {
  std::vector<double> numbers;
  std::vector<WeightTally> weights;
  for (const LabelledValue& v : values) {
    weights.push_back(
        {static_cast<int64_t>(numbers.size()), v.label, static_cast<float>(v.weight), 1});
    numbers.push_back(v.value);
  }
  const NumberTally tally = TallyNumbers(numbers, std::vector<int64_t>(numbers.size(), 1), weights);
  return SupervisedCutGaps(tally.values, tally.weights, tally.num_classes, max_cuts, stop);
}

std::vector<CutGap> SupervisedCutGaps(std::span<const double> values,
                                      std::span<const double> weights, int num_classes,
                                      int max_cuts, CutStop stop) {
  const Groups groups = GroupsOf(values, weights, num_classes);
  std::vector<CutGap> gaps;
  // The splits that pay for themselves, and (kSignificance) the best significant one of
  // each segment that has none.
  std::priority_queue<Split> paying;
  std::priority_queue<Split> others;
  const bool significant_too = stop == CutStop::kSignificance;
  const double min_side =
      significant_too ? Total(groups.Between(0, groups.values.size())) / (2.0 * (max_cuts + 1)) : 0;
  const auto consider = [&](size_t begin, size_t end) {
    const std::optional<Split> split = BestGain(groups, begin, end, 0);
    if (split && Pays(groups, *split)) {
      paying.push(*split);
    } else if (significant_too) {
      const std::optional<Split> other = BestGain(groups, begin, end, min_side);
      if (other && IsSignificant(*other)) others.push(*other);
    }
  };
  consider(0, groups.values.size());
  while (static_cast<int>(gaps.size()) < max_cuts && !(paying.empty() && others.empty())) {
    std::priority_queue<Split>& from = paying.empty() ? others : paying;
    const Split s = from.top();
    from.pop();
    gaps.push_back({groups.values[s.at - 1], groups.values[s.at]});
    consider(s.begin, s.at);
    consider(s.at, s.end);
  }
  std::sort(gaps.begin(), gaps.end(),
            [](const CutGap& a, const CutGap& b) { return a.below < b.below; });
  return gaps;
}

}  // namespace data
