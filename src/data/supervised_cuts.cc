#include "data/supervised_cuts.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <queue>

#include "data/column_summary.h"

namespace data {

namespace {

// The weight of each class over one distinct value, or summed over a run of them.
struct ClassWeights {
  double pos = 0;
  double neg = 0;

  double Total() const { return pos + neg; }
  int Classes() const { return (pos > 0) + (neg > 0); }
  ClassWeights operator-(const ClassWeights& o) const { return {pos - o.pos, neg - o.neg}; }
  ClassWeights operator+(const ClassWeights& o) const { return {pos + o.pos, neg + o.neg}; }
};

// Class entropy in bits.
double Entropy(const ClassWeights& w) {
  const double total = w.Total();
  double h = 0;
  for (double part : {w.pos, w.neg}) {
    if (part > 0) h -= part / total * std::log2(part / total);
  }
  return h;
}

// The sorted distinct values with their class weights, and prefix sums over them.
struct Groups {
  std::vector<double> values;
  std::vector<ClassWeights> prefix;  // prefix[i]: the weights of groups [0, i)

  ClassWeights Between(size_t begin, size_t end) const { return prefix[end] - prefix[begin]; }
};

// The groups of the values of some weight, with their prefix sums.
Groups GroupsOf(std::span<const double> values, std::span<const double> pos,
                std::span<const double> neg) {
  Groups g;
  g.prefix.push_back({});
  for (size_t i = 0; i < values.size(); ++i) {
    if (pos[i] + neg[i] <= 0) continue;
    g.values.push_back(values[i]);
    g.prefix.push_back(g.prefix.back() + ClassWeights{pos[i], neg[i]});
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

  bool operator<(const Split& o) const {
    // Larger information first; among equals, the leftmost segment, for a fixed order.
    if (information != o.information) return information < o.information;
    return at > o.at;
  }
};

// Whether the gain of cutting `whole` into `left` and `right` pays for the cut.
bool PaysForItself(const ClassWeights& whole, const ClassWeights& left, const ClassWeights& right,
                   double gain) {
  const double w = whole.Total();
  const int k = whole.Classes();
  const double delta =
      std::log2(std::pow(3.0, k) - 2) -
      (k * Entropy(whole) - left.Classes() * Entropy(left) - right.Classes() * Entropy(right));
  return gain > (std::log2(w - 1) + delta) / w;
}

// The split of the groups [begin, end) that most lowers the entropy, among those that leave
// at least min_side on both sides; none when no split lowers it.
std::optional<Split> BestGain(const Groups& g, size_t begin, size_t end, double min_side) {
  const ClassWeights whole = g.Between(begin, end);
  if (end - begin < 2 || whole.Total() <= 2 || whole.Classes() < 2) return std::nullopt;
  const double whole_entropy = Entropy(whole);
  std::optional<Split> best;
  double best_gain = 0;
  for (size_t at = begin + 1; at < end; ++at) {
    const ClassWeights left = g.Between(begin, at);
    const ClassWeights right = whole - left;
    if (left.Total() < min_side || right.Total() < min_side) continue;
    const double gain =
        whole_entropy -
        (left.Total() * Entropy(left) + right.Total() * Entropy(right)) / whole.Total();
    if (gain > best_gain) {
      best_gain = gain;
      best = Split{begin, at, end, gain * whole.Total(), gain};
    }
  }
  return best;
}

// Whether a G-test of the split's 2 x 2 table (its parts by class) rejects independence at
// 5 %: G = 2 ln 2 times the information in bits, against the chi-square quantile of 1
// degree of freedom.
bool IsSignificant(const Split& s) {
  constexpr double kChiSquare95 = 3.841458820694124;
  return 2 * std::numbers::ln2 * s.information > kChiSquare95;
}

// Whether the split s of the groups pays for describing it.
bool Pays(const Groups& g, const Split& s) {
  const ClassWeights whole = g.Between(s.begin, s.end);
  const ClassWeights left = g.Between(s.begin, s.at);
  return PaysForItself(whole, left, whole - left, s.gain);
}

}  // namespace

std::vector<CutGap> SupervisedCutGaps(std::span<const LabelledValue> values, int max_cuts,
                                      CutStop stop) {
  std::vector<double> numbers;
  std::vector<WeightTally> weights;
  for (const LabelledValue& v : values) {
    weights.push_back({static_cast<int64_t>(numbers.size()), v.positive,
                       static_cast<float>(v.weight), 1});
    numbers.push_back(v.value);
  }
  const NumberTally tally =
      TallyNumbers(numbers, std::vector<int64_t>(numbers.size(), 1), weights);
  return SupervisedCutGaps(tally.values, tally.pos, tally.neg, max_cuts, stop);
}

std::vector<CutGap> SupervisedCutGaps(std::span<const double> values, std::span<const double> pos,
                                      std::span<const double> neg, int max_cuts, CutStop stop) {
  const Groups groups = GroupsOf(values, pos, neg);
  std::vector<CutGap> gaps;
  // The splits that pay for themselves, and (kSignificance) the best significant one of
  // each segment that has none.
  std::priority_queue<Split> paying;
  std::priority_queue<Split> others;
  const bool significant_too = stop == CutStop::kSignificance;
  const double min_side =
      significant_too ? groups.prefix.back().Total() / (2.0 * (max_cuts + 1)) : 0;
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
