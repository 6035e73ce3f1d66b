// The leaves of a trie build: the keys of a dataset's records over its candidate features,
// and the weights every record adds to the entry of its key. Both tries build from them.
#pragma once

#include <cstdint>
#include <span>

#include "lattice/conditional_dataset.h"
#include "lattice/members.h"
#include "lattice/record_keys.h"
#include "lattice/weights.h"

namespace lattice {

// The keys of ds's records over its candidate features, from every class of every feature.
template <typename Key, Edition E>
RecordKeys<Key> RecordKeysOf(const Dataset<E>& ds) {
  RecordKeys<Key> keys(RecordIds(ds.parts()));
  const std::span<const Parts<E>> features = ds.Features();
  for (int i = 0; i < ds.NumChild(); ++i) {
    for (int m : {kPos, kNeg, kPox, kNex}) {
      const base::BitmapPtr& bits = features[i][m];
      if (!bits) continue;
      if constexpr (sizeof(Key) == 2) {
        Record16sOfBits(*bits, keys, i);
      } else {
        Record64sOfBits(*bits, keys, i);
      }
    }
  }
  return keys;
}

// The leaf weights of a trie build: every record with a key adds its weight to leafAt(key),
// the entry of its key, in the member of its type code. F1 edition: a positive (type 0 or 2)
// adds to Pos, a negative (1 or 3) to Neg, and the records covered by the rule set (ds's Pox
// and Nex) also add to Pox and Nex. Those carry every candidate feature (exclusion unites
// them into every feature), so their leaf lies below every node, and every node reports the
// same Pos, Neg, Pox and Nex as the dataset conditioned on the same itemset.
template <typename Key, Edition E, typename LeafAt>
void AddLeafWeights(const Dataset<E>& ds, const RecordKeys<Key>& keys, LeafAt leaf_at) {
  for (size_t r = 0; r < keys.ids.size(); ++r) {
    if (keys.keys[r] == 0) continue;  // no candidate feature
    const uint8_t type = ds.TypeOf(keys.ids[r]);
    const int member =
        E::kNodesHoldRuleSetCoverage ? (type % 2 == 0 ? int{kPos} : int{kNeg}) : int{type};
    leaf_at(keys.keys[r])[member] += ds.WeightOf32(keys.ids[r]);
  }
  if constexpr (E::kNodesHoldRuleSetCoverage) {
    for (int m : {kPox, kNex}) {
      if (!ds.parts()[m]) continue;
      keys.ForEachRecordOf(*ds.parts()[m], [&](size_t r) {
        if (keys.keys[r] != 0) leaf_at(keys.keys[r])[m] += ds.WeightOf32(keys.ids[r]);
      });
    }
  }
}

}  // namespace lattice
