// Record bit packing for the tries: a record is described by the set of candidate features
// it carries, packed into an unsigned key (16 bits for at most 16 features, 64 otherwise).
// Bit i is set when the record carries candidate feature i; bit 0 is the least significant.
// A key is never 0 inside a trie: a record that carries no candidate feature has no key.
//
// The keys of a trie form a set-enumeration tree: the bucket of a key is the position of its
// highest set bit, its parent is the key without that bit. A record therefore belongs to the
// subtree of every prefix of its key taken from the lowest bit up.
//
// Everything here is a pure function or a plain value; no locking.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/bitmap.h"
#include "lattice/parts.h"
#include "lattice/weights.h"

namespace lattice {

// The first position at or after `from` in the ascending ids whose id is not below id,
// found by galloping forward.
size_t GallopTo(const std::vector<uint32_t>& ids, size_t from, uint32_t id);

// The keys of a node's records while a trie is built: Keys[r] belongs to record Ids[r], ids
// ascending, so a build visits the records in id order and sums their weights in the same
// order every run. Every record starts at key 0.
template <typename Key>
struct RecordKeys {
  explicit RecordKeys(std::vector<uint32_t> record_ids);

  // Calls f(r) with the position r of every id of bits that is a record of the node, in
  // ascending order; other ids are passed over.
  template <typename F>
  void ForEachRecordOf(const base::Bitmap& bits, F&& f) const;

  std::vector<uint32_t> ids;
  std::vector<Key> keys;
  // The position in Ids of every id from Ids.front() on (kNoRecord for ids in between that
  // are not records), when the ids are dense enough for a table; empty otherwise, and
  // positions are then found by merging.
  std::vector<uint32_t> rank;
  static constexpr uint32_t kNoRecord = ~uint32_t{0};
};
using RecordKeys16 = RecordKeys<uint16_t>;
using RecordKeys64 = RecordKeys<uint64_t>;

template <typename Key>
template <typename F>
void RecordKeys<Key>::ForEachRecordOf(const base::Bitmap& bits, F&& f) const {
  if (!rank.empty()) {
    const uint32_t lo = ids.front();
    bits.ForEach([&](uint32_t id) {
      const uint64_t off = uint64_t{id} - lo;  // wraps above the table for ids below lo
      if (off < rank.size() && rank[off] != kNoRecord) f(size_t{rank[off]});
    });
    return;
  }
  // A merge of two ascending lists: a feature is usually dense among a node's records, so
  // the next id is a few steps ahead; a long gap is crossed by galloping.
  constexpr size_t kNear = 8;
  const size_t n = ids.size();
  size_t r = 0;
  base::Bitmap::Reader reader(bits);
  uint32_t buf[base::Bitmap::kBatch];
  while (size_t got = reader.Next(buf)) {
    for (size_t j = 0; j < got; ++j) {
      const uint32_t id = buf[j];
      if (r + kNear < n && ids[r + kNear] < id) r = GallopTo(ids, r + kNear, id);
      while (r < n && ids[r] < id) ++r;
      if (r == n) return;
      if (ids[r] == id) f(r);
    }
  }
}

// The ids of the records held by any member of parts, ascending.
template <Edition E>
std::vector<uint32_t> RecordIds(const Parts<E>& parts);

// Sets bit k of the key of every record of bits (ids that are not records of the node are
// ignored). A k at or beyond the key width sets nothing.
void Record16sOfBits(const base::Bitmap& bits, RecordKeys16& records, int k);
void Record64sOfBits(const base::Bitmap& bits, RecordKeys64& records, int k);

// Bucket index of a non-zero key: the position of its highest set bit.
inline int TrieBucketIdx16(uint16_t k) { return std::bit_width(k) - 1; }
inline int TrieBucketIdx64(uint64_t k) { return std::bit_width(k) - 1; }

// Parent of a non-zero key: the key without its highest set bit (0 for a single-bit key,
// which is never stored).
inline uint16_t TrieParentNode16(uint16_t k) { return k ^ std::bit_floor(k); }
inline uint64_t TrieParentNode64(uint64_t k) { return k ^ std::bit_floor(k); }

inline constexpr uint16_t Num2bin(bool b) { return b ? 1 : 0; }

// Bit j of the result is src's bit at the position of mask's j-th lowest set bit, for
// j = 0 .. 15; bits beyond mask's set bits are 0. With mask holding a node's kept features,
// this is the record's key over the kept features, renumbered in ascending order.
inline uint16_t GatherBits64To16(uint64_t src, uint64_t mask) {
  uint16_t out = 0;
#pragma GCC unroll 16
  for (int j = 0; j < 16; ++j) {
    const uint64_t lowest = mask & (~mask + 1);  // 0 once mask is exhausted
    out |= static_cast<uint16_t>(Num2bin((src & lowest) != 0) << j);
    mask &= mask - 1;
  }
  return out;
}

// Moves bit j of src to bit order[j] mod 16, combining by OR (several old bits may share a
// position; 15 is where dropped bits collect).
inline uint16_t Reorder16(const std::array<uint8_t, 16>& order, uint16_t src) {
  uint16_t out = 0;
#pragma GCC unroll 16
  for (int j = 0; j < 16; ++j) {
    out |= static_cast<uint16_t>(((src >> j) & 1u) << (order[j] & 15u));
  }
  return out;
}

// 2 to the power min(e, limit).
inline constexpr size_t Exp2b(int e, int limit) { return size_t{1} << std::min(e, limit); }

// The distinct keys whose bucket index is this bucket's, and the summed weights of every
// record that carries the bucket's feature.
template <Edition E, typename Key>
struct TrieBucket {
  std::vector<Key> records;
  SumWeights32<E> weights;

  void Append(Key rec, const SumWeights32<E>& w) {
    records.push_back(rec);
    weights.Add(w);
  }
  void AddWeightsAndAppendIfNot(bool exist, Key rec, const SumWeights32<E>& w) {
    if (!exist) records.push_back(rec);
    weights.Add(w);
  }
  // Empties the key list but keeps its storage, so refilling it does not allocate.
  void Reset() {
    records.clear();
    weights = {};
  }
};
template <Edition E>
using TrieBucket16 = TrieBucket<E, uint16_t>;
template <Edition E>
using TrieBucket64 = TrieBucket<E, uint64_t>;

// Buckets with room for the keys they can hold: bucket i of a 16-bit storage holds at most
// 2^i distinct keys, so the first ones are sized exactly (then 64 each); 64-bit buckets start
// with 64.
template <Edition E>
TrieBucket16<E> MakeTrieBucket16(int i) {
  TrieBucket16<E> b;
  b.records.reserve(Exp2b(i, 6));
  return b;
}
template <Edition E>
TrieBucket64<E> MakeTrieBucket64() {
  TrieBucket64<E> b;
  b.records.reserve(64);
  return b;
}

}  // namespace lattice
