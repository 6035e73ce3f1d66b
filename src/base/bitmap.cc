#include "base/bitmap.h"

#include <roaring/roaring.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <utility>

#include "base/bitset.h"

namespace base {

namespace {

roaring_bitmap_t* Checked(roaring_bitmap_t* r) {
  if (r == nullptr) throw std::bad_alloc();
  return r;
}

roaring_uint32_iterator_t* IteratorIn(unsigned char* state) {
  return reinterpret_cast<roaring_uint32_iterator_t*>(state);
}

// Calls f(word, mask) for the words holding bits [lo, hi) (hi ≤ 64·words.size()), mask
// selecting the range's bits in each.
template <typename F>
void ForEachWordOfRange(uint64_t lo, uint64_t hi, F&& f) {
  while (lo < hi) {
    const uint64_t bit = lo & 63, len = std::min<uint64_t>(64 - bit, hi - lo);
    f(lo >> 6, len == 64 ? ~uint64_t{0} : ((uint64_t{1} << len) - 1) << bit);
    lo += len;
  }
}

// Calls, for every container of r that meets the ids [first, first + 64·numWords) (first a
// multiple of 64), onBitset(words, offset), onArray(values, n, offset) or onRun(runs, n,
// offset), offset being where the container's id 0 lands relative to first.
template <typename OnBitset, typename OnArray, typename OnRun>
void VisitContainers(const roaring_bitmap_t* r, uint32_t first, size_t numWords,
                     OnBitset&& onBitset, OnArray&& onArray, OnRun&& onRun) {
  const int64_t end = int64_t{first} + 64 * static_cast<int64_t>(numWords);
  const roaring_array_t& ra = r->high_low_container;
  for (int32_t i = 0; i < ra.size; ++i) {
    const int64_t base = int64_t{ra.keys[i]} << 16, offset = base - first;
    if (base + 65536 <= first || base >= end) continue;
    uint8_t type = ra.typecodes[i];
    const void* c = container_unwrap_shared(ra.containers[i], &type);
    if (type == BITSET_CONTAINER_TYPE_CODE) {
      onBitset(static_cast<const bitset_container_t*>(c)->array, offset);
    } else if (type == ARRAY_CONTAINER_TYPE_CODE) {
      const auto* a = static_cast<const array_container_t*>(c);
      onArray(a->array, a->cardinality, offset);
    } else {
      const auto* run = static_cast<const run_container_t*>(c);
      onRun(run->runs, run->n_runs, offset);
    }
  }
}

// The words [lo, hi) of a container's 1024 that fall within numWords words when its word 0
// lands on word offset/64 (offset a multiple of 64).
std::pair<int64_t, int64_t> OverlappingWords(int64_t offset, size_t numWords) {
  const int64_t at = offset / 64;
  return {std::max<int64_t>(0, -at), std::min<int64_t>(1024, static_cast<int64_t>(numWords) - at)};
}

}  // namespace

Bitmap::Bitmap() : r_(Checked(roaring_bitmap_create())) {}

Bitmap::~Bitmap() {
  if (r_ != nullptr) roaring_bitmap_free(r_);
}

Bitmap::Bitmap(Bitmap&& other) noexcept : r_(std::exchange(other.r_, nullptr)) {}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this != &other) {
    if (r_ != nullptr) roaring_bitmap_free(r_);
    r_ = std::exchange(other.r_, nullptr);
  }
  return *this;
}

Bitmap Bitmap::Of(std::initializer_list<uint32_t> ids) {
  Bitmap b;
  for (uint32_t id : ids) b.Add(id);
  return b;
}

Bitmap Bitmap::FromSorted(std::span<const uint32_t> ids) {
  Bitmap b;
  roaring_bitmap_add_many(b.r_, ids.size(), ids.data());
  return b;
}

Bitmap Bitmap::Range(uint64_t lo, uint64_t hi) {
  Bitmap b;
  b.AddRange(lo, hi);
  return b;
}

Bitmap Bitmap::Clone() const { return Bitmap(Checked(roaring_bitmap_copy(r_))); }

void Bitmap::Add(uint32_t id) { roaring_bitmap_add(r_, id); }

void Bitmap::AddRange(uint64_t lo, uint64_t hi) {
  if (lo < hi) roaring_bitmap_add_range(r_, lo, hi);
}

void Bitmap::OrInto(uint32_t first, std::span<uint64_t> words) const {
  const int64_t bits = 64 * static_cast<int64_t>(words.size());
  VisitContainers(
      r_, first, words.size(),
      [&](const uint64_t* in, int64_t offset) {
        // offset is a multiple of 64, so container words map onto whole words.
        const auto [lo, hi] = OverlappingWords(offset, words.size());
        for (int64_t w = lo; w < hi; ++w) words[offset / 64 + w] |= in[w];
      },
      [&](const uint16_t* values, int32_t n, int64_t offset) {
        for (int32_t k = 0; k < n; ++k) {
          const int64_t at = offset + values[k];
          if (at >= 0 && at < bits) words[at >> 6] |= uint64_t{1} << (at & 63);
        }
      },
      [&](const rle16_t* runs, int32_t n, int64_t offset) {
        for (int32_t k = 0; k < n; ++k) {
          const int64_t lo = std::max<int64_t>(offset + runs[k].value, 0);
          const int64_t hi = std::min<int64_t>(offset + runs[k].value + runs[k].length + 1, bits);
          if (lo >= hi) continue;
          ForEachWordOfRange(lo, hi, [&](uint64_t w, uint64_t mask) { words[w] |= mask; });
        }
      });
}

