// A compressed bitmap of unsigned 32-bit record ids (CRoaring underneath).
//
// Bitmap is a move-only value: moves are cheap, copies are explicit (Clone). Bitmaps that
// are shared between datasets, tries and rules are held as BitmapPtr and never modified
// once shared. This is the only header that knows about CRoaring; its C header defines
// macros that must not leak into the rest of the code.
//
// Thread-safety: const methods may be called from many threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

struct roaring_bitmap_s;

namespace base {

class Bitmap {
 public:
  Bitmap();
  ~Bitmap();
  Bitmap(Bitmap&& other) noexcept;
  Bitmap& operator=(Bitmap&& other) noexcept;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  static Bitmap Of(std::initializer_list<uint32_t> ids);
  static Bitmap FromSorted(std::span<const uint32_t> ids);
  // The ids lo .. hi-1.
  static Bitmap Range(uint64_t lo, uint64_t hi);

  Bitmap Clone() const;
  // A copy with every id moved up by offset. REQUIRES: Maximum() + offset fits 32 bits
  Bitmap ShiftedUp(uint32_t offset) const;

  void Add(uint32_t id);
  // Adds the ids lo .. hi-1.
  void AddRange(uint64_t lo, uint64_t hi);

  uint64_t Cardinality() const;
  bool IsEmpty() const;
  bool Contains(uint32_t id) const;
  // Largest id; 0 when empty.
  uint32_t Maximum() const;
  // The id of the given 0-based rank; false when rank >= Cardinality().
  bool Select(uint32_t rank, uint32_t* id) const;
  std::vector<uint32_t> ToVector() const;
  // Sets bit id − first of words for every id in [first, first + 64·words.size()), first a
  // multiple of 64; a container at a time, so that a dense copy costs about one pass over
  // its words.
  void OrInto(uint32_t first, std::span<uint64_t> words) const;
  // How many ids have their bit set in words, bit j standing for id first + j (first a
  // multiple of 64): the intersection's size with a dense set, a container at a time.
  uint64_t CountIn(uint32_t first, std::span<const uint64_t> words) const;
  // Under the same window: clears the bits of words whose id is in the bitmap.
  void AndNotInto(uint32_t first, std::span<uint64_t> words) const;

  // Converts every container to its most compact form.
  void RunOptimize();
  // Gives back the spare capacity of the containers and of their list: an intersection's
  // containers are sized for the smaller operand, not for the result, which matters for a
  // bitmap that is kept.
  void ShrinkToFit();
  // The bytes the bitmap holds on the heap: its containers' data and their headers.
  uint64_t MemoryBytes() const;

  void AndInPlace(const Bitmap& other);
  void OrInPlace(const Bitmap& other);
  void AndNotInPlace(const Bitmap& other);

  uint64_t AndCardinality(const Bitmap& other) const;
  uint64_t AndNotCardinality(const Bitmap& other) const;

  friend Bitmap And(const Bitmap& a, const Bitmap& b);
  friend Bitmap Or(const Bitmap& a, const Bitmap& b);
  friend Bitmap AndNot(const Bitmap& a, const Bitmap& b);
  // Union of all; an empty list gives an empty bitmap.
  static Bitmap OrMany(std::span<const Bitmap* const> bitmaps);
  // Intersection of all, starting from the smallest and stopping once empty; an empty list
  // gives an empty bitmap.
  static Bitmap AndMany(std::span<const Bitmap* const> bitmaps);

  bool operator==(const Bitmap& other) const;

  // Ascending iteration that fetches up to kBatch ids at a time. Usage:
  //   Bitmap::Reader r(bits); uint32_t buf[Bitmap::kBatch];
  //   while (size_t n = r.Next(buf)) { ... }
  static constexpr size_t kBatch = 16;
  class Reader {
   public:
    explicit Reader(const Bitmap& bits);
    // Fills buf with up to kBatch ids; returns how many (0 at the end).
    size_t Next(uint32_t* buf);

   private:
    alignas(8) unsigned char state_[64];
  };

  // Calls f(id) for every id in ascending order.
  template <typename F>
  void ForEach(F&& f) const {
    Reader reader(*this);
    uint32_t buf[kBatch];
    while (size_t n = reader.Next(buf)) {
      for (size_t k = 0; k < n; ++k) f(buf[k]);
    }
  }

 private:
  explicit Bitmap(roaring_bitmap_s* r) : r_(r) {}
  roaring_bitmap_s* r_;
};

Bitmap And(const Bitmap& a, const Bitmap& b);
Bitmap Or(const Bitmap& a, const Bitmap& b);
Bitmap AndNot(const Bitmap& a, const Bitmap& b);

using BitmapPtr = std::shared_ptr<const Bitmap>;

inline BitmapPtr Share(Bitmap&& bits) { return std::make_shared<const Bitmap>(std::move(bits)); }
inline BitmapPtr MakeEmptyBitmap() { return std::make_shared<const Bitmap>(); }

}  // namespace base
