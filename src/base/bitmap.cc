/*
 * Keeps a set of 32-bit ids in one owned CRoaring bitmap and combines it with other such sets or
 * with plain arrays of 64-bit words. Calls that create a raw bitmap pass it through Checked, which
 * turns null into bad_alloc before a Bitmap takes ownership. OrInto, AndNotInto and CountIn share
 * one traversal, VisitWindow, and differ only in the callbacks they give it. A moved-from Bitmap
 * holds a null pointer, which the destructor and move assignment allow for and the set operations
 * do not.
 */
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

// Reader reserves raw bytes so that the header needs no CRoaring iterator type; they are viewed as
// one only here.
roaring_uint32_iterator_t* IteratorIn(unsigned char* state) {
  return reinterpret_cast<roaring_uint32_iterator_t*>(state);
}

// Calls f(word, mask) for the words holding bits [lo, hi) (hi ≤ 64·words.size()), mask
// selecting the range's bits in each.
template <typename F>
void ForEachWordOfRange(uint64_t lo, uint64_t hi, F&& f) {
  while (lo < hi) {
    // The range [60, 130) gives bits 60 to 63 of word 0, all of word 1, then bits 0 and 1 of word
    // 2.
    const uint64_t bit = lo & 63, len = std::min<uint64_t>(64 - bit, hi - lo);
    // A full word gets its own case because shifting a 64-bit value by 64 is undefined.
    f(lo >> 6, len == 64 ? ~uint64_t{0} : ((uint64_t{1} << len) - 1) << bit);
    lo += len;
  }
}

// Walks the ids of r that fall in the window [first, first + 64·numWords) (first a multiple
// of 64), a container at a time, with positions relative to first: onWords(in, at, n) for n
// words of a bitset container that land on window words at .. at+n-1, onPosition(at) for
// each id of an array container, onRange(lo, hi) for the positions [lo, hi) of a run.
template <typename OnWords, typename OnPosition, typename OnRange>
void VisitWindow(const roaring_bitmap_t* r, uint32_t first, size_t num_words, OnWords&& on_words,
                 OnPosition&& on_position, OnRange&& on_range) {
  // Signed 64-bit arithmetic lets the window end past the last 32-bit id and lets offset go
  // negative when the window starts inside a container.
  const int64_t bits = 64 * static_cast<int64_t>(num_words), end = int64_t{first} + bits;
  const roaring_array_t& ra = r->high_low_container;
  for (int32_t i = 0; i < ra.size; ++i) {
    // The container holds the ids base + v for 16-bit v; offset is where base lands.
    const int64_t base = int64_t{ra.keys[i]} << 16, offset = base - first;
    if (base + 65536 <= first || base >= end) continue;
    // Unwrapping replaces both the pointer and the type of a shared container, so the branches
    // below see only the three real kinds.
    uint8_t type = ra.typecodes[i];
    const void* c = container_unwrap_shared(ra.containers[i], &type);
    if (type == BITSET_CONTAINER_TYPE_CODE) {
      // offset is a multiple of 64, so container words map onto whole window words.
      const int64_t at = offset / 64;
      // With first = 65600, the container of key 1 has offset -64 and at = -1, so its word 1 lands
      // on window word 0.
      const int64_t lo = std::max<int64_t>(0, -at);
      const int64_t hi = std::min<int64_t>(1024, static_cast<int64_t>(num_words) - at);
      if (lo < hi) {
        on_words(static_cast<const bitset_container_t*>(c)->array + lo,
                 static_cast<size_t>(at + lo), static_cast<size_t>(hi - lo));
      }
    } else if (type == ARRAY_CONTAINER_TYPE_CODE) {
      const auto* a = static_cast<const array_container_t*>(c);
      for (int32_t k = 0; k < a->cardinality; ++k) {
        const int64_t at = offset + a->array[k];
        // The test comes before the cast, since a negative position would turn into a huge
        // unsigned one.
        if (at >= 0 && at < bits) on_position(static_cast<uint64_t>(at));
      }
    } else {
      const auto* run = static_cast<const run_container_t*>(c);
      for (int32_t k = 0; k < run->n_runs; ++k) {
        // A run stores its length less one: value 10 with length 4 covers 10 to 14, so the
        // exclusive end is 15. Both ends are then clamped to the window.
        const int64_t lo = std::max<int64_t>(offset + run->runs[k].value, 0);
        const int64_t hi =
            std::min<int64_t>(offset + run->runs[k].value + run->runs[k].length + 1, bits);
        if (lo < hi) on_range(static_cast<uint64_t>(lo), static_cast<uint64_t>(hi));
      }
    }
  }
}

}  // namespace

