/*
 * Computes modular bounds of F and G around a rule set and uses them to look for a better one.
 * GradientsAt builds the bounds, two supergradients and a subgradient per item ordering, and
 * caches them on the objective under the set's items. An improvement step turns that record into
 * tasks, solves them one by one or in parallel, and lets a tracker pick the winner. The tracker
 * also gives the best non-modular candidate a local search, which alternates greedy additions with
 * swaps of single items. GradientImproveUntil repeats such steps until the items stop changing.
 */
#include "heuristic/gradients.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "base/log.h"
#include "base/parallel.h"
#include "base/scores.h"
#include "base/text.h"

namespace heuristic {

namespace {

using lattice::Parts;

// Must match the number of scores AppendScores pushes. It also fixes the number of subgradients,
// and so the number of ModMod tasks: 4 orderings × 2 supergradients = 8.
constexpr int kNumOrderings = 4;
// The local search given to the best non-modular candidate of an improvement step.
constexpr int kTopLocalSearchIter = 64;
// Improve runs every randomised procedure this many times per supergradient.
constexpr int kRandomRepeats = 4;

// Sorts each scored list ascending (NaN-safely) and appends its items to the ordering of
// the same number; leaves the lists empty.
void AppendSorted(std::array<base::ScoredIndices, kNumOrderings>& scored,
                  std::vector<Ordering>& perms) {
  // Appending instead of overwriting lets GradientOrderings call this twice, first for the members
  // of the set and then for the rest, so that the members form the front of each ordering.
  // Clearing the lists keeps the first group from being added again.
  for (int m = 0; m < kNumOrderings; ++m) {
    base::Sort(scored[m]);
    for (const base::ScoredIdx& s : scored[m]) perms[m].push_back(s.idx);
    scored[m].clear();
  }
}

// The ordering scores of an item with gains (f, g): ratio, net gain, F gain, G gain.
void AppendScores(std::array<base::ScoredIndices, kNumOrderings>& scored, int item, double f,
                  double g) {
  // The lists are sorted ascending, so scores where larger is better are negated, while the G gain
  // is a cost and keeps its sign. Gains (6, 2) give −3, −4, −6 and 2. With g = 0 a positive f
  // gives minus infinity and sorts first, and f = 0 gives NaN, which is why the sort has to cope
  // with it.
  scored[0].push_back({item, -(f / g)});
  scored[1].push_back({item, -(f - g)});
  scored[2].push_back({item, -f});
  scored[3].push_back({item, g});
}

// The F and G subgradients along one ordering: each item's marginal gains on the items
// before it.
template <lattice::Edition E>
void SubgradientsAlong(const objective::DiffSubmodularObjective<E>& obj, const Ordering& order,
                       std::vector<double>& sub_f, std::vector<double>& sub_g) {
  // The results are indexed by item, not by position in the ordering; an item absent from the
  // ordering would keep 0.
  sub_f.assign(obj.GroundSetSize(), 0);
  sub_g.assign(obj.GroundSetSize(), 0);
  objective::MarginalGains<E> marginal(obj, Parts<E>::MakeEmptyParts());
  for (int i : order) {
    // The gain has to be read before Include, or the item would be measured against a set that
    // already holds it. For the order 2, 0, 1 the entries are the gain of 2 on the empty set, of 0
    // on {2} and of 1 on {2, 0}, so the entries of any prefix add up to what that prefix gains
    // over the empty set.
    const lattice::GainPair p = marginal.Of(i);
    sub_f[i] = p.f;
    sub_g[i] = p.g;
    marginal.Include(i);
  }
}

// Steps 3 to 5 of an improvement step: keeps the best candidate (strictly better wins) and
// the best non-modular one, which gets a local search at the end.
template <lattice::Edition E>
class CandidateTracker {
 public:
  // Starting from the value of the given set means that a step never returns a set of lower value.
  CandidateTracker(const objective::DiffSubmodularObjective<E>& obj,
                   const objective::DraftRule<E>& set)
      : obj_(obj), best_(set), max_(obj.GainAt(set)) {}

  void Offer(objective::DraftRule<E> candidate, const char* name) {
    const double v = obj_.GainAt(candidate);
    // Comparing as string_view tests the characters; comparing the bare pointers would depend on
    // whether equal literals share an address. The text must stay the same as the name the task
    // lists give their modular steps.
    if (std::string_view(name) != "ModMod" && v > top_max_) {
      top_ = candidate;
      top_name_ = name;
      top_max_ = v;
    }
    if (v > max_) {
      best_ = std::move(candidate);
      src_ = name;
      max_ = v;
    }
  }

