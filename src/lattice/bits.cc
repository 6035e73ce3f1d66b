/*
 * Collects per-record bit keys from bitmaps, one bit position per call, and creates empty trie
 * buckets with reserved key space.
 */
#include "lattice/bits.h"

namespace lattice {

namespace {

template <typename Key>
void bits2Records(const base::Bitmap& bits, absl::flat_hash_map<uint32_t, Key>& records, int k) {
  constexpr int kWidth = sizeof(Key) * 8;
  // A k outside the key width, such as 16 for 16-bit keys, gives 0: ids still get an entry, but no
  // bit.
  const Key bit = k >= 0 && k < kWidth ? static_cast<Key>(Key{1} << k) : Key{0};
  bits.ForEach([&](uint32_t id) { records[id] |= bit; });
}

}  // namespace

void bits2Record16s(const base::Bitmap& bits, RecordKeys16& records, int k) {
  bits2Records(bits, records, k);
}

void bits2Record64s(const base::Bitmap& bits, RecordKeys64& records, int k) {
  bits2Records(bits, records, k);
}

TrieBucket16 NewTrieBucket16(int i) {
  TrieBucket16 b;
  b.Records.reserve(exp2b(i, 6));
  return b;
}

TrieBucket64 NewTrieBucket64() {
  TrieBucket64 b;
  b.Records.reserve(64);
  return b;
}

}  // namespace lattice