Bitmap::Bitmap() : r_(Checked(roaring_bitmap_create())) {}

Bitmap::~Bitmap() {
  if (r_ != nullptr) roaring_bitmap_free(r_);
}

Bitmap::Bitmap(Bitmap&& other) noexcept : r_(std::exchange(other.r_, nullptr)) {}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  // Without this test a self-move would free the bitmap and then keep the dangling pointer.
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

Bitmap Bitmap::ShiftedUp(uint32_t offset) const {
  Bitmap shifted;
  Reader reader(*this);
  uint32_t ids[kBatch];
  while (size_t n = reader.Next(ids)) {
    // Adding a constant keeps the ids ascending. A sum past 32 bits would wrap round to a small
    // id, hence the limit on Maximum() + offset.
    for (size_t k = 0; k < n; ++k) ids[k] += offset;
    roaring_bitmap_add_many(shifted.r_, n, ids);
  }
  return shifted;
}

void Bitmap::Add(uint32_t id) { roaring_bitmap_add(r_, id); }

void Bitmap::AddRange(uint64_t lo, uint64_t hi) {
  // An empty or reversed range adds nothing. The bounds are 64-bit so that hi can be 2^32, which
  // takes in the largest id.
  if (lo < hi) roaring_bitmap_add_range(r_, lo, hi);
}

// Bits already set in words stay set, so several bitmaps can be gathered into the same words by
// repeated calls.
void Bitmap::OrInto(uint32_t first, std::span<uint64_t> words) const {
  VisitWindow(
      r_, first, words.size(),
      [&](const uint64_t* in, size_t at, size_t n) {
        for (size_t w = 0; w < n; ++w) words[at + w] |= in[w];
      },
      [&](uint64_t at) { words[at >> 6] |= uint64_t{1} << (at & 63); },
      [&](uint64_t lo, uint64_t hi) {
        ForEachWordOfRange(lo, hi, [&](uint64_t w, uint64_t mask) { words[w] |= mask; });
      });
}

void Bitmap::AndNotInto(uint32_t first, std::span<uint64_t> words) const {
  VisitWindow(
      r_, first, words.size(),
      [&](const uint64_t* in, size_t at, size_t n) {
        for (size_t w = 0; w < n; ++w) words[at + w] &= ~in[w];
      },
      [&](uint64_t at) { words[at >> 6] &= ~(uint64_t{1} << (at & 63)); },
      [&](uint64_t lo, uint64_t hi) {
        ForEachWordOfRange(lo, hi, [&](uint64_t w, uint64_t mask) { words[w] &= ~mask; });
      });
}

uint64_t Bitmap::CountIn(uint32_t first, std::span<const uint64_t> words) const {
  uint64_t count = 0;
  VisitWindow(
      r_, first, words.size(),
      [&](const uint64_t* in, size_t at, size_t n) {
        // CountAndWords needs spans of equal length, so words is cut to the n words this container
        // covers.
        count += CountAndWords({in, n}, words.subspan(at, n));
      },
      [&](uint64_t at) { count += (words[at >> 6] >> (at & 63)) & 1; },
      [&](uint64_t lo, uint64_t hi) {
        ForEachWordOfRange(lo, hi, [&](uint64_t w, uint64_t mask) {
          count += static_cast<uint64_t>(std::popcount(words[w] & mask));
        });
      });
  return count;
}

uint64_t Bitmap::Cardinality() const { return roaring_bitmap_get_cardinality(r_); }

bool Bitmap::IsEmpty() const { return roaring_bitmap_is_empty(r_); }

bool Bitmap::Contains(uint32_t id) const { return roaring_bitmap_contains(r_, id); }

// The result 0 also stands for a set whose only id is 0; IsEmpty tells the two apart.
uint32_t Bitmap::Maximum() const { return IsEmpty() ? 0 : roaring_bitmap_maximum(r_); }

