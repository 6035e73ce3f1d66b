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

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "base/bitmap.h"
#include "lattice/weights.h"

namespace lattice {

// Keys of records by record id while a trie is being built.
using RecordKeys16 = absl::flat_hash_map<uint32_t, uint16_t>;
using RecordKeys64 = absl::flat_hash_map<uint32_t, uint64_t>;

// For every id in bits, sets bit k of records[id] (an absent id starts at 0). A k at or
// beyond the key width sets nothing but still creates the entries.
void bits2Record16s(const base::Bitmap& bits, RecordKeys16& records, int k);
void bits2Record64s(const base::Bitmap& bits, RecordKeys64& records, int k);

// Bucket index of a non-zero key: the position of its highest set bit.
inline int TrieBucketIdx16(uint16_t k) { return std::bit_width(k) - 1; }
inline int TrieBucketIdx64(uint64_t k) { return std::bit_width(k) - 1; }

// Parent of a non-zero key: the key without its highest set bit (0 for a single-bit key,
// which is never stored).
inline uint16_t TrieParentNode16(uint16_t k) { return k ^ std::bit_floor(k); }
inline uint64_t TrieParentNode64(uint64_t k) { return k ^ std::bit_floor(k); }

inline constexpr uint16_t num2bin(bool b) { return b ? 1 : 0; }

// Bit j of the result is src's bit at the position of mask's j-th lowest set bit, for
// j = 0 .. 15; bits beyond mask's set bits are 0. With mask holding a node's kept features,
// this is the record's key over the kept features, renumbered in ascending order.
inline uint16_t GatherBits64To16(uint64_t src, uint64_t mask) {
  uint16_t out = 0;
#pragma GCC unroll 16
  for (int j = 0; j < 16; ++j) {
    const uint64_t lowest = mask & (~mask + 1);  // 0 once mask is exhausted
    out |= static_cast<uint16_t>(num2bin((src & lowest) != 0) << j);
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
inline constexpr size_t exp2b(int e, int limit) { return size_t{1} << std::min(e, limit); }

// The distinct keys whose bucket index is this bucket's, and the summed weights of every
// record that carries the bucket's feature.
template <typename Key>
struct TrieBucket {
  std::vector<Key> Records;
  SumWeights32 Weights;

  void Append(Key rec, const SumWeights32& w) {
    Records.push_back(rec);
    Weights.Add(w);
  }
  void AddWeightsAndAppendIfNot(bool exist, Key rec, const SumWeights32& w) {
    if (!exist) Records.push_back(rec);
    Weights.Add(w);
  }
  // Empties the key list but keeps its storage, so refilling it does not allocate.
  void Reset() {
    Records.clear();
    Weights = {};
  }
};
using TrieBucket16 = TrieBucket<uint16_t>;
using TrieBucket64 = TrieBucket<uint64_t>;

// Buckets with room for the keys they can hold: bucket i of a 16-bit storage holds at most
// 2^i distinct keys, so the first ones are sized exactly (then 64 each); 64-bit buckets start
// with 64.
TrieBucket16 NewTrieBucket16(int i);
TrieBucket64 NewTrieBucket64();

}  // namespace lattice
