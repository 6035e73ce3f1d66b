#include "lattice/search_context.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace lattice {

template <Edition E>
double SearchContext<E>::LowerBound() const {
  return heap->Minimum();
}

template <Edition E>
bool SearchContext<E>::Outranked(double bound) const {
  // The bound as it is: Excludes already lets through a descendant that would only tie the
  // minimum but precedes it in the visiting order. Lowering the bound would prune it, and
  // what the heap keeps would then depend on which thread filled it first.
  return heap->Excludes(bound, key);
}

template <Edition E>
double SearchContext<E>::AdmittingTies(double bound) const {
  if (!std::isfinite(bound) || !heap->MinimumFollows(key)) return bound;
  return bound - 1e-9 * std::max(1.0, std::abs(bound));
}

template <Edition E>
void SearchContext<E>::PushPop(std::string source, double score) const {
  // Most nodes cannot enter the heap; refusing them here spares building a candidate. The
  // heap checks again, since its minimum may rise meanwhile.
  if (heap->Excludes(score, key)) return;
  auto c = std::make_shared<Candidate<E>>();
  c->score = score;
  c->env = env;
  c->state = state;
  c->obj = obj;
  c->solution = state;
  c->source = std::move(source);
  c->key = key;
  heap->PushPop(std::move(c));
}

template <Edition E>
SearchContext<E> SearchContext<E>::Derive(DatasetEnvironment<E> env, ItemsetState state,
                                          ItemAction step) const {
  SearchContext<E> c = *this;
  c.key.push_back(step);
  c.obj = obj->Derive(env, state);
  c.env = std::move(env);
  c.state = std::move(state);
  return c;
}

template <Edition E>
bool SearchContext<E>::TimeUp() const {
  return SearchClock::now() - begin > config->time_limit || config->Interrupted();
}

#define INSTANTIATE(E) template class SearchContext<E>;
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