bool Bitmap::Select(uint32_t rank, uint32_t* id) const {
  return roaring_bitmap_select(r_, rank, id);
}

std::vector<uint32_t> Bitmap::ToVector() const {
  // The vector is sized first because CRoaring writes every id through the bare pointer without a
  // bound.
  std::vector<uint32_t> ids(Cardinality());
  roaring_bitmap_to_uint32_array(r_, ids.data());
  return ids;
}

void Bitmap::RunOptimize() { roaring_bitmap_run_optimize(r_); }

void Bitmap::ShrinkToFit() { roaring_bitmap_shrink_to_fit(r_); }

// Counts allocated capacity rather than ids in use, so spare room shows up here until ShrinkToFit
// releases it.
uint64_t Bitmap::MemoryBytes() const {
  const roaring_array_t& containers = r_->high_low_container;
  // The container list holds a pointer, a key and a type code per slot.
  uint64_t bytes = sizeof(roaring_bitmap_t) +
                   uint64_t{static_cast<uint32_t>(containers.allocation_size)} *
                       (sizeof(void*) + sizeof(uint16_t) + sizeof(uint8_t));
  for (int32_t i = 0; i < containers.size; ++i) {
    const void* container = containers.containers[i];
    uint8_t type = containers.typecodes[i];
    // Unwrapped by hand, unlike in VisitWindow, so that the wrapper's own bytes are counted. A
    // container shared by two bitmaps is counted in full by each.
    if (type == SHARED_CONTAINER_TYPE_CODE) {
      const auto* shared = static_cast<const shared_container_t*>(container);
      bytes += sizeof(shared_container_t);
      container = shared->container;
      type = shared->typecode;
    }
    if (type == BITSET_CONTAINER_TYPE_CODE) {
      bytes += sizeof(bitset_container_t) + BITSET_CONTAINER_SIZE_IN_WORDS * sizeof(uint64_t);
    } else if (type == ARRAY_CONTAINER_TYPE_CODE) {
      const auto* array = static_cast<const array_container_t*>(container);
      bytes += sizeof(array_container_t) + uint64_t{static_cast<uint32_t>(array->capacity)} * 2;
    } else {
      const auto* runs = static_cast<const run_container_t*>(container);
      bytes += sizeof(run_container_t) +
               uint64_t{static_cast<uint32_t>(runs->capacity)} * sizeof(rle16_t);
    }
  }
  return bytes;
}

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
  // These pointers are borrowed: the inputs keep ownership, and the union is a new bitmap.
  for (const Bitmap* b : bitmaps) raw.push_back(b->r_);
  return Bitmap(Checked(roaring_bitmap_or_many(raw.size(), raw.data())));
}

Bitmap Bitmap::AndMany(std::span<const Bitmap* const> bitmaps) {
  if (bitmaps.empty()) return Bitmap();
  auto smallest = std::min_element(bitmaps.begin(), bitmaps.end(), [](auto* a, auto* b) {
    return a->Cardinality() < b->Cardinality();
  });
  // The clone keeps the input unchanged while the result is narrowed in place. Starting from the
  // smallest bounds every intermediate result by its size.
  Bitmap result = (*smallest)->Clone();
  for (const Bitmap* b : bitmaps) {
    if (result.IsEmpty()) break;
    // This compares pointers, so a repeat of the smallest bitmap is skipped too, which is harmless
    // as intersecting a set with itself changes nothing.
    if (b != *smallest) result.AndInPlace(*b);
  }
  return result;
}

bool Bitmap::operator==(const Bitmap& other) const { return roaring_bitmap_equals(r_, other.r_); }

// The iterator refers to the containers of bits, so that bitmap must outlive the reader and stay
// unmodified while it is read.
Bitmap::Reader::Reader(const Bitmap& bits) {
  static_assert(sizeof(roaring_uint32_iterator_t) <= sizeof(state_));
  static_assert(alignof(roaring_uint32_iterator_t) <= 8);
  roaring_init_iterator(bits.r_, IteratorIn(state_));
}

// Each call moves the stored iterator on, and buf needs room for kBatch ids. A set of 20 ids comes
// back as 16, then 4, then 0.
size_t Bitmap::Reader::Next(uint32_t* buf) {
  return roaring_read_uint32_iterator(IteratorIn(state_), buf, kBatch);
}

}  // namespace base
