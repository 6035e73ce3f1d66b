/*
 * Turns a relative time limit into an absolute deadline.
 */
#include "lattice/search_config.h"

namespace lattice {

SearchClock::time_point DeadlineAfter(std::chrono::nanoseconds limit) {
  const SearchClock::time_point now = SearchClock::now();
  // Compared by subtraction because now + limit could overflow.
  if (limit >= SearchClock::time_point::max() - now) return SearchClock::time_point::max();
  return now + std::chrono::duration_cast<SearchClock::duration>(limit);
}

}  // namespace lattice