uint64_t Bitmap::CountIn(uint32_t first, std::span<const uint64_t> words) const {
  const int64_t bits = 64 * static_cast<int64_t>(words.size());
  uint64_t count = 0;
  VisitContainers(
      r_, first, words.size(),
      [&](const uint64_t* in, int64_t offset) {
        const auto [lo, hi] = OverlappingWords(offset, words.size());
        if (lo < hi) {
          count += CountAndWords({in + lo, static_cast<size_t>(hi - lo)},
                                 words.subspan(offset / 64 + lo, hi - lo));
        }
      },
      [&](const uint16_t* values, int32_t n, int64_t offset) {
        for (int32_t k = 0; k < n; ++k) {
          const int64_t at = offset + values[k];
          if (at >= 0 && at < bits) count += (words[at >> 6] >> (at & 63)) & 1;
        }
      },
      [&](const rle16_t* runs, int32_t n, int64_t offset) {
        for (int32_t k = 0; k < n; ++k) {
          const int64_t lo = std::max<int64_t>(offset + runs[k].value, 0);
          const int64_t hi = std::min<int64_t>(offset + runs[k].value + runs[k].length + 1, bits);
          if (lo >= hi) continue;
          ForEachWordOfRange(lo, hi, [&](uint64_t w, uint64_t mask) {
            count += static_cast<uint64_t>(std::popcount(words[w] & mask));
          });
        }
      });
  return count;
}

uint64_t Bitmap::Cardinality() const { return roaring_bitmap_get_cardinality(r_); }

bool Bitmap::IsEmpty() const { return roaring_bitmap_is_empty(r_); }

bool Bitmap::Contains(uint32_t id) const { return roaring_bitmap_contains(r_, id); }

uint32_t Bitmap::Maximum() const { return IsEmpty() ? 0 : roaring_bitmap_maximum(r_); }

bool Bitmap::Select(uint32_t rank, uint32_t* id) const {
  return roaring_bitmap_select(r_, rank, id);
}

std::vector<uint32_t> Bitmap::ToVector() const {
  std::vector<uint32_t> ids(Cardinality());
  roaring_bitmap_to_uint32_array(r_, ids.data());
  return ids;
}

void Bitmap::RunOptimize() { roaring_bitmap_run_optimize(r_); }

void Bitmap::AndInPlace(const Bitmap& other) { roaring_bitmap_and_inplace(r_, other.r_); }

void Bitmap::OrInPlace(const Bitmap& other) { roaring_bitmap_or_inplace(r_, other.r_); }

void Bitmap::AndNotInPlace(const Bitmap& other) { roaring_bitmap_andnot_inplace(r_, other.r_); }

uint64_t Bitmap::AndCardinality(const Bitmap& other) const {
  return roaring_bitmap_and_cardinality(r_, other.r_);
}

uint64_t Bitmap::AndNotCardinality(const Bitmap& other) const {
  return roaring_bitmap_andnot_cardinality(r_, other.r_);
}

Bitmap And(const Bitmap& a, const Bitmap& b) {
  return Bitmap(Checked(roaring_bitmap_and(a.r_, b.r_)));
}

Bitmap Or(const Bitmap& a, const Bitmap& b) {
  return Bitmap(Checked(roaring_bitmap_or(a.r_, b.r_)));
}

Bitmap AndNot(const Bitmap& a, const Bitmap& b) {
  return Bitmap(Checked(roaring_bitmap_andnot(a.r_, b.r_)));
}

Bitmap Bitmap::OrMany(std::span<const Bitmap* const> bitmaps) {
  if (bitmaps.empty()) return Bitmap();
  std::vector<const roaring_bitmap_t*> raw;
  raw.reserve(bitmaps.size());
  for (const Bitmap* b : bitmaps) raw.push_back(b->r_);
  return Bitmap(Checked(roaring_bitmap_or_many(raw.size(), raw.data())));
}

Bitmap Bitmap::AndMany(std::span<const Bitmap* const> bitmaps) {
  if (bitmaps.empty()) return Bitmap();
  auto smallest = std::min_element(bitmaps.begin(), bitmaps.end(), [](auto* a, auto* b) {
    return a->Cardinality() < b->Cardinality();
  });
  Bitmap result = (*smallest)->Clone();
  for (const Bitmap* b : bitmaps) {
    if (result.IsEmpty()) break;
    if (b != *smallest) result.AndInPlace(*b);
  }
  return result;
}

bool Bitmap::operator==(const Bitmap& other) const { return roaring_bitmap_equals(r_, other.r_); }

Bitmap::Reader::Reader(const Bitmap& bits) {
  static_assert(sizeof(roaring_uint32_iterator_t) <= sizeof(state_));
  static_assert(alignof(roaring_uint32_iterator_t) <= 8);
  roaring_init_iterator(bits.r_, IteratorIn(state_));
}

size_t Bitmap::Reader::Next(uint32_t* buf) {
  return roaring_read_uint32_iterator(IteratorIn(state_), buf, kBatch);
}

}  // namespace base
