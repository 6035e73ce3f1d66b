// The objective interfaces a lattice search maximises. MaxObjective is the contract between
// the search and the function it maximises; LatticeMaxObjective adds what the walk reads to
// prune children and to order them. One object is derived per visited node; it is prepared
// and evaluated by the thread that visits the node and only read afterwards.
#pragma once

#include <memory>

#include "lattice/dataset_environment.h"
#include "lattice/edition.h"
#include "lattice/search_node.h"
#include "lattice/weights.h"

namespace lattice {

template <Edition E>
class SearchContext;

template <Edition E>
class MaxObjective {
 public:
  virtual ~MaxObjective() = default;
  virtual std::shared_ptr<MaxObjective<E>> Derive(const DatasetEnvironment<E>& env,
                                                  const ItemsetState& state) const = 0;
  virtual double Estimate() const = 0;
  virtual double Eval() const = 0;
  virtual bool Extendable(const SearchContext<E>& ctx) const = 0;
  virtual void PrepareStatistics(const SearchContext<E>& ctx, bool minimal) = 0;
  virtual double UpperBound() const = 0;
  virtual bool Valid() const = 0;
};

template <Edition E>
class LatticeMaxObjective : public MaxObjective<E> {
 public:
  virtual double ChildScore(const SumWeights64<E>& pw, const SumWeights64<E>& cw) const = 0;
  // The support a descendant `step` levels below must beat to be worth visiting; an
  // objective that reads the heap's minimum should pass it through ctx.AdmittingTies, so
  // that the walk's result does not depend on its threads.
  virtual double LookaheadSupportBound(const SearchContext<E>& ctx, int step) const = 0;
  // The depth of the deepest nodes the walk visits: they are never extended, so their
  // children are not computed.
  virtual int MaxDepth() const = 0;
};

template <Edition E>
using ObjectivePtr = std::shared_ptr<MaxObjective<E>>;

// A search's objective as a lattice objective; the lattice search only runs those.
template <Edition E>
const LatticeMaxObjective<E>& AsLatticeObjective(const MaxObjective<E>& obj) {
  return dynamic_cast<const LatticeMaxObjective<E>&>(obj);
}

}  // namespace lattice