  Improvement<E> Finish() {
    if (top_ && !top_->Equal(best_)) {
      // Works on top_ in place and begins with greedy additions, so even a candidate that no swap
      // can improve may still grow here.
      LocalSearch(obj_, *top_, kTopLocalSearchIter);
      const double v = obj_.GainAt(*top_);
      if (v > max_) {
        best_ = std::move(*top_);
        src_ = top_name_ + " + LocalSearch";
        max_ = v;
      }
    }
    return {std::move(best_), std::move(src_), max_};
  }

 private:
  const objective::DiffSubmodularObjective<E>& obj_;
  objective::DraftRule<E> best_;
  std::string src_;
  double max_;
  std::optional<objective::DraftRule<E>> top_;
  std::string top_name_;
  double top_max_ = -std::numeric_limits<double>::infinity();
};

// Appends the task with G's first, then its second supergradient.
template <lattice::Edition E>
void AddWithBothSups(std::vector<ImproveTask<E>>& tasks, const DiffSubmodularGrads& grads,
                     const char* name, SubproblemProcedure<E> procedure,
                     std::span<const double> sub = {}) {
  // The spans refer to the vectors inside grads, so the record must stay alive and unmodified
  // until the tasks have been solved.
  tasks.push_back({name, procedure, sub, grads.g.sup1});
  tasks.push_back({name, procedure, sub, grads.g.sup2});
}

// Keeps a procedure together with its log name, so that one loop can list several procedures
// without the two getting out of step.
template <lattice::Edition E>
struct NamedProcedure {
  const char* name;
  SubproblemProcedure<E> procedure;
};

}  // namespace

template <lattice::Edition E>
std::shared_ptr<const DiffSubmodularGrads> GradientsAt(
    const objective::DiffSubmodularObjective<E>& obj, const objective::DraftRule<E>& set,
    bool parallel) {
  // Sorting makes the key independent of the order in which the items were added, so equal sets
  // share one record.
  const std::vector<int> key = set.SortedIndices();
  // On a hit the parallel flag has no effect; otherwise it decides how the subgradients are
  // computed, not what they contain.
  if (auto cached = obj.CachedGrads(key)) return cached;
  auto grads = std::make_shared<DiffSubmodularGrads>();
  // Besides returning the orderings, this call fills the four supergradients in *grads.
  const std::vector<Ordering> perms = GradientOrderings(obj, set, *grads);
  SubGradients subs = parallel ? ParallelSubgradients(obj, perms) : Subgradients(obj, perms);
  grads->f.subs = std::move(subs.f);
  grads->g.subs = std::move(subs.g);
  // Cached only once all fields are filled, because from here on the record is shared as const.
  obj.CacheGrads(key, grads);
  return grads;
}

// Splits the ground set into members and the rest, one pass for each. For members Sup1 takes the
// gain toward the current set and Sup2 the gain to the whole ground set; for the rest Sup1 takes
// the gain on the empty set and Sup2 the gain on the current set. Sup1 thus follows the current
// set in its member entries and Sup2 in the others.
template <lattice::Edition E>
std::vector<Ordering> GradientOrderings(const objective::DiffSubmodularObjective<E>& obj,
                                        const objective::DraftRule<E>& set,
                                        DiffSubmodularGrads& grads) {
  const int n = obj.GroundSetSize();
  const int k = set.size();
  SubmodularGrads& F = grads.f;
  SubmodularGrads& G = grads.g;
  F.sup1.assign(n, 0);
  F.sup2.assign(n, 0);
  G.sup1.assign(n, 0);
  G.sup2.assign(n, 0);

  std::vector<Ordering> perms(kNumOrderings);
  for (Ordering& perm : perms) perm.reserve(n);
  std::array<base::ScoredIndices, kNumOrderings> scored;
  for (auto& s : scored) s.reserve(k);
  obj.GainsToward(set, [&](int i, double f, double g) {
    AppendScores(scored, i, f, g);
    F.sup1[i] = f;
    F.sup2[i] = obj.f_gains_to_whole[i];
    G.sup1[i] = g;
    G.sup2[i] = obj.g_gains_to_whole[i];
  });
  // Must come before the second pass, so that the members lead each ordering. With five items and
  // the set {1, 3}, every ordering starts with 1 and 3 in some order, followed by 0, 2 and 4. The
  // first two entries of each subgradient then add up to exactly what the set gains over the empty
  // set.
  AppendSorted(scored, perms);
  for (auto& s : scored) s.reserve(n - k);
  obj.GainsOn(set, [&](int i, double f, double g) {
    AppendScores(scored, i, f, g);
    F.sup1[i] = obj.f_gains_on_empty[i];
    F.sup2[i] = f;
    G.sup1[i] = obj.g_gains_on_empty[i];
    G.sup2[i] = g;
  });
  AppendSorted(scored, perms);
  return perms;
}

// Entry m of both results belongs to perms[m], which lets the parallel variant return the same
// layout.
template <lattice::Edition E>
SubGradients Subgradients(const objective::DiffSubmodularObjective<E>& obj,
                          std::span<const Ordering> perms) {
  SubGradients subs;
  subs.f.resize(perms.size());
  subs.g.resize(perms.size());
  for (size_t m = 0; m < perms.size(); ++m) SubgradientsAlong(obj, perms[m], subs.f[m], subs.g[m]);
  return subs;
}

template <lattice::Edition E>
SubGradients ParallelSubgradients(const objective::DiffSubmodularObjective<E>& obj,
                                  std::span<const Ordering> perms) {
  SubGradients subs;
  subs.f.resize(perms.size());
  subs.g.resize(perms.size());
  // The outer vectors already have their final size, and each call writes only to entry m and uses
  // its own running marginals, so the threads need no lock. There is one unit of work per
  // ordering, so with four orderings more than four threads bring no gain.
  base::ParallelFor(static_cast<int>(perms.size()), obj.parallelism,
                    [&](int m) { SubgradientsAlong(obj, perms[m], subs.f[m], subs.g[m]); });
  return subs;
}

template <lattice::Edition E>
std::vector<ImproveTask<E>> ImproveTasks(const DiffSubmodularGrads& grads, bool allow_random) {
  std::vector<ImproveTask<E>> tasks;
  if (allow_random) {
    for (const NamedProcedure<E>& p :
         {NamedProcedure<E>{"SupSubUDG", SubproblemUnboundedDistortedGreedy<E>},
          NamedProcedure<E>{"SupSubRG", SubproblemRandomGreedy<E>},
          NamedProcedure<E>{"SupSubUSM", SubproblemDoubleGreedy<E>}}) {
      // The repeats use identical bounds and differ only in what the procedure draws, so they are
      // worth having for randomised procedures alone.
      for (int r = 0; r < kRandomRepeats; ++r) AddWithBothSups(tasks, grads, p.name, p.procedure);
    }
  }
  AddWithBothSups(tasks, grads, "SupSubDG", SubproblemDistortedGreedy);
  for (const std::vector<double>& sub : grads.f.subs) {
    AddWithBothSups(tasks, grads, "ModMod", ModMod, sub);
  }
  return tasks;
}

// Lists the modular steps first, while ImproveTasks lists them last. Since ties go to the earlier
// candidate, a modular step wins a tie here that a greedy would win there.
template <lattice::Edition E>
std::vector<ImproveTask<E>> ParallelImproveTasks(const DiffSubmodularGrads& grads,
                                                 bool allow_random, int parallelism) {
  std::vector<ImproveTask<E>> tasks;
  for (const std::vector<double>& sub : grads.f.subs) {
    AddWithBothSups(tasks, grads, "ModMod", ModMod, sub);
  }
  AddWithBothSups(tasks, grads, "SupSubDG", SubproblemDistortedGreedy);
  AddWithBothSups(tasks, grads, "SupSubSG", SubproblemTwoSetGreedy);
  if (allow_random) {
    // More workers get more randomised candidates.
    const int r = std::max(4, (parallelism - 12) / 6);
    for (const NamedProcedure<E>& p :
         {NamedProcedure<E>{"SupSubUDG", SubproblemUnboundedDistortedGreedy<E>},
          NamedProcedure<E>{"SupSubUSM", SubproblemDoubleGreedy<E>},
          NamedProcedure<E>{"SupSubRG", SubproblemRandomGreedy<E>}}) {
      // Iterates over pointers because a list of vectors would hold copies, and the spans stored
      // in the tasks would dangle once the loop ended.
      for (const std::vector<double>* sup : {&grads.g.sup1, &grads.g.sup2}) {
        for (int i = 0; i < r; ++i) tasks.push_back({p.name, p.procedure, {}, *sup});
      }
    }
  }
  return tasks;
}

template <lattice::Edition E>
Improvement<E> Improve(const objective::DiffSubmodularObjective<E>& obj,
                       const objective::DraftRule<E>& set) {
  const std::shared_ptr<const DiffSubmodularGrads> grads = GradientsAt(obj, set, false);
  CandidateTracker<E> tracker(obj, set);
  for (const ImproveTask<E>& t : ImproveTasks<E>(*grads, obj.allow_random)) {
    // Solved and offered one at a time, so just one candidate beyond those the tracker keeps is
    // alive at any moment.
    tracker.Offer(t.procedure(obj, t.sub, t.sup, obj.random), t.name);
  }
  Improvement<E> result = tracker.Finish();
  if (!result.set.Equal(set)) {
    base::Logf("---***> [Improve] max={} src={}\n", base::FourDecimal(result.value), result.src);
  }
  return result;
}

template <lattice::Edition E>
Improvement<E> ParallelImprove(const objective::DiffSubmodularObjective<E>& obj,
                               const objective::DraftRule<E>& set) {
  // Kept in a local variable because the worker threads read the bounds through the tasks' spans
  // until the parallel loop ends.
  const std::shared_ptr<const DiffSubmodularGrads> grads = GradientsAt(obj, set, true);
  const std::vector<ImproveTask<E>> tasks =
      ParallelImproveTasks<E>(*grads, obj.allow_random, obj.parallelism);
  // The subproblem greedies, listed after the modular steps, take many times as long: run
  // from the end of the list, they start first and the short steps fill in the threads'
  // last moments. The candidates are offered in the list's order all the same.
  const int n = static_cast<int>(tasks.size());
  std::vector<objective::DraftRule<E>> found(n);
  // Each task draws from a generator of its own, so that the draws do not depend on which
  // thread runs which task; without randomised tasks there is nothing to draw.
  std::vector<base::Random> draws =
      obj.allow_random ? obj.random->Split(n) : std::vector<base::Random>();
  base::ParallelFor(n, obj.parallelism, [&](int k) {
    const ImproveTask<E>& task = tasks[n - 1 - k];
    // Slot, task and generator share one index, so each thread touches only its own result and its
    // own draws. A null generator is passed when no randomised task is in the list.
    found[n - 1 - k] =
        task.procedure(obj, task.sub, task.sup, draws.empty() ? nullptr : &draws[n - 1 - k]);
  });
  CandidateTracker<E> tracker(obj, set);
  // Each result is moved into the tracker, which leaves found[i] unusable afterwards.
  for (size_t i = 0; i < tasks.size(); ++i) tracker.Offer(std::move(found[i]), tasks[i].name);

  Improvement<E> result = tracker.Finish();
  if (!result.set.Equal(set)) {
    base::Logf("---|||> [ParallelImprove] itemset={} obj={} src={}\n",
               base::BracketedIds(result.set.Itemset()), base::FourDecimal(result.value),
               result.src);
  }
  return result;
}

template <lattice::Edition E>
objective::DraftRule<E> GradientImproveUntil(const objective::DiffSubmodularObjective<E>& obj,
                                             objective::DraftRule<E> set, int maxiter,
                                             bool parallel) {
  // Every new set needs gradients of its own, so each pass looks up or builds a record for the set
  // the previous pass returned.
  for (int iter = 0; iter < maxiter && !obj.TimeUp(); ++iter) {
    objective::DraftRule<E> best = parallel ? ParallelImprove(obj, set).set : Improve(obj, set).set;
    if (best.Equal(set)) break;
    set = std::move(best);
  }
  return set;
}

// Adds the item with the largest net gain f − g while that gain is positive, measuring all
// remaining items again after each addition. If the best gains are 3, then 0.5, then 0, two items
// are added. It stops when no item is left, and the negated comparison also stops it on NaN.
template <lattice::Edition E>
void Greedy(const objective::DiffSubmodularObjective<E>& obj, objective::DraftRule<E>& set) {
  for (;;) {
    objective::FirstBest best;
    obj.GainsOn(set, [&](int i, double f, double g) { best.Offer(i, f - g); });
    if (best.item < 0 || !(best.value > 0)) return;
    set.Add(best.item);
  }
}

// Each sweep makes at most one change, so maxiter limits the number of changes as well as of
// sweeps. The set is modified in place.
template <lattice::Edition E>
void LocalSearch(const objective::DiffSubmodularObjective<E>& obj, objective::DraftRule<E>& set,
                 int maxiter) {
  Greedy(obj, set);
  for (int iter = 0; iter < maxiter; ++iter) {
    // Sorting comes before the sweep because Replace addresses items by position, and a reordering
    // during the sweep would make p point at another item.
    set.SortItemsetByGain(false);
    // One mask serves the whole sweep, since the sweep ends as soon as an item is replaced; the
    // next sweep takes a new one.
    const base::DenseBitSet mask = set.MakeMask();
    // The first member whose best replacement (itself or any non-member) is another item,
    // or who gains nothing at its place, is changed and ends the sweep.
    const bool changed =
        obj.IterateOthers(set, [&](int p, int i, const objective::MarginalGains<E>& marginal) {
          // Item i is among its own rivals, so keeping it and swapping it are judged by the same
          // measure, the net gain on the other members. If i yields 1.5 there and item 7 yields 2,
          // then 7 takes its place.
          const std::vector<int> candidates = mask.ClearPositionsAnd(i);
          const std::vector<lattice::GainPair> gains = marginal.OfEach(candidates, obj.parallelism);
          objective::FirstBest best;
          for (size_t t = 0; t < candidates.size(); ++t) {
            best.Offer(candidates[t], gains[t].f - gains[t].g);
          }
          // Not even the best choice for this position pays for itself, so the position is given
          // −1 instead of an item and is dealt with by Clean after the sweep.
          if (!(best.value > 0)) {
            set.Replace(p, -1);
            return true;
          }
          // The member is already the best choice for its place; returning false moves the sweep
          // on to the next one.
          if (best.item == i) return false;
          set.Replace(p, best.item);
          return true;
        });
    // A full sweep without a change means that no single swap helps, so further sweeps would find
    // the same.
    if (!changed) break;
    // Greedy runs again only when Clean returns true; after a sweep where it returns false, the
    // next sweep starts directly.
    if (set.Clean()) Greedy(obj, set);
  }
}

// Each template declared for use elsewhere needs an entry here, because its definition is visible
// in this source file alone.
#define INSTANTIATE(E)                                                                            \
  template std::shared_ptr<const DiffSubmodularGrads> GradientsAt(                                \
      const objective::DiffSubmodularObjective<E>& obj, const objective::DraftRule<E>& set,       \
      bool parallel);                                                                             \
  template std::vector<Ordering> GradientOrderings(                                               \
      const objective::DiffSubmodularObjective<E>& obj, const objective::DraftRule<E>& set,       \
      DiffSubmodularGrads& grads);                                                                \
  template SubGradients Subgradients(const objective::DiffSubmodularObjective<E>& obj,            \
                                     std::span<const Ordering> perms);                            \
  template SubGradients ParallelSubgradients(const objective::DiffSubmodularObjective<E>& obj,    \
                                             std::span<const Ordering> perms);                    \
  template std::vector<ImproveTask<E>> ImproveTasks(const DiffSubmodularGrads& grads,             \
                                                    bool allowRandom);                            \
  template std::vector<ImproveTask<E>> ParallelImproveTasks(const DiffSubmodularGrads& grads,     \
                                                            bool allowRandom, int parallelism);   \
  template Improvement<E> Improve(const objective::DiffSubmodularObjective<E>& obj,               \
                                  const objective::DraftRule<E>& set);                            \
  template Improvement<E> ParallelImprove(const objective::DiffSubmodularObjective<E>& obj,       \
                                          const objective::DraftRule<E>& set);                    \
  template objective::DraftRule<E> GradientImproveUntil(                                          \
      const objective::DiffSubmodularObjective<E>& obj, objective::DraftRule<E> set, int maxiter, \
      bool parallel);                                                                             \
  template void Greedy(const objective::DiffSubmodularObjective<E>& obj,                          \
                       objective::DraftRule<E>& set);                                             \
  template void LocalSearch(const objective::DiffSubmodularObjective<E>& obj,                     \
                            objective::DraftRule<E>& set, int maxiter);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace heuristic
