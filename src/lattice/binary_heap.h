// BinaryHeap: a binary min-heap over a list, the one both the top-K heap and the queue
// frontier keep their entries in. Not thread-safe: its owner locks it or keeps it to one
// thread.
#pragma once

#include <span>
#include <utility>
#include <vector>

namespace lattice {

// A binary min-heap over a list with the usual protocol: a push appends and sifts up; a pop
// swaps the root with the last entry, sifts down and removes the last entry. Entries that
// are equal under `Less` come out in no defined order.
template <typename T, typename Less>
class BinaryHeap {
 public:
  void Push(T item) {
    items_.push_back(std::move(item));
    SiftUp(items_.size() - 1);
  }
  // REQUIRES: not empty.
  T Pop() {
    const size_t last = items_.size() - 1;
    std::swap(items_[0], items_[last]);
    SiftDown(0, last);
    T item = std::move(items_.back());
    items_.pop_back();
    return item;
  }
  // REQUIRES: not empty.
  const T& Top() const { return items_.front(); }
  int size() const { return static_cast<int>(items_.size()); }
  // The entries in heap order.
  std::span<const T> Items() const { return items_; }

 private:
  void SiftUp(size_t j) {
    while (j > 0) {
      const size_t parent = (j - 1) / 2;
      if (!less_(items_[j], items_[parent])) break;
      std::swap(items_[j], items_[parent]);
      j = parent;
    }
  }
  void SiftDown(size_t i, size_t n) {
    for (;;) {
      size_t child = 2 * i + 1;
      if (child >= n) break;
      if (child + 1 < n && less_(items_[child + 1], items_[child])) ++child;
      if (!less_(items_[child], items_[i])) break;
      std::swap(items_[i], items_[child]);
      i = child;
    }
  }

  std::vector<T> items_;
  [[no_unique_address]] Less less_;
};

}  // namespace lattice
