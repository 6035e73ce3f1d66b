/*
 * Prepares the keys a trie is built from: RecordIds lists a node's ids, the RecordKeys constructor
 * gives each a zero key, and the OfBits functions then set one bit per candidate feature.
 */
#include "lattice/record_keys.h"

#include <algorithm>
#include <utility>

namespace lattice {

namespace {

template <typename Key>
void RecordsOfBits(const base::Bitmap& bits, RecordKeys<Key>& records, int k) {
  constexpr int kWidth = sizeof(Key) * 8;
  // A shift by the key width or beyond would be undefined or lost in the cast.
  if (k < 0 || k >= kWidth) return;
  const Key bit = static_cast<Key>(Key{1} << k);
  records.ForEachRecordOf(bits, [&](size_t r) { records.keys[r] |= bit; });
}

}  // namespace

// Probes from, from + 1, + 3, + 7 and so on, moving from past each id that is too low, then
// bisects the last gap; from must not exceed ids.size().
size_t GallopTo(const std::vector<uint32_t>& ids, size_t from, uint32_t id) {
  size_t step = 1;
  size_t hi = from;
  while (hi < ids.size() && ids[hi] < id) {
    from = hi + 1;
    hi += step;
    step *= 2;
  }
  hi = std::min(hi, ids.size());
  return std::lower_bound(ids.begin() + from, ids.begin() + hi, id) - ids.begin();
}

template <typename Key>
RecordKeys<Key>::RecordKeys(std::vector<uint32_t> record_ids)
    : ids(std::move(record_ids)), keys(ids.size()) {
  // A table costs four bytes per id of the span; worth it while it stays within a few times
  // the keys themselves.
  if (ids.empty()) return;
  // Computed in 64 bits, as a full 32-bit range would wrap to 0. Ids 10, 12, 15 span 6, within 4 *
  // 3, and give ranks 0, none, 1, none, none, 2.
  const uint64_t span = uint64_t{ids.back()} - ids.front() + 1;
  if (span > 4 * ids.size()) return;
  rank.assign(span, kNoRecord);
  for (uint32_t r = 0; r < ids.size(); ++r) rank[ids[r] - ids.front()] = r;
}
template struct RecordKeys<uint16_t>;
template struct RecordKeys<uint64_t>;

template <Edition E>
std::vector<uint32_t> RecordIds(const Parts<E>& parts) {
  std::vector<const base::Bitmap*> members;
  for (int m = 0; m < Parts<E>::kSize; ++m) {
    if (parts[m]) members.push_back(parts[m].get());
  }
  return base::Bitmap::OrMany(members).ToVector();
}

void Record16sOfBits(const base::Bitmap& bits, RecordKeys16& records, int k) {
  RecordsOfBits(bits, records, k);
}

void Record64sOfBits(const base::Bitmap& bits, RecordKeys64& records, int k) {
  RecordsOfBits(bits, records, k);
}

#define INSTANTIATE(E) template std::vector<uint32_t> RecordIds(const Parts<E>& parts);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
