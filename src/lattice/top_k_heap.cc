/*
 * Logs accepted candidates and hands out a ranked copy of the heap, with both the logging and the
 * sorting done outside the lock so that walking threads are not held up.
 */
#include "lattice/top_k_heap.h"

#include <algorithm>

#include "base/log.h"
#include "base/scores.h"
#include "base/text.h"

namespace lattice {

template <Edition E>
void BoundedMinHeap<E>::PushPop(CandidatePtr<E> item) {
  if (!this->Offer(item)) return;
  base::Logf("{} [{}] Found itemset with higher score {:.4f}: {}\n", E::kHeapMarker, item->source,
             item->score, base::BracketedIds(item->state));
}

template <Edition E>
std::vector<CandidatePtr<E>> BoundedMinHeap<E>::Sorted() const {
  std::vector<CandidatePtr<E>> out;
  {
    std::shared_lock lock(this->mu_);
    out.assign(this->heap_.Items().begin(), this->heap_.Items().end());
  }
  // NaN scores last, as everywhere scores are sorted.
  std::sort(out.begin(), out.end(), [](const CandidatePtr<E>& a, const CandidatePtr<E>& b) {
    // Equal scores fail both tests and fall to the visit key: a warm start {0, 0} precedes a
    // walked node {1, 2}.
    if (base::ScoreGreater(a->score, b->score)) return true;
    if (base::ScoreGreater(b->score, a->score)) return false;
    return a->key < b->key;
  });
  return out;
}

#define INSTANTIATE(E) template class BoundedMinHeap<E>;
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
