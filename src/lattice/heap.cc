#include "lattice/heap.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/edition.h"
#include "base/log.h"
#include "base/scores.h"
#include "base/text.h"
#include "lattice/itemset.h"

namespace lattice {

namespace {

constexpr std::string_view kHeapMarker = base::kF1 ? "---#>" : "---###>";

// Ascending priorities (smaller is better) with NaN, the worst, after every number.
bool PriorityBefore(double a, double b) {
  if (std::isnan(a)) return false;
  return std::isnan(b) || a < b;
}

}  // namespace

void BoundedMinHeap::PushPop(CandidatePtr item) {
  if (!Offer(item)) return;
  base::Logf("{} [{}] Found itemset with higher score {:.4f}: {}\n", kHeapMarker, item->source,
             item->score, base::BracketedIds(item->state));
}

std::vector<CandidatePtr> BoundedMinHeap::Sorted() const {
  std::vector<CandidatePtr> out;
  {
    std::shared_lock lock(mu_);
    out.assign(heap_.Items().begin(), heap_.Items().end());
  }
  std::sort(out.begin(), out.end(), [](const CandidatePtr& a, const CandidatePtr& b) {
    return sliceutil::ScoreGreater(a->score, b->score);
  });
  return out;
}

BoundedMinHeap NewBoundedMinHeap(int n) { return BoundedMinHeap(n); }

bool LevelPriorityBelow::operator()(const FrontierNodePtr& x, const FrontierNodePtr& y) const {
  if (x->level != y->level) return x->level < y->level;
  return PriorityBefore(x->priority, y->priority);
}

bool ByLevelPriority(const FrontierNode& x, const FrontierNode& y) {
  if (x.level != y.level) return x.level < y.level;
  if (PriorityBefore(x.priority, y.priority)) return true;
  if (PriorityBefore(y.priority, x.priority)) return false;
  return PrintedBefore(x.state, y.state);
}

FrontierNodePtr QueueFrontier::PopMax() { base::InvariantBroken("Should not be called."); }

FrontierNodePtr BeamFrontier::PopMax() {
  auto last = std::prev(tree.end());
  FrontierNodePtr node = *last;
  tree.erase(last);
  return node;
}

FrontierNodePtr BeamFrontier::PopMin() {
  FrontierNodePtr node = *tree.begin();
  tree.erase(tree.begin());
  return node;
}

void BeamFrontier::Push(FrontierNodePtr node) {
  auto it = tree.find(node);
  if (it != tree.end()) it = tree.erase(it);  // an equal node is replaced
  tree.insert(it, std::move(node));
}

}  // namespace lattice
